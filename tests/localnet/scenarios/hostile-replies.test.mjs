// Replies a hostile or broken Zelora node may give: a merkle proof longer than a transaction can
// hold (for the merkle-root sync and for the withdrawal in the end-to-end test), a JSON-RPC error
// with a 10 MB message, a 1 MiB text where a merkle root is expected, an error message with CR LF,
// ESC and BEL. velkor ends the flow with a clear error, and the run with status 1: the merkle-root
// sync asked for runs before the cycles, and its failure is fatal, as is the end-to-end test's. It
// is never killed by a signal, no output line is longer than the output guard allows, and no raw control
// character reaches its output.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as kit from '@solana/kit';
import { withLocalnet } from './harness.mjs';
import { bankMerkleTransactions } from './checks.mjs';

// The output guard bounds a message at 16 KiB (its head and tail around the note of its length);
// the line adds its own start: a log line's time and level, "Error: " or a cause's indent.
const MAX_LINE_BYTES = 16 * 1024 + 64;
// C0 controls but LF, DEL and C1 controls.
const CONTROL = /[\u0000-\u0009\u000b-\u001f\u007f-\u009f]/u;
const ENVELOPE_CONTEXT = { slot: 1, apiVersion: '2.1.6' };

// One cycle that only syncs the merkle root (the sync runs before the cycle).
const SYNC_ONCE = ['--sync-merkle-root', '--monitor-only', '--max-cycles', '1', '--cycle-interval-secs', '0'];

//! The refusal that ends the merkle-root sync: its log line and its report on standard error.
function assertRefused(run, cause) {
  assert.ok(run.has(`Failed to sync merkle root: ${cause}`, 'ERROR'), run.describe().slice(0, 8000));
  assert.equal(run.stderr, `Error: ${cause}\n`);
}

//! The checks every run here passes: status 1, not killed, no long line, no raw control character.
function assertFailedTidily(run) {
  assert.equal(run.signal, null, `killed by ${run.signal}: ${run.describe().slice(0, 8000)}`);
  assert.equal(run.status, 1, run.describe().slice(0, 8000));
  for (const [name, text] of [
    ['stdout', run.stdout],
    ['stderr', run.stderr],
  ]) {
    for (const [n, line] of text.split('\n').entries()) {
      const bytes = Buffer.byteLength(line);
      assert.ok(bytes <= MAX_LINE_BYTES, `${name} line ${n + 1} has ${bytes} bytes: ${line.slice(0, 200)}`);
      const bad = CONTROL.exec(line);
      assert.equal(
        bad,
        null,
        `${name} line ${n + 1} holds U+${bad?.[0].codePointAt(0).toString(16).padStart(4, '0')}: ${JSON.stringify(line.slice(0, 200))}`,
      );
    }
  }
}

const hash = (i) => {
  const b = new Uint8Array(32);
  new DataView(b.buffer).setUint32(0, i + 1, true);
  return kit.getBase58Decoder().decode(b);
};
const longProof = {
  context: ENVELOPE_CONTEXT,
  value: { leaf_index: 0, proof_hashes: Array.from({ length: 3000 }, (_, i) => hash(i)), epoch: 0 },
};

test('a merkle proof of 3,000 hashes for the merkle-root sync', () =>
  withLocalnet({}, async (net) => {
    await net.zelora.control({ answer: { method: 'getBlsMerkleProof', count: 1_000, result: longProof } });
    const run = await net.velkor(SYNC_ONCE);
    assertFailedTidily(run);
    assertRefused(
      run,
      'Failed to build merkle root update of 3000 proof hashes: a list of the transaction is longer than 65535 entries',
    );
    assert.deepEqual(await bankMerkleTransactions(net), [], 'no merkle-root update was sent');
  }));

test('a merkle proof of 3,000 hashes for the withdrawal of the end-to-end test', () =>
  withLocalnet({}, async (net) => {
    // The withdrawal's proof is asked for after its signatures; the sync before it gets a true one.
    await net.zelora.control({
      on: {
        method: 'getCrossChainWithdrawalSignatures',
        count: 1,
        control: { answer: { method: 'getBlsMerkleProof', count: 1_000, result: longProof } },
      },
    });
    const run = await net.velkor(['--init-minting', '--test-e2e']);
    assertFailedTidily(run);
    assert.ok(!run.has('  END-TO-END TEST COMPLETE!'));
    const records = await net.zelora.records();
    assert.equal(
      records.filter((r) => r.kind === 'answer' && r.method === 'getBlsMerkleProof').length >= 1,
      true,
      'the long proof was served',
    );
    assert.equal(
      records.filter((r) => r.kind === 'crossChain' && r.method === 'submitCrossChainCompleteWithdrawal').length,
      0,
      'no completion was submitted',
    );
  }));

