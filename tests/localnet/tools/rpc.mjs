// One JSON-RPC call to a node, for scripts: prints the result as JSON, or one line on standard
// error with status 1 (the node's error object, or why the call failed, each URL in it masked as
// velkor masks it). The request goes as velkor's HTTP client sends it (lib/http-request.mjs): any
// port, user information, the environment's proxy, and velkor's request time-out, 30 s
// (LOCALNET_REQUEST_TIMEOUT_MS, in milliseconds, replaces it): a node that does not answer in time
// ends it with "no reply within 30 s, the request time-out". A URL without a scheme is refused with
// nothing sent, as velkor refuses it.
// Usage: node rpc.mjs <url> <method> [<params as JSON>]
import { requestUrl } from '../lib/http-request.mjs';
import { errorLine, redactUrl, redactUrls } from '../lib/url.mjs';

const [url, method, params = '[]'] = process.argv.slice(2);
try {
  const reply = await requestUrl(url, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ jsonrpc: '2.0', id: 1, method, params: JSON.parse(params) }),
  });
  let body;
  try {
    body = JSON.parse(reply.text);
  } catch {
    throw new Error(`HTTP ${reply.status}, not a JSON-RPC reply`);
  }
  if (body.error) {
    process.stderr.write(redactUrls(JSON.stringify(body.error), url) + '\n');
    process.exit(1);
  }
  process.stdout.write(JSON.stringify(body.result) + '\n');
} catch (error) {
  process.stderr.write(`rpc.mjs: ${method} at ${redactUrl(url)}: ${errorLine(error, url)}\n`);
  process.exit(1);
}
