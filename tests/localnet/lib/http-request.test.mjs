// Requests as velkor's client sends them: user information as the Authorization header libcurl
// sends, any port (fetch() refuses its "bad ports"), a URL without a scheme refused with nothing
// sent, the proxy of the environment by velkor's rules, through a recording proxy of the test's
// own, and velkor's request time-out against nodes and proxies of the test's that never answer.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer, request } from 'node:http';
import { createServer as createTlsServer } from 'node:https';
import { connect, createServer as createTcpServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { VELKOR_TIMEOUT_MS, environmentProxy, hostOfUrl, requestUrl } from './http-request.mjs';
import { makeTestCa } from './test-certs.mjs';

const PROXY_VARIABLES = [
  'http_proxy',
  'HTTP_PROXY',
  'https_proxy',
  'HTTPS_PROXY',
  'all_proxy',
  'ALL_PROXY',
  'no_proxy',
  'NO_PROXY',
];

// Runs `body` with the variables given set and no other proxy variable.
async function withProxyEnvironment(variables, body) {
  const names = [...new Set([...PROXY_VARIABLES, ...Object.keys(variables)])];
  const saved = Object.fromEntries(names.map((name) => [name, process.env[name]]));
  for (const name of PROXY_VARIABLES) delete process.env[name];
  Object.assign(process.env, variables);
  try {
    return await body();
  } finally {
    for (const [name, value] of Object.entries(saved)) {
      if (value === undefined) delete process.env[name];
      else process.env[name] = value;
    }
  }
}

const listening = (server, port = 0) =>
  new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server.address().port));
  });

// A server that answers "ok" and records each request's target, Host and Authorization.
async function startOrigin() {
  const seen = [];
  const server = createServer((req, res) => {
    seen.push({ url: req.url, host: req.headers.host, authorization: req.headers.authorization ?? null });
    res.end('ok');
  });
  const port = await listening(server);
  return { seen, port, close: () => server.close() };
}

// A forward proxy that records what it was asked: an absolute URL, or a CONNECT authority, with
// the request's Proxy-Authorization.
async function startProxy() {
  const seen = [];
  const server = createServer((req, res) => {
    seen.push({ url: req.url, proxyAuthorization: req.headers['proxy-authorization'] ?? null });
    const target = new URL(req.url);
    const headers = { ...req.headers };
    delete headers['proxy-authorization'];
    const forward = request(
      {
        host: target.hostname,
        port: target.port,
        method: req.method,
        path: `${target.pathname}${target.search}`,
        headers,
      },
      (reply) => {
        res.writeHead(reply.statusCode, reply.headers);
        reply.pipe(res);
      },
    );
    req.pipe(forward);
    forward.on('error', () => res.destroy());
  });
  server.on('connect', (req, socket) => {
    seen.push({ connect: req.url, proxyAuthorization: req.headers['proxy-authorization'] ?? null });
    const [host, port] = req.url.split(':');
    const tunnel = connect(Number(port), host, () => {
      socket.write('HTTP/1.1 200 Connection established\r\n\r\n');
      tunnel.pipe(socket);
      socket.pipe(tunnel);
    });
    tunnel.on('error', () => socket.destroy());
  });
  const port = await listening(server);
  return { seen, port, close: () => server.close() };
}

