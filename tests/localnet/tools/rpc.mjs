// One JSON-RPC call to a local node, for scripts: prints the result as JSON, or the error on
// standard error with status 1. Usage: node rpc.mjs <url> <method> [<params as JSON>]
const [url, method, params = '[]'] = process.argv.slice(2);
const reply = await fetch(url, {
  method: 'POST',
  headers: { 'content-type': 'application/json' },
  body: JSON.stringify({ jsonrpc: '2.0', id: 1, method, params: JSON.parse(params) }),
});
const body = await reply.json();
if (body.error) {
  process.stderr.write(JSON.stringify(body.error) + '\n');
  process.exit(1);
}
process.stdout.write(JSON.stringify(body.result) + '\n');
