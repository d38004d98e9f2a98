// A forward HTTP proxy for the run-local tests: forwards each request it is sent (an absolute URL)
// to its host and records one JSON line per request in the file given: {"url": the absolute URL,
// "method": the JSON-RPC method of its body or null}. Prints {"port": PORT} once it listens on
// 127.0.0.1; runs until it is stopped.
// Usage: node recording-proxy.mjs <record file>
import { appendFileSync, writeFileSync } from 'node:fs';
import { createServer, request } from 'node:http';

const [file] = process.argv.slice(2);
writeFileSync(file, '');
const server = createServer((req, res) => {
  const chunks = [];
  req.on('data', (chunk) => chunks.push(chunk));
  req.on('end', () => {
    const body = Buffer.concat(chunks);
    let method = null;
    try {
      method = JSON.parse(body.toString('utf8')).method ?? null;
    } catch {
      // not a JSON-RPC body
    }
    appendFileSync(file, `${JSON.stringify({ url: req.url, method })}\n`);
    const target = new URL(req.url);
    const forward = request(
      {
        host: target.hostname,
        port: target.port,
        method: req.method,
        path: `${target.pathname}${target.search}`,
        headers: req.headers,
      },
      (reply) => {
        res.writeHead(reply.statusCode, reply.headers);
        reply.pipe(res);
      },
    );
    forward.on('error', () => res.destroy());
    forward.end(body);
  });
});
server.keepAliveTimeout = 0;
server.listen(0, '127.0.0.1', () => process.stdout.write(`${JSON.stringify({ port: server.address().port })}\n`));
