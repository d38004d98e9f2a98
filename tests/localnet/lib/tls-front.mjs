// A TLS front for a stand-in node: a TLS server on a free port of 127.0.0.1 that hands the bytes of
// every connection, decrypted, to the node's plain HTTP port and the node's answers back, so that a
// client speaks HTTPS to the node without the node knowing. One node connection per client
// connection: keep-alive, pipelining and compression pass through unchanged. HTTP/1.1 only (ALPN).
//
//   const front = await startTlsFront({ target: node.url, cert, key });
//   // https://127.0.0.1:<port>/ in front.url; front.handshakes() and front.failures() tell what
//   // the clients did.
//   await front.stop();
import net from 'node:net';
import tls from 'node:tls';

//! Starts the front for `target` (the node's http URL) with `cert` and `key` (PEM texts).
export function startTlsFront({ target, cert, key }) {
  const upstream = new URL(target);
  const sockets = new Set();
  let handshakes = 0;
  const failures = [];
  const server = tls.createServer({ cert, key, ALPNProtocols: ['http/1.1'] }, (client) => {
    handshakes += 1;
    const node = net.connect(Number(upstream.port), upstream.hostname);
    sockets.add(node);
    node.once('close', () => sockets.delete(node));
    // Either side ending or failing ends the other.
    const end = () => {
      client.destroy();
      node.destroy();
    };
    client.once('error', end);
    node.once('error', end);
    client.pipe(node);
    node.pipe(client);
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.once('close', () => sockets.delete(socket));
  });
  // A client that refuses the certificate during the handshake ends it with an alert (one that
  // checks the host name or the chain afterwards just closes a connection it never uses).
  server.on('tlsClientError', (error) => failures.push(error.code ?? error.message));
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({
        url: `https://127.0.0.1:${port}/`,
        port,
        //! Connections whose handshake completed (from the front's side).
        handshakes: () => handshakes,
        //! The error codes of the handshakes that failed, in order.
        failures: () => [...failures],
        stop() {
          for (const socket of sockets) socket.destroy();
          return new Promise((done) => server.close(() => done()));
        },
      });
    });
  });
}
