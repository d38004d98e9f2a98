// Checks of the withdrawal path shared by the withdrawal and end-to-end scenarios.
import assert from 'node:assert/strict';
import { BANK, COMPUTE_BUDGET, IMPLEMENTATION, SOLANA_ATA, SPL_TOKEN, WSOL, pda, solanaAta } from './harness.mjs';
import { bankInstruction, crossChain, mintingTransactions } from './checks.mjs';

//! Checks one withdrawal of `requested` lamports: the Zelora request (paid and signed by the Zelora
//! payer for itself, to the Solana payer, of wrapped SOL), the Solana payout through the bank
//! program's request (paid and signed by the Solana payer, the amount after the 10 bps fee moved
//! from the vault's wSOL account to the Solana payer's), and the completion Zelora accepted.
export async function assertWithdrawal(net, request, requested) {
  const { 'zelora-payer': user, 'solana-payer': recipient } = net.keys;
  assert.deepEqual(request.signers, [user], 'the Zelora payer alone signs the request');
  assert.equal(request.decoded.user, user);
  assert.equal(request.decoded.destination, recipient);
  assert.equal(request.decoded.origin, WSOL);
  assert.equal(request.decoded.amount, String(requested));
  assert.equal(request.decoded.destinationChain, 900);
  // The nonce: "withdrawal_" and the UNIX seconds, zero-padded to 32 bytes.
  assert.match(Buffer.from(request.decoded.nonce, 'hex').toString('latin1'), /^withdrawal_\d{10}\0{11}$/);

  const afterFee = BigInt(requested) - (BigInt(requested) * 10n) / 10_000n;
  const payouts = (await net.solana.transactions(BANK)).filter((t) => bankInstruction(t)?.name === 'request');
  const payout = payouts.find((t) => t.bank[0]?.withdrawalRequest === request.decoded.request);
  assert.ok(payout, `payout of ${request.decoded.request} on Solana`);
  assert.equal(payout.err, null);
  assert.deepEqual(payout.signers, [recipient]);
  assert.deepEqual(
    payout.instructions.map((i) => i.programId),
    [COMPUTE_BUDGET, SOLANA_ATA, BANK],
  );
  const vault = await pda(BANK, ['vault']);
  const vaultAta = await solanaAta(vault, WSOL);
  const recipientAta = await solanaAta(recipient, WSOL);
  const accounts = payout.instructions[2].accounts;
  assert.equal(accounts.length, 20);
  assert.deepEqual(
    [accounts[0], accounts[1], accounts[2], accounts[9], accounts[10], accounts[13], accounts[14], accounts[15]],
    [recipient, IMPLEMENTATION, vault, recipient, recipientAta, vaultAta, WSOL, SPL_TOKEN],
  );
  assert.deepEqual(payout.bank[0].amount, afterFee.toString());
  const moved = Object.fromEntries(payout.tokenBalanceChanges.map((c) => [c.account, BigInt(c.post) - BigInt(c.pre)]));
  assert.equal(moved[vaultAta], -afterFee, 'the vault paid the amount after fee');
  assert.equal(moved[recipientAta], afterFee, 'the Solana payer received it');

  const completions = await crossChain(net, 'submitCrossChainCompleteWithdrawal');
  const completion = completions.find((c) => c.signature === payout.signature);
  assert.ok(completion, 'Zelora was told of the payout');
  assert.equal(completion.status, 'Submitted', completion.reason);
  assert.equal(completion.request, request.decoded.request);
  assert.equal(completion.user, user);
  return { payout, completion };
}

//! The withdrawal requests the Zelora node executed, in order.
export async function withdrawalRequests(net) {
  return (await mintingTransactions(net)).filter((t) => t.what === 'request_withdrawal');
}

//! The Solana liquidity transaction: create-idempotent of the vault's wSOL account, a transfer of
//! 0.1 SOL into it, SyncNative; paid and signed by the Solana payer.
export async function assertLiquidity(net) {
  const payer = net.keys['solana-payer'];
  const vault = await pda(BANK, ['vault']);
  const vaultAta = await solanaAta(vault, WSOL);
  const txs = (await net.solana.transactions()).filter(
    (t) => t.instructions[0]?.programId === SOLANA_ATA && t.instructions[0].accounts[2] === vault,
  );
  assert.equal(txs.length, 1, 'one liquidity transaction');
  const [tx] = txs;
  assert.deepEqual(tx.signers, [payer]);
  assert.deepEqual(
    tx.instructions.map((i) => i.programId),
    [SOLANA_ATA, '11111111111111111111111111111111', SPL_TOKEN],
  );
  assert.deepEqual(tx.instructions[0].accounts.slice(0, 4), [payer, vaultAta, vault, WSOL]);
  assert.deepEqual(tx.transfers, [{ from: payer, to: vaultAta, lamports: '100000000' }]);
  assert.equal(Buffer.from(tx.instructions[2].data, 'base64')[0], 17, 'SyncNative');
  return { vault, vaultAta };
}
