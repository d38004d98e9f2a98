// The TLS front and the test certificates, checked with Node's own TLS client: the front passes
// requests and answers through on kept-alive connections, and each certificate fails verification
// for the reason it was made for (Node's client names it by code).
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { makeTestCertificates } from './test-certs.mjs';
import { startTlsFront } from './tls-front.mjs';

// A plain HTTP server that echoes each POST body with the count of requests on its connection.
async function echoServer() {
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      req.socket.requests = (req.socket.requests ?? 0) + 1;
      res.end(JSON.stringify({ body, onConnection: req.socket.requests }));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

function post(url, body, options) {
  return new Promise((resolve, reject) => {
    const req = https.request(url, { method: 'POST', ...options }, (res) => {
      let text = '';
      res.on('data', (d) => (text += d));
      res.on('end', () => resolve({ status: res.statusCode, body: JSON.parse(text) }));
    });
    req.once('error', reject);
    req.end(body);
  });
}

test('the front and the certificates', async (t) => {
  const dir = mkdtempSync(join(tmpdir(), 'velkor-tls-front-'));
  const node = await echoServer();
  const certs = makeTestCertificates(dir);
  const trust = readFileSync(certs.caFile, 'utf8');
  try {
    await t.test('passes requests and answers through, keeping the connection', async () => {
      const front = await startTlsFront({ target: node.url, ...certs.valid });
      const agent = new https.Agent({ keepAlive: true, maxSockets: 1, ca: trust });
      try {
        for (const [i, body] of ['{"a":1}', 'x'.repeat(100_000)].entries()) {
          const reply = await post(front.url, body, { agent });
          assert.equal(reply.status, 200);
          assert.deepEqual(reply.body, { body, onConnection: i + 1 });
        }
        assert.equal(front.handshakes(), 1);
        assert.deepEqual(front.failures(), []);
      } finally {
        agent.destroy();
        await front.stop();
      }
    });

    const refusals = [
      { name: 'expired', cert: certs.expired, code: 'CERT_HAS_EXPIRED' },
      { name: 'for another host', cert: certs.wrongHost, code: 'ERR_TLS_CERT_ALTNAME_INVALID' },
      { name: 'of another CA', cert: certs.untrusted, code: 'UNABLE_TO_VERIFY_LEAF_SIGNATURE' },
    ];
    for (const r of refusals) {
      await t.test(`a certificate ${r.name} is refused`, async () => {
        const front = await startTlsFront({ target: node.url, ...r.cert });
        try {
          await assert.rejects(post(front.url, '{}', { ca: trust, agent: false }), { code: r.code });
        } finally {
          await front.stop();
        }
      });
    }
  } finally {
    node.server.close();
    rmSync(dir, { recursive: true, force: true });
  }
});
