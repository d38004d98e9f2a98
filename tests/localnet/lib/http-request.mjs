// Requests from the scripts and stand-ins to a node URL an operator gave, made as velkor's client
// (libcurl) makes them, so that they reach every node velkor reaches and no other: any port
// (fetch() refuses the Fetch standard's "bad ports"), an http:// or https:// URL only (one without a
// scheme is refused before anything is sent, as velkor refuses it), user information sent as an
// "Authorization: Basic" header, the proxy the environment names for the URL, chosen by velkor's
// rules (http-client/proxy.hpp): an http:// or https:// proxy, an https URL through a CONNECT
// tunnel, and velkor's request time-out over the whole request. TLS trusts the bundle
// SSL_CERT_FILE names, as velkor does, else Node's store (SSL_CERT_DIR is not read).
import { readFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { isIPv4 } from 'node:net';
import tls from 'node:tls';
import { redactUrl, typedScheme } from './url.mjs';

// The proxy's URL with "http://" in front when it has no scheme, as libcurl guesses it for a proxy.
const withScheme = (url) => (typedScheme(url) === '' ? `http://${url}` : url);

// The bytes of a URL's user or password part: each "%" and two hex digits decoded, as libcurl
// decodes them; any other "%" stays as it is.
function percentDecoded(part) {
  const bytes = [];
  const text = Buffer.from(part, 'utf8');
  for (let i = 0; i < text.length; i++) {
    const hex = text.subarray(i + 1, i + 3).toString('latin1');
    if (text[i] === 0x25 && /^[0-9a-fA-F]{2}$/.test(hex)) {
      bytes.push(parseInt(hex, 16));
      i += 2;
    } else {
      bytes.push(text[i]);
    }
  }
  return Buffer.from(bytes);
}

// "Basic" and the base64 of the URL's decoded "user:password" (a user alone as "user:"), or null
// for a URL without user information.
function basicAuthorization(url) {
  if (url.username === '' && url.password === '') return null;
  const pair = Buffer.concat([percentDecoded(url.username), Buffer.from(':'), percentDecoded(url.password)]);
  return `Basic ${pair.toString('base64')}`;
}

// The variable's value, or null when it is unset or empty; of two names the first set wins.
function variable(...names) {
  for (const name of names) if (process.env[name]) return process.env[name];
  return null;
}

const ipv4 = (text) => (isIPv4(text) ? text.split('.').reduce((n, part) => n * 256 + Number(part), 0) : null);

// Whether the entry names the host name `host`: the host itself or a domain it is in, case and a
// final dot aside.
function namesHost(entry, host) {
  const name = entry.replace(/\.$/, '').replace(/^\./, '').toLowerCase();
  return name === host || (name.length < host.length && host.endsWith(`.${name}`));
}

// Whether the entry, an address or a network ("10.0.0.0/8"), holds the IPv4 address `address`.
function holdsAddress(entry, address) {
  const [networkText, bitsText] = entry.split('/', 2);
  const network = ipv4(networkText);
  if (network === null) return false;
  const bits = bitsText === undefined ? 0 : parseInt(bitsText, 10) || 0;
  if (bits < 0 || bits > 32) return false;
  if (bits === 0 || bits === 32) return address === network;
  const mask = (0xffffffff << (32 - bits)) >>> 0;
  return ((address ^ network) & mask) >>> 0 === 0;
}

//! Whether `noProxy` leaves `host` (a name, an IPv4 address, or an IPv6 address without its
//! brackets) out of the proxy, as velkor reads it: "*", or an entry (entries parted by commas or
//! blanks) that is the host, a domain it is in, or an IPv4 address or network holding it.
export function noProxyNames(noProxy, host) {
  if (host === '') return false;
  if (noProxy === '*') return true;
  const address = ipv4(host);
  const name = host.toLowerCase().replace(/\.$/, '');
  return noProxy
    .split(/[, \t]+/)
    .filter((entry) => entry !== '')
    .some((entry) => (address !== null ? holdsAddress(entry, address) : namesHost(entry, name)));
}

// The certificates TLS trusts: SSL_CERT_FILE's when it is set and not empty, else Node's.
const trusted = () => (process.env.SSL_CERT_FILE ? { ca: readFileSync(process.env.SSL_CERT_FILE) } : {});

const hostOf = (url) => url.hostname.replace(/^\[(.*)\]$/, '$1');

//! The host of `url` (text) as no_proxy is matched against it: an IPv6 address without its
//! brackets; null when it is no URL a request is sent to (schemeProblem, or the parser refuses it).
export function hostOfUrl(url) {
  if (schemeProblem(url) !== null) return null;
  try {
    return hostOf(new URL(url));
  } catch {
    return null;
  }
}

// The URL (text or a URL object) as libcurl reads it for its proxy, or null when velkor sends
// nothing for it: no http or https scheme (a text without one included, which WHATWG reads as a
// scheme of its own or not at all), or a host beyond ASCII, which velkor's libcurl cannot write in
// ASCII in the C locale it runs in (WHATWG writes it so).
function proxiedUrl(url) {
  let parsed;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:') return null;
  const authority = typeof url === 'string' ? (url.split(/[/?#]/)[2] ?? '') : '';
  return /[^\x00-\x7f]/.test(authority.slice(authority.lastIndexOf('@') + 1)) ? null : parsed;
}

//! The proxy the environment names for `url` (text, or a URL object), as the variable holds it, or
//! null: none for a URL velkor sends nothing for (no http or https scheme, a host beyond ASCII),
//! and none when no_proxy (else NO_PROXY) names its host; else http_proxy for an http URL (never
//! HTTP_PROXY), https_proxy (else HTTPS_PROXY) for an https one, else all_proxy (else ALL_PROXY).
//! The choice libcurl makes on every case of tests/data/proxy_choice.json.
export function environmentProxy(url) {
  const target = proxiedUrl(url);
  if (target === null) return null;
  const noProxy = variable('no_proxy', 'NO_PROXY');
  if (noProxy !== null && noProxyNames(noProxy, hostOf(target))) return null;
  const own = target.protocol === 'http:' ? variable('http_proxy') : variable('https_proxy', 'HTTPS_PROXY');
  return own ?? variable('all_proxy', 'ALL_PROXY');
}

// A request's reply: its status and its body as text.
function collect(resolve, reject) {
  return (res) => {
    const chunks = [];
    res.on('data', (chunk) => chunks.push(chunk));
    res.on('end', () => resolve({ status: res.statusCode, text: Buffer.concat(chunks).toString('utf8') }));
    res.on('error', reject);
  };
}

// Connection options of the proxy given by the variable's text, which may lack "http://"; its
// port is libcurl's default, 1080 for http and 443 for https, when it names none.
function proxyOptions(text) {
  const proxy = new URL(withScheme(text));
  if (proxy.protocol !== 'http:' && proxy.protocol !== 'https:')
    throw new Error(
      `the proxy ${redactUrl(text)} is no http:// or https:// proxy, the only ones this tool goes through`,
    );
  const authorization = basicAuthorization(proxy);
  return {
    module: proxy.protocol === 'https:' ? https : http,
    host: hostOf(proxy),
    port: Number(proxy.port) || (proxy.protocol === 'https:' ? 443 : 1080),
    servername: isIPv4(hostOf(proxy)) ? undefined : hostOf(proxy),
    ...(proxy.protocol === 'https:' ? trusted() : {}),
    headers: authorization ? { 'proxy-authorization': authorization } : {},
  };
}

// Sends the request through the proxy: an http URL as the absolute URL to the proxy, an https one
// through a tunnel the proxy opens with CONNECT, TLS on it with `tlsOptions`. The tunnel closes
// when options.signal aborts.
function throughProxy(proxy, target, options, body, tlsOptions, resolve, reject) {
  const { module, headers: proxyHeaders, ...connection } = proxy;
  const targetPort = Number(target.port) || (target.protocol === 'https:' ? 443 : 80);
  if (target.protocol === 'http:') {
    const req = module.request(
      { ...connection, path: target.href, ...options, headers: { ...options.headers, ...proxyHeaders } },
      collect(resolve, reject),
    );
    req.on('error', reject);
    req.end(body);
    return;
  }
  const authority = `${target.hostname}:${targetPort}`;
  const connect = module.request({
    ...connection,
    method: 'CONNECT',
    path: authority,
    agent: false,
    signal: options.signal,
    headers: { host: authority, ...proxyHeaders },
  });
  connect.on('error', reject);
  connect.on('connect', (res, socket) => {
    if (res.statusCode !== 200) {
      socket.destroy();
      reject(new Error(`the proxy refused the tunnel to ${authority}: HTTP ${res.statusCode}`));
      return;
    }
    options.signal.addEventListener('abort', () => socket.destroy(), { once: true });
    const name = hostOf(target);
    // The host names the certificate checked against; an address goes without a server name.
    const servername = isIPv4(name) || name.includes(':') ? undefined : name;
    const secure = tls.connect({ socket, host: name, servername, ...tlsOptions });
    const req = http.request(
      // No agent: the request goes on the tunnel's TLS connection.
      {
        host: name,
        port: targetPort,
        path: `${target.pathname}${target.search}`,
        ...options,
        agent: undefined,
        createConnection: () => secure,
      },
      collect(resolve, reject),
    );
    req.on('error', reject);
    req.end(body);
  });
  connect.end();
}

//! velkor's request time-out in milliseconds (ClientOptions::request_timeout, http-client/client.hpp).
export const VELKOR_TIMEOUT_MS = 30_000;

// The time-out of one request in milliseconds: LOCALNET_REQUEST_TIMEOUT_MS when it is set and not
// empty (the tests lower it), else velkor's.
function timeoutMs() {
  const text = process.env.LOCALNET_REQUEST_TIMEOUT_MS;
  if (!text) return VELKOR_TIMEOUT_MS;
  if (!/^[1-9][0-9]{0,8}$/.test(text))
    throw new Error(`LOCALNET_REQUEST_TIMEOUT_MS is ${JSON.stringify(text)}, not a number of milliseconds above 0`);
  return Number(text);
}

const duration = (ms) => (ms % 1000 === 0 ? `${ms / 1000} s` : `${ms} ms`);

//! Why velkor's client sends no request to `url` (text) by its scheme, or null when it does: a URL
//! without a scheme (velkor guesses none) or with one other than http and https.
export function schemeProblem(url) {
  const scheme = typedScheme(url).toLowerCase();
  if (scheme === '') return 'no scheme: a node URL starts with "http:" or "https:"';
  if (scheme !== 'http' && scheme !== 'https') return `the scheme ${scheme} is not http or https`;
  return null;
}

//! One request to `url` as velkor's client sends it (see the top of this file): method, headers
//! and body (text) from `init`. Resolves to {status, text}. Rejects with nothing sent for a URL
//! schemeProblem names; rejects when the node or the proxy cannot be reached, and when the whole
//! reply has not come within the time-out ("no reply within 30 s, the request time-out"), the error
//! naming the proxy, masked, when the request went through one.
export function requestUrl(url, { method = 'GET', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const problem = schemeProblem(url);
    if (problem !== null) throw new Error(problem);
    const limit = timeoutMs();
    const target = new URL(url);
    const all = Object.fromEntries(Object.entries(headers).map(([name, value]) => [name.toLowerCase(), value]));
    const authorization = basicAuthorization(target);
    if (authorization) all.authorization = authorization;
    if (body !== undefined) all['content-length'] = Buffer.byteLength(body);
    target.username = '';
    target.password = '';
    target.hash = '';
    all.host = target.host;
    const proxyText = environmentProxy(target);
    const proxy = proxyText === null ? null : proxyOptions(proxyText);
    const tlsOptions = target.protocol === 'https:' ? trusted() : {};
    const failed =
      proxyText === null
        ? reject
        : (error) =>
            reject(new Error(`${error.message} (through proxy ${redactUrl(proxyText)})`, { cause: error.cause }));
    // Everything that may throw has run: from here on the timer settles the request when nothing
    // else has, and closes its connections.
    const abort = new AbortController();
    const timer = setTimeout(() => {
      failed(new Error(`no reply within ${duration(limit)}, the request time-out`));
      abort.abort();
    }, limit);
    const done = (reply) => {
      clearTimeout(timer);
      resolve(reply);
    };
    const fail = (error) => {
      clearTimeout(timer);
      failed(error);
    };
    const options = { method, headers: all, agent: false, signal: abort.signal };
    if (proxy === null) {
      const req = (target.protocol === 'https:' ? https : http).request(
        target,
        { ...options, ...tlsOptions },
        collect(done, fail),
      );
      req.on('error', fail);
      req.end(body);
      return;
    }
    throughProxy(proxy, target, options, body, tlsOptions, done, fail);
  });
}
