// Certificates for TLS tests, made at run time with the openssl command (Debian package openssl):
// a certificate authority of the test's own and the server certificates it signs, each with the
// names and the validity the test asks for. Nothing is fetched and nothing outlives the folder.
//
//   const ca = makeTestCa(join(dir, 'ca'), 'velkor test CA');
//   const good = ca.issue('good', { ips: ['127.0.0.1'] });
//   const expired = ca.issue('expired', { notBefore: daysFromNow(-2), notAfter: daysFromNow(-1) });
//   // ca.certFile for SSL_CERT_FILE; good.cert / good.key (PEM texts) for a TLS server.
//
// makeTestCertificates(dir) makes the set the TLS tests share: a valid certificate and each kind
// that a client must refuse.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

//! A Date `days` days from now (negative: in the past).
export function daysFromNow(days) {
  return new Date(Date.now() + days * 86_400_000);
}

// openssl's date form: YYYYMMDDHHMMSSZ.
function opensslDate(date) {
  return date
    .toISOString()
    .replace(/[-:T]/g, '')
    .replace(/\.\d+Z$/, 'Z');
}

function openssl(args, cwd) {
  try {
    return execFileSync('openssl', args, { cwd, stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (error) {
    if (error.code === 'ENOENT') throw new Error('the openssl command is missing: run scripts/setup');
    throw new Error(`openssl ${args.join(' ')}: ${error.stderr ?? error.message}`);
  }
}

const KEY = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes'];

//! A fresh CA in `dir` (created): a P-256 key and a self-signed certificate named `name`, valid from
//! now for ten days. `issue` signs server certificates with it.
export function makeTestCa(dir, name) {
  mkdirSync(dir, { recursive: true });
  openssl(
    [
      'req',
      '-x509',
      ...KEY,
      '-keyout',
      'ca.key',
      '-out',
      'ca.pem',
      '-subj',
      `/CN=${name}`,
      '-days',
      '10',
      '-addext',
      'basicConstraints=critical,CA:TRUE',
      '-addext',
      'keyUsage=critical,keyCertSign,cRLSign',
    ],
    dir,
  );
  // openssl ca keeps a database of what it signed; one per CA, in its folder.
  writeFileSync(join(dir, 'index.txt'), '');
  writeFileSync(join(dir, 'serial'), '01\n');
  writeFileSync(
    join(dir, 'ca.cnf'),
    [
      '[ca]',
      'default_ca = test',
      '[test]',
      'database = index.txt',
      'new_certs_dir = .',
      'serial = serial',
      'default_md = sha256',
      'policy = anything',
      'unique_subject = no',
      '[anything]',
      'commonName = supplied',
      '',
    ].join('\n'),
  );
  return {
    certFile: join(dir, 'ca.pem'),
    //! A server certificate `label` for a fresh key: `dns` and `ips` as its subject-alternative
    //! names, valid from `notBefore` to `notAfter` (Dates). Gives {cert, key}, PEM texts.
    issue(label, { dns = [], ips = ['127.0.0.1'], notBefore = daysFromNow(-1), notAfter = daysFromNow(10) } = {}) {
      const names = [...dns.map((d) => `DNS:${d}`), ...ips.map((i) => `IP:${i}`)];
      const subject = dns[0] ?? ips[0];
      writeFileSync(
        join(dir, `${label}.ext`),
        [
          '[leaf]',
          'basicConstraints = CA:FALSE',
          'extendedKeyUsage = serverAuth',
          `subjectAltName = ${names.join(',')}`,
          '',
        ].join('\n'),
      );
      openssl(
        ['req', '-new', ...KEY, '-keyout', `${label}.key`, '-out', `${label}.csr`, '-subj', `/CN=${subject}`],
        dir,
      );
      openssl(
        [
          'ca',
          '-batch',
          '-notext',
          '-config',
          'ca.cnf',
          '-cert',
          'ca.pem',
          '-keyfile',
          'ca.key',
          '-in',
          `${label}.csr`,
          '-out',
          `${label}.pem`,
          '-extfile',
          `${label}.ext`,
          '-extensions',
          'leaf',
          '-startdate',
          opensslDate(notBefore),
          '-enddate',
          opensslDate(notAfter),
        ],
        dir,
      );
      return {
        cert: readFileSync(join(dir, `${label}.pem`), 'utf8'),
        key: readFileSync(join(dir, `${label}.key`), 'utf8'),
      };
    },
  };
}

//! The TLS tests' certificates, made in `dir`: the test CA's for 127.0.0.1 (valid, expired, for
//! another host) and one of a second CA that the client does not trust. `caFile` names the test
//! CA's certificate; the others are {cert, key} for a TLS server.
export function makeTestCertificates(dir) {
  const ca = makeTestCa(join(dir, 'ca'), 'velkor test CA');
  const stranger = makeTestCa(join(dir, 'stranger'), 'untrusted test CA');
  return {
    caFile: ca.certFile,
    valid: ca.issue('valid'),
    expired: ca.issue('expired', { notBefore: daysFromNow(-2), notAfter: daysFromNow(-1) }),
    wrongHost: ca.issue('wrong-host', { dns: ['node.example'], ips: [] }),
    untrusted: stranger.issue('untrusted'),
  };
}