test('a JSON-RPC error with a 10 MB message', () =>
  withLocalnet({}, async (net) => {
    await net.zelora.control({
      answer: {
        method: 'getBlsMerkleRootSignatures',
        count: 1_000,
        error: { code: -32000, message: 'e'.repeat(10_000_000) },
      },
    });
    const run = await net.velkor(SYNC_ONCE);
    assertFailedTidily(run);
    assert.ok(run.messages('ERROR').length + run.messages('WARN').length > 0, 'the error is reported');
    // Cut, the message keeps both ends around the note of its length, in the log and the report.
    const cut =
      /^Failed to sync merkle root: Failed to get merkle signatures: .*"e+\.\.\. \(\d+ bytes\) \.\.\.e+", data: Empty \}\) \}$/;
    assert.ok(run.has(cut, 'ERROR'), run.describe().slice(0, 8000));
    assert.match(
      run.stderr,
      /^Error: Failed to get merkle signatures: .*e\.\.\. \(\d+ bytes\) \.\.\.e+", data: Empty \}\) \}\n$/,
    );
  }));

test('a 1 MiB text where the merkle root is expected', () =>
  withLocalnet({}, async (net) => {
    const signatures = await net.zelora.result('getBlsMerkleRootSignatures', ['0']);
    const result = { ...signatures, value: { ...signatures.value, merkle_root: '0'.repeat(1 << 20) } };
    await net.zelora.control({ answer: { method: 'getBlsMerkleRootSignatures', count: 1_000, result } });
    const run = await net.velkor(SYNC_ONCE);
    assertFailedTidily(run);
    // Cut, the root keeps both ends around the note of its length, in the log and the report.
    const cause =
      "Failed to decode merkle root '0+\\.\\.\\. \\(\\d+ bytes\\) \\.\\.\\.0+': provided string contained invalid character '0' at byte 0";
    assert.ok(run.has(new RegExp(`^Failed to sync merkle root: ${cause}$`), 'ERROR'), run.describe().slice(0, 8000));
    assert.match(run.stderr, new RegExp(`^Error: ${cause}\n$`));
    assert.deepEqual(await bankMerkleTransactions(net), [], 'no merkle-root update was sent');
  }));

// Three places a node's text meets a line: a JSON-RPC error's message, a merkle root that fails
// to decode, and the epoch of the merkle-root signatures.
test('texts holding CR LF, ESC and BEL', async (t) => {
  const forged = '\r\n2026-01-01T00:00:00.000000Z  INFO   SUCCESS: forged line\u001b[2J\u0007\u009b';
  // The forged text as a refusal quotes it: every control character escaped.
  const shown = String.raw`\r\n2026-01-01T00:00:00.000000Z  INFO   SUCCESS: forged line\u{1b}[2J\u{7}\u{9b}`;
  const cases = [
    [
      'in an error message',
      `Failed to get merkle signatures: Error { request: Some(GetBlsMerkleRootSignatures), kind: RpcError(RpcResponseError { code: -32000, message: "epoch unavailable${shown}", data: Empty }) }`,
      () => ({
        answer: [
          {
            method: 'getBlsMerkleRootSignatures',
            count: 1_000,
            error: { code: -32000, message: `epoch unavailable${forged}` },
          },
          { method: 'getBlsMerkleProof', count: 1_000, error: { code: -32000, message: `no proof${forged}` } },
        ],
      }),
    ],
    [
      'in the merkle root',
      `Failed to decode merkle root 'root${shown}': provided string contained invalid character '\\r' at byte 4`,
      (signatures) => ({
        answer: {
          method: 'getBlsMerkleRootSignatures',
          count: 1_000,
          result: { ...signatures, value: { ...signatures.value, merkle_root: `root${forged}` } },
        },
      }),
    ],
    [
      'in the epoch',
      // The reader's message quotes the text, and the refusal quotes the message.
      `Failed to get merkle signatures: Error { request: Some(GetBlsMerkleRootSignatures), kind: Json(ReadError { message: "invalid type: string \\"0${shown.replaceAll('\\', '\\\\')}\\", expected u64" }) }`,
      (signatures) => ({
        answer: {
          method: 'getBlsMerkleRootSignatures',
          count: 1_000,
          result: { ...signatures, value: { ...signatures.value, epoch: `0${forged}` } },
        },
      }),
    ],
  ];
  for (const [name, cause, control] of cases) {
    await t.test(name, () =>
      withLocalnet({}, async (net) => {
        await net.zelora.control(control(await net.zelora.result('getBlsMerkleRootSignatures', ['0'])));
        const run = await net.velkor(SYNC_ONCE);
        assertFailedTidily(run);
        const lines = `${run.stdout}\n${run.stderr}`.split('\n');
        assert.deepEqual(
          lines.filter((l) => l.startsWith('2026-01-01T00:00:00.000000Z')),
          [],
          'no forged log line',
        );
        assertRefused(run, cause);
        assert.deepEqual(await bankMerkleTransactions(net), [], 'no merkle-root update was sent');
      }),
    );
  }
});