const basic = (pair) => `Basic ${Buffer.from(pair, 'latin1').toString('base64')}`;
const post = (url) => requestUrl(url, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' });

test('user information goes as the Authorization header libcurl sends, the request without it', async () => {
  const origin = await startOrigin();
  const base = `127.0.0.1:${origin.port}`;
  try {
    await withProxyEnvironment({}, async () => {
      for (const [url, path, authorization] of [
        [`http://${base}/`, '/', null],
        [`http://user:SECRETPW@${base}/?api-key=QSECRET`, '/?api-key=QSECRET', basic('user:SECRETPW')],
        // A user alone goes with an empty password, a password alone with an empty user.
        [`http://user@${base}/`, '/', basic('user:')],
        [`http://user:@${base}/`, '/', basic('user:')],
        [`http://:pw@${base}/v2/KEY`, '/v2/KEY', basic(':pw')],
        // Percent escapes are decoded to their bytes; a "%" without two hex digits stays.
        [`http://us%40er:p%3As%20w@${base}/x?y`, '/x?y', basic('us@er:p:s w')],
        [`http://us%zzer:%C3%A9@${base}/`, '/', basic('us%zzer:\u00c3\u00a9')],
        // The fragment is not sent.
        [`http://${base}/v1?k#frag`, '/v1?k', null],
        // A scheme and one slash is a scheme, as libcurl reads it, not a host named "http".
        [`http:/${base}/v1`, '/v1', null],
      ]) {
        origin.seen.length = 0;
        const reply = await post(url);
        assert.deepEqual(reply, { status: 200, text: 'ok' }, url);
        assert.deepEqual(origin.seen, [{ url: path, host: base, authorization }], url);
      }
    });
  } finally {
    origin.close();
  }
});

test('a port the Fetch standard calls bad is reached as any other', async () => {
  // The first of fetch()'s bad ports above 1023 that is free here.
  const badPorts = [6666, 6665, 6667, 6668, 6669, 6697, 10080, 6000, 6566, 5060, 5061, 4190, 2049, 1719, 1720, 1723];
  const seen = [];
  const server = createServer((req, res) => {
    seen.push(req.url);
    res.end('ok');
  });
  let port = null;
  for (const candidate of badPorts) {
    try {
      port = await listening(server, candidate);
      break;
    } catch {
      // taken: the next one
    }
  }
  assert.notEqual(port, null, 'none of the bad ports is free');
  try {
    await assert.rejects(fetch(`http://127.0.0.1:${port}/`), /fetch failed/);
    await withProxyEnvironment({}, async () => {
      assert.deepEqual(await post(`http://127.0.0.1:${port}/rpc`), { status: 200, text: 'ok' });
    });
    assert.deepEqual(seen, ['/rpc']);
  } finally {
    server.close();
  }
});

// The one table of proxy choices velkor and these tools share (tests/data/proxy_choice.json, whose
// answers http-client/proxy_test.cpp takes from libcurl).
test('the proxy a URL goes through is the one libcurl takes for velkor, on every case of the shared table', async () => {
  const table = JSON.parse(readFileSync(new URL('../../data/proxy_choice.json', import.meta.url), 'utf8'));
  assert.ok(table.cases.length > 60);
  for (const { url, environment, proxy } of table.cases) {
    await withProxyEnvironment(environment, () => {
      assert.equal(environmentProxy(url), proxy, `${JSON.stringify(environment)} ${url}`);
    });
  }
});

test('through the proxy of the environment: an http URL as an absolute URL, an https one through CONNECT', async () => {
  const origin = await startOrigin();
  const proxy = await startProxy();
  const dir = mkdtempSync(join(tmpdir(), 'http-request-'));
  const ca = makeTestCa(join(dir, 'ca'), 'http-request test CA');
  const certificate = ca.issue('node', { ips: ['127.0.0.1'] });
  const tlsSeen = [];
  const tlsServer = createTlsServer({ cert: certificate.cert, key: certificate.key }, (req, res) => {
    tlsSeen.push({ url: req.url, authorization: req.headers.authorization ?? null });
    res.end('secure');
  });
  const tlsPort = await listening(tlsServer);
  try {
    const viaProxy = `http://pu:PSECRET@127.0.0.1:${proxy.port}`;
    await withProxyEnvironment(
      { http_proxy: viaProxy, https_proxy: viaProxy, SSL_CERT_FILE: ca.certFile },
      async () => {
        const url = `http://user:pw@127.0.0.1:${origin.port}/v1?k=v`;
        assert.deepEqual(await post(url), { status: 200, text: 'ok' });
        assert.deepEqual(proxy.seen, [
          { url: `http://127.0.0.1:${origin.port}/v1?k=v`, proxyAuthorization: basic('pu:PSECRET') },
        ]);
        assert.deepEqual(origin.seen, [
          { url: '/v1?k=v', host: `127.0.0.1:${origin.port}`, authorization: basic('user:pw') },
        ]);

        proxy.seen.length = 0;
        assert.deepEqual(await post(`https://user:pw@127.0.0.1:${tlsPort}/rpc`), { status: 200, text: 'secure' });
        assert.deepEqual(proxy.seen, [{ connect: `127.0.0.1:${tlsPort}`, proxyAuthorization: basic('pu:PSECRET') }]);
        assert.deepEqual(tlsSeen, [{ url: '/rpc', authorization: basic('user:pw') }]);
      },
    );
    // no_proxy naming the host: straight to it.
    proxy.seen.length = 0;
    origin.seen.length = 0;
    await withProxyEnvironment(
      { all_proxy: `127.0.0.1:${proxy.port}`, no_proxy: 'other.example,127.0.0.1' },
      async () => {
        assert.deepEqual(await post(`http://127.0.0.1:${origin.port}/`), { status: 200, text: 'ok' });
      },
    );
    assert.deepEqual(proxy.seen, []);
    assert.equal(origin.seen.length, 1);
  } finally {
    origin.close();
    proxy.close();
    tlsServer.close();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a proxy that cannot be reached or spoken to is named, masked', async () => {
  const closed = createServer();
  const port = await listening(closed);
  await new Promise((resolve) => closed.close(resolve));
  for (const [proxy, message] of [
    [
      `http://u:PSECRET@127.0.0.1:${port}/KEY`,
      new RegExp(
        `^connect ECONNREFUSED 127\\.0\\.0\\.1:${port} \\(through proxy http://\\*\\*\\*@127\\.0\\.0\\.1:${port}/\\*\\*\\*\\)$`,
      ),
    ],
    [
      'socks5h://u:PSECRET@127.0.0.1:1080',
      /^the proxy socks5h:\/\/\*\*\*@127\.0\.0\.1:1080 is no http:\/\/ or https:\/\/ proxy/,
    ],
  ]) {
    await withProxyEnvironment({ http_proxy: proxy }, async () => {
      await assert.rejects(post('http://127.0.0.1:1/'), (error) => {
        assert.match(error.message, message);
        assert.doesNotMatch(error.message, /PSECRET/);
        return true;
      });
    });
  }
});

test('a URL without a scheme, or with one other than http or https, is refused with nothing sent', async () => {
  const origin = await startOrigin();
  const proxy = await startProxy();
  const base = `127.0.0.1:${origin.port}`;
  try {
    for (const variables of [{}, { all_proxy: `http://127.0.0.1:${proxy.port}` }]) {
      await withProxyEnvironment(variables, async () => {
        for (const [url, message] of [
          // velkor's client guesses no scheme, where libcurl alone would take http.
          [base, /^no scheme: a node URL starts with "http:" or "https:"$/],
          [`${base}/v1?k`, /^no scheme: /],
          [`u:SECRETPW@${base}`, /^no scheme: /],
          [`localhost:${origin.port}`, /^no scheme: /],
          [`//${base}/`, /^no scheme: /],
          [`ftp://${base}/`, /^the scheme ftp is not http or https$/],
        ]) {
          await assert.rejects(post(url), (error) => {
            assert.match(error.message, message, url);
            assert.doesNotMatch(error.message, /SECRETPW/);
            return true;
          });
          assert.equal(hostOfUrl(url), null, url);
        }
      });
    }
    assert.deepEqual(origin.seen, []);
    assert.deepEqual(proxy.seen, []);
  } finally {
    origin.close();
    proxy.close();
  }
});

// A server that takes connections and never answers on them (`answer`, when given, is called with
// each connection's socket to write part of a reply); counts the connections it took. close()
// resolves once it and every connection it took have closed: a request left open holds it.
async function startSilent(answer = () => {}) {
  const silent = { connections: 0 };
  const server = createTcpServer((socket) => {
    silent.connections += 1;
    socket.on('data', () => {});
    answer(socket);
  });
  silent.port = await listening(server);
  silent.close = () => new Promise((resolve) => server.close(resolve));
  return silent;
}

test('a request that gets no whole reply ends at the time-out, its connections closed', async () => {
  const silent = await startSilent();
  // The head of a reply and part of its body, the rest held back.
  const partial = await startSilent((socket) =>
    socket.write('HTTP/1.1 200 OK\r\ncontent-length: 100\r\n\r\n{"jsonrpc":'),
  );
  const proxy = `http://127.0.0.1:${silent.port}`;
  const expired = (time) => `no reply within ${time}, the request time-out`;
  try {
    for (const [variables, url, message] of [
      [{ LOCALNET_REQUEST_TIMEOUT_MS: '250' }, `http://127.0.0.1:${silent.port}/`, expired('250 ms')],
      // No TLS handshake comes back.
      [{ LOCALNET_REQUEST_TIMEOUT_MS: '250' }, `https://127.0.0.1:${silent.port}/`, expired('250 ms')],
      [{ LOCALNET_REQUEST_TIMEOUT_MS: '250' }, `http://127.0.0.1:${partial.port}/`, expired('250 ms')],
      // A proxy that never answers, for an http URL and for the CONNECT of an https one.
      [
        { LOCALNET_REQUEST_TIMEOUT_MS: '250', http_proxy: proxy },
        'http://127.0.0.1:1/',
        `${expired('250 ms')} (through proxy ${proxy})`,
      ],
      [
        { LOCALNET_REQUEST_TIMEOUT_MS: '250', https_proxy: proxy },
        'https://127.0.0.1:1/',
        `${expired('250 ms')} (through proxy ${proxy})`,
      ],
      [{ LOCALNET_REQUEST_TIMEOUT_MS: '1000' }, `http://127.0.0.1:${silent.port}/`, expired('1 s')],
    ]) {
      await withProxyEnvironment(variables, async () => {
        await assert.rejects(post(url), (error) => {
          assert.equal(error.message, message, `${JSON.stringify(variables)} ${url}`);
          return true;
        });
      });
    }
    // A time-out that is no number of milliseconds is named, and nothing is sent.
    const before = silent.connections;
    for (const text of ['soon', '0', '-5', '1.5', '30s']) {
      await withProxyEnvironment({ LOCALNET_REQUEST_TIMEOUT_MS: text }, async () => {
        await assert.rejects(post(`http://127.0.0.1:${silent.port}/`), {
          message: `LOCALNET_REQUEST_TIMEOUT_MS is ${JSON.stringify(text)}, not a number of milliseconds above 0`,
        });
      });
    }
    assert.equal(silent.connections, before);
  } finally {
    await silent.close();
    await partial.close();
  }
});

test("the time-out without LOCALNET_REQUEST_TIMEOUT_MS is velkor's", () => {
  const header = readFileSync(new URL('../../../http-client/client.hpp', import.meta.url), 'utf8');
  const seconds = /request_timeout\{std::chrono::seconds\((\d+)\)\}/.exec(header)?.[1];
  assert.equal(VELKOR_TIMEOUT_MS, Number(seconds) * 1000);
});
