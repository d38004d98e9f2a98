// How long the Zelora stand-in waits for a Solana transaction to be confirmed: a number of polls
// set by the wait and the poll interval, whatever the time each poll takes, with the node's
// failures counted in a row. The pauses go through a recording sleep that returns at once.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { RpcError, startRpcServer } from '../lib/rpc-server.mjs';
import { confirmedSolanaTransaction } from './solana-check.mjs';

const SIGNATURE = 'sig';
let script = []; // what the next calls answer, in order; the last one repeats
let calls = 0;
let solana;

const answerOf = (step) => {
  if (step === 'error') throw new RpcError(-32000, 'node busy');
  if (step === 'unknown') return null;
  return { signature: SIGNATURE, confirmationStatus: step };
};

before(async () => {
  solana = await startRpcServer({
    port: 0,
    printListening: false,
    methods: {
      localnetGetTransaction: (params) => {
        assert.deepEqual(params, [SIGNATURE]);
        calls += 1;
        return answerOf(script[Math.min(calls, script.length) - 1]);
      },
    },
  });
});
after(() => solana.close());

test('polls until confirmed, as many times as the wait allows, and gives up on three failures in a row', async () => {
  const confirmed = (status) => ({ tx: { signature: SIGNATURE, confirmationStatus: status } });
  const cases = [
    // [name, answers, waitMs, calls made, outcome]
    ['confirmed at once', ['confirmed'], 5000, 1, confirmed('confirmed')],
    ['finalized after two processed', ['processed', 'processed', 'finalized'], 1000, 3, confirmed('finalized')],
    ['unknown, then confirmed', ['unknown', 'confirmed'], 250, 2, confirmed('confirmed')],
    ['never confirmed within the wait', ['processed'], 500, 3, { tx: null, seen: answerOf('processed') }],
    ['never seen within the wait', ['unknown'], 999, 4, { tx: null, seen: null }],
    ['no wait: one poll', ['processed', 'confirmed'], 0, 1, { tx: null, seen: answerOf('processed') }],
    [
      'failures not in a row are outlived',
      ['error', 'error', 'processed', 'error', 'error', 'confirmed'],
      5000,
      6,
      confirmed('confirmed'),
    ],
    ['a failed last poll has seen nothing', ['processed', 'error'], 250, 2, { tx: null, seen: null }],
  ];
  for (const [name, answers, waitMs, expectedCalls, outcome] of cases) {
    script = answers;
    calls = 0;
    const pauses = [];
    const got = await confirmedSolanaTransaction(solana.url, SIGNATURE, {
      waitMs,
      sleep: async (ms) => pauses.push(ms),
    });
    assert.deepEqual(got, outcome, name);
    assert.equal(calls, expectedCalls, name);
    assert.deepEqual(pauses, Array(expectedCalls - 1).fill(250), name);
  }

  script = ['error'];
  calls = 0;
  const pauses = [];
  await assert.rejects(
    confirmedSolanaTransaction(solana.url, SIGNATURE, { waitMs: 5000, sleep: async (ms) => pauses.push(ms) }),
    /localnetGetTransaction: -32000 node busy/,
  );
  assert.equal(calls, 3);
  assert.deepEqual(pauses, [250, 250]);
});
