// Node URLs as velkor handles them, for the scripts and stand-ins that take one from the operator:
// masked for display by velkor's rule. Requests to them go through http-request.mjs.
//
// The masking fails closed, as velkor's does, on Node's WHATWG URL parser where velkor's stands on
// libcurl's: a URL shows only the scheme, host and port the parser reads, its user information,
// path, query and fragment as "***", and a text the parser refuses nothing past its scheme. The
// two parsers differ at the edges (WHATWG reads "\\" as "/", drops a default port and an empty
// query, writes a host in lower case and in its ASCII form), so each case of
// tests/data/url_masking.json gives what velkor shows and, where it differs, what these show.

const MASK = '***';
// The shortest secret part masked wherever it shows (velkor's kMinSecretBytes).
const MIN_SECRET = 6;

const isAlpha = (c) => (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
const isSchemeChar = (c) => isAlpha(c) || (c >= '0' && c <= '9') || c === '+' || c === '-' || c === '.';

//! The scheme the text starts with, or '': scheme characters followed by ":/" (as libcurl tells a
//! scheme from a host and its port).
export const typedScheme = (text) => /^[A-Za-z0-9+.-]{1,40}(?=:\/)/.exec(text)?.[0] ?? '';

// What libcurl refuses in a host name; the WHATWG parser takes some of it (a quote, ';', '*').
const BAD_HOST = /[\s/:#?!@{}[\]\\$'"^`*<>=;,+&()%]/;

// The text as the parser reads it, a text without a scheme as libcurl guesses one (http); null
// when the parser refuses it, or when the host holds what libcurl would refuse, or when a text
// without a scheme starts with "/" or "\\" (no host for libcurl, where WHATWG would take the
// first segment as one).
function parse(text) {
  const schemeless = typedScheme(text) === '';
  if (schemeless && /^[/\\]/.test(text)) return null;
  let url;
  try {
    url = new URL(schemeless ? `http://${text}` : text);
  } catch {
    return null;
  }
  return url.hostname.startsWith('[') || !BAD_HOST.test(url.hostname) ? url : null;
}

//! The URL as the parser reads it, its user information, path, query and fragment masked as
//! "***": "https://user:pw@node.example:8443/v2/KEY?k=v#f" -> "https://***@node.example:8443/***?***#***";
//! a path of "/" stays. A text the parser refuses shows as its scheme and "://***", or as "***".
export function redactUrl(url) {
  const scheme = typedScheme(url);
  const parsed = parse(url);
  if (parsed === null) return scheme === '' ? MASK : `${scheme.toLowerCase()}://${MASK}`;
  let out = scheme === '' ? '' : `${parsed.protocol}//`;
  if (parsed.username !== '' || parsed.password !== '') out += `${MASK}@`;
  out += parsed.hostname + (parsed.port === '' ? '' : `:${parsed.port}`);
  if (parsed.pathname !== '/' && parsed.pathname !== '') out += `/${MASK}`;
  // The parser writes "/" for a URL without a path too: it shows where the text has it.
  else if (/\/$/.test(url.split(/[?#]/)[0])) out += '/';
  if (parsed.search !== '') out += `?${MASK}`;
  if (parsed.hash !== '') out += `#${MASK}`;
  return out;
}

//! The text as typed when it is plainly no URL (a path starting with "/" but not "//", "./",
//! "../" or "~/", or a word or number without "/", holding none of ':', '@', '?', '#', '%', ';',
//! '\\', a quote, a blank or a control character); anything else masked by redactUrl.
export function redactUrlOrPath(text) {
  const path =
    (text.startsWith('/') && !text.startsWith('//')) ||
    text.startsWith('./') ||
    text.startsWith('../') ||
    text.startsWith('~/') ||
    !text.includes('/');
  return path && !/[:@?#%;\\"'\x00-\x20\x7f]/.test(text) ? text : redactUrl(text);
}

// The forms a part may show in: as the parser writes it and percent-decoded.
function forms(part) {
  const out = [part];
  try {
    out.push(decodeURIComponent(part));
  } catch {
    // not percent-encoded text: the written form alone
  }
  return out;
}

//! The parts of `url` that may carry a secret (user information, path, query, fragment), as the
//! parser writes them and decoded; all past the scheme when the parser refuses the text. Parts
//! shorter than six bytes are left out, as velkor leaves them out of its registry.
export function secretParts(url) {
  const parsed = parse(url);
  let parts;
  if (parsed === null) {
    const scheme = typedScheme(url);
    parts = [scheme === '' ? url : url.slice(scheme.length + 1).replace(/^[/\\]+/, '')];
  } else {
    const path = parsed.pathname === '/' ? '' : parsed.pathname;
    parts = [
      `${parsed.username}:${parsed.password}`,
      parsed.username,
      parsed.password,
      path,
      parsed.search.slice(1),
      parsed.hash.slice(1),
    ]
      .filter((part) => part !== '' && part !== ':')
      .flatMap(forms);
  }
  return [...new Set(parts)]
    .filter((part) => Buffer.byteLength(part) >= MIN_SECRET)
    .sort((a, b) => b.length - a.length);
}

// Where a URL found in free text ends: a blank or a quote.
const endsUrl = (c) => ' \t\n\r\v\f"\''.includes(c);

//! `text` with every URL in it ("scheme://" up to a blank or a quote) masked by redactUrl, and
//! every secret part of the URLs `given` (secretParts) masked wherever it shows.
export function redactUrls(text, ...given) {
  let out = '';
  let done = 0; // text before this offset is in `out`
  for (let mark = text.indexOf('://'); mark >= 0; mark = text.indexOf('://', mark)) {
    let start = mark;
    while (start > done && isSchemeChar(text[start - 1])) start -= 1;
    while (start < mark && !isAlpha(text[start])) start += 1;
    if (start === mark) {
      mark += 3;
      continue;
    }
    let end = mark + 3;
    while (end < text.length && !endsUrl(text[end])) end += 1;
    out += text.slice(done, start) + redactUrl(text.slice(start, end));
    done = mark = end;
  }
  out += text.slice(done);
  for (const secret of given.flatMap((url) => (typeof url === 'string' ? secretParts(url) : [])))
    out = out.split(secret).join(MASK);
  return out;
}

//! A thrown error as one line for an operator: its message and its causes' messages, each URL in
//! them masked, and the secret parts of the URLs `given` wherever they show.
export function errorLine(error, ...given) {
  const parts = [];
  for (let e = error; e !== undefined && e !== null && parts.length < 8; e = e.cause) {
    parts.push(redactUrls(String(e.message ?? e), ...given));
  }
  return parts.join(': ').replace(/[\r\n]+/g, ' ');
}
