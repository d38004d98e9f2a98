// velkor over HTTPS: both stand-in nodes behind TLS fronts whose certificates a CA of the test's own
// signed at run time, trusted through SSL_CERT_FILE. The minting set-up, the end-to-end test and a
// deposit cycle go through them; a certificate that is expired, names another host or comes from a
// CA nobody trusts stops velkor at the health check, with a warning that names the problem.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { makeTestCertificates } from '../lib/test-certs.mjs';
import { startTlsFront } from '../lib/tls-front.mjs';
import { assertDeposits, crossChain } from './checks.mjs';
import { withLocalnet } from './harness.mjs';

// Runs `body(fronts)` with a TLS front for each node, `zelora` and `solana` naming the certificate
// each shows; stops the fronts afterwards.
async function withFronts(net, { zelora, solana }, body) {
  const fronts = {
    zelora: await startTlsFront({ target: net.zelora.url, ...zelora }),
    solana: await startTlsFront({ target: net.solana.url, ...solana }),
  };
  try {
    await body(fronts);
  } finally {
    await Promise.all([fronts.zelora.stop(), fronts.solana.stop()]);
  }
}

const through = (fronts) => ({ zeloraUrl: fronts.zelora.url, solanaUrl: fronts.solana.url });

test('the minting set-up, the end-to-end test and a deposit cycle through HTTPS', () =>
  withLocalnet({}, async (net) => {
    const certs = makeTestCertificates(net.dir);
    const env = { SSL_CERT_FILE: certs.caFile, SSL_CERT_DIR: '' };
    const amount = 2_000_000;
    await withFronts(net, { zelora: certs.valid, solana: certs.valid }, async (fronts) => {
      const e2e = await net.velkor(['--init-minting', '--test-e2e', '--deposit-amount', String(amount)], {
        env,
        ...through(fronts),
      });
      assert.equal(e2e.status, 0, e2e.describe());
      assert.ok(e2e.has(`Zelora RPC: ${fronts.zelora.url}`), e2e.describe());
      assert.ok(e2e.has(`Solana RPC: ${fronts.solana.url}`), e2e.describe());
      assert.ok(e2e.has(/^Health check: Zelora=true, Solana=true, Epoch=Some\(0\), Slot=Some\(\d+\)$/), e2e.describe());
      assert.ok(e2e.has('  END-TO-END TEST COMPLETE!'), e2e.describe());
      assert.deepEqual(e2e.messages('WARN'), [], e2e.describe());
      assert.equal((await crossChain(net)).length, 1, 'the end-to-end deposit was submitted');

      const cycle = await net.velkor(
        [
          '--max-cycles',
          '1',
          '--deposits-per-cycle',
          '1',
          '--cycle-interval-secs',
          '1',
          '--deposit-amount',
          String(amount),
        ],
        { env, ...through(fronts) },
      );
      assert.equal(cycle.status, 0, cycle.describe());
      assert.deepEqual(
        cycle.summary(),
        { successful: 1, total: 1, sol: '0.002000', epoch: 0, transitions: 0 },
        cycle.describe(),
      );
      assert.deepEqual(cycle.messages('WARN'), [], cycle.describe());

      // Both deposits, the end-to-end test's and the cycle's, as the nodes received them.
      const submissions = await assertDeposits(net, { count: 2, amount });
      assert.equal(submissions[0].user, net.keys['zelora-payer']);
      assert.notEqual(submissions[1].user, net.keys['zelora-payer'], 'the cycle deposits to a fresh user');
      for (const front of [fronts.zelora, fronts.solana]) {
        assert.ok(front.handshakes() >= 2, 'each run reached the node through its front');
        assert.deepEqual(front.failures(), []);
      }
    });
  }));

const sending = (url) => `error sending request for url (${url}): `;
const cases = [
  {
    name: 'an expired certificate',
    zelora: 'expired',
    cause: 'SSL certificate problem: certificate has expired',
  },
  {
    name: 'a certificate for another host',
    zelora: 'wrongHost',
    cause: "SSL: no alternative certificate subject name matches target host name '127.0.0.1'",
    args: ['-v'],
  },
  {
    name: 'a certificate of a CA that SSL_CERT_FILE does not name',
    zelora: 'untrusted',
    cause: 'SSL certificate problem: unable to get local issuer certificate',
    env: { SPDLOG_LEVEL: 'trace' },
  },
  {
    name: "the test CA's certificates without SSL_CERT_FILE",
    zelora: 'valid',
    cause: 'SSL certificate problem: unable to get local issuer certificate',
    env: { SSL_CERT_FILE: '' },
    bothRefused: true,
  },
  {
    name: 'an expired certificate on the Solana node',
    solana: 'expired',
    cause: 'SSL certificate problem: certificate has expired',
  },
];

test('start-up against certificates velkor must refuse', () =>
  withLocalnet({}, async (net) => {
    const certs = makeTestCertificates(net.dir);
    for (const c of cases) {
      const chain = c.zelora ? 'zelora' : 'solana';
      await withFronts(
        net,
        { zelora: certs[c.zelora ?? 'valid'], solana: certs[c.solana ?? 'valid'] },
        async (fronts) => {
          const healthBefore = (await net[chain].requests('getHealth')).length;
          const run = await net.velkor(['--init-minting', '--max-cycles', '1', ...(c.args ?? [])], {
            env: { SSL_CERT_FILE: certs.caFile, SSL_CERT_DIR: '', ...c.env },
            ...through(fronts),
          });
          const about = `${c.name}\n${run.describe()}`;
          assert.equal(run.status, 1, about);
          const warning = (refused) => {
            const url = fronts[refused].url;
            const name = refused === 'zelora' ? 'Zelora' : 'Solana';
            return `${name} RPC health check failed at ${url}: ${sending(url)}${c.cause}`;
          };
          const warnings = c.bothRefused ? [warning('zelora'), warning('solana')] : [warning(chain)];
          assert.deepEqual(run.messages('WARN'), warnings, about);
          assert.deepEqual(
            run.messages('ERROR'),
            [
              chain === 'zelora'
                ? 'Zelora RPC is not healthy! Cannot proceed.'
                : 'Solana devnet RPC is not healthy! Cannot proceed.',
            ],
            about,
          );
          assert.equal(run.stderr, `Error: ${chain === 'zelora' ? 'Zelora' : 'Solana'} RPC is not healthy\n`, about);
          // The warnings come before the health line and the judgement.
          const messages = run.messages();
          const health = messages.findIndex((m) => m.startsWith('Health check: '));
          assert.ok(messages.indexOf(warnings.at(-1)) < health, about);
          assert.ok(!run.has('Starting simulation...'), about);
          // velkor refused the certificate: nothing reached the node behind that front.
          assert.equal((await net[chain].requests('getHealth')).length, healthBefore, about);
        },
      );
    }
  }));
