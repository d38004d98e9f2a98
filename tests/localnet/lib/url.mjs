// Node URLs as velkor handles them, for the scripts and stand-ins that take one from the operator:
// masked for display as velkor masks them (its redact_url and redact_urls, rule for rule). Requests
// to them go through http-request.mjs.

const MASK = '***';

const isAlpha = (c) => (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
const isSchemeChar = (c) => isAlpha(c) || (c >= '0' && c <= '9') || c === '+' || c === '-' || c === '.';

// The length of "scheme://" at the start of `url`, or 0 when it does not start with one.
function schemeLength(url) {
  const end = url.indexOf('://');
  if (end <= 0 || !isAlpha(url[0])) return 0;
  for (const c of url.slice(0, end)) if (!isSchemeChar(c)) return 0;
  return end + 3;
}

// "/***", "/" or "" for a path; "?***" or "?" for a query, "#***" or "#" for a fragment.
const masked = (part) => (part === '' ? '' : part[0] + (part.length > 1 ? MASK : ''));

// The offset of the first of `chars` in `text` from `from`, or the text's length.
function firstOf(text, chars, from = 0) {
  for (let i = from; i < text.length; i++) if (chars.includes(text[i])) return i;
  return text.length;
}

//! The URL with its user information, path, query and fragment masked as "***", keeping the
//! scheme, host and port: "https://user:pw@node.example:8443/v2/KEY?k=v#f" ->
//! "https://***@node.example:8443/***?***#***"; a lone "/" path stays. Where the host cannot be
//! told apart (an '@' after the first '/', '\', '?' or '#'), all after the scheme is "***".
export function redactUrl(url) {
  const authority = schemeLength(url);
  let out = url.slice(0, authority);
  const rest = url.slice(authority);
  const authorityEnd = firstOf(rest, '/\\?#');
  const hostPart = rest.slice(0, authorityEnd);
  const tail = rest.slice(authorityEnd);
  if (tail.includes('@')) return out + MASK;
  const at = hostPart.lastIndexOf('@');
  out += at >= 0 ? MASK + hostPart.slice(at) : hostPart;
  const fragment = firstOf(tail, '#');
  const query = firstOf(tail.slice(0, fragment), '?');
  const path = tail.slice(0, query);
  if (path !== '') out += path.length === 1 ? '/' : '/***';
  return out + masked(tail.slice(query, fragment)) + masked(tail.slice(fragment));
}

// Where a URL found in free text ends: a blank or a quote.
const endsUrl = (c) => ' \t\n\r\v\f"\''.includes(c);

//! `text` with every URL in it ("scheme://" up to a blank or a quote) masked by redactUrl.
export function redactUrls(text) {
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
  return out + text.slice(done);
}

//! A thrown error as one line for an operator: its message and its causes' messages, each URL in
//! them masked.
export function errorLine(error) {
  const parts = [];
  for (let e = error; e !== undefined && e !== null && parts.length < 8; e = e.cause) {
    parts.push(redactUrls(String(e.message ?? e)));
  }
  return parts.join(': ').replace(/[\r\n]+/g, ' ');
}
