// What the Zelora stand-in asks the Solana stand-in before it credits a deposit or closes a
// withdrawal: the transaction as localnetGetTransaction reports it, and the two checks on it. The
// Solana URL is asked as velkor asks it (lib/http-request.mjs).
import { requestUrl } from '../lib/http-request.mjs';
import { b58decode } from './wire.mjs';

const CONFIRMED = new Set(['confirmed', 'finalized']);

async function call(url, method, params) {
  const res = await requestUrl(url, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ jsonrpc: '2.0', id: 1, method, params }),
  });
  if (res.status < 200 || res.status > 299) throw new Error(`${method}: HTTP ${res.status}`);
  const body = JSON.parse(res.text);
  if (body.error) throw new Error(`${method}: ${body.error.code} ${body.error.message}`);
  return body.result;
}

//! The Solana transaction once it is confirmed, asked again every pollMs while it is unknown or only
//! processed, for as many polls as fit in waitMs (a first ask and waitMs / pollMs more). Counts
//! polls, not the clock, so that an injected `sleep` decides how long it takes. Returns {tx} (tx
//! null when it never showed or never got confirmed) or throws when the Solana node cannot be asked
//! three times in a row.
export async function confirmedSolanaTransaction(url, signature, { waitMs, pollMs = 250, sleep }) {
  const polls = 1 + Math.floor(waitMs / pollMs);
  let failures = 0;
  for (let poll = 1; ; poll++) {
    let tx;
    try {
      tx = await call(url, 'localnetGetTransaction', [signature]);
      failures = 0;
    } catch (error) {
      if (++failures >= 3) throw error;
      tx = undefined;
    }
    if (tx && CONFIRMED.has(tx.confirmationStatus)) return { tx };
    if (poll >= polls) return { tx: null, seen: tx ?? null };
    await sleep(pollMs);
  }
}

const rise = (pre, post) => BigInt(post) - BigInt(pre);

//! Why a Solana transaction does not pay `amount` lamports into `depositAddress`, or null when it does.
export function depositProblem(tx, depositAddress, amount) {
  if (!tx) return 'the Solana transaction is unknown or not confirmed';
  if (tx.err !== null && tx.err !== undefined) return `the Solana transaction failed: ${JSON.stringify(tx.err)}`;
  const change = (tx.balanceChanges ?? []).find((c) => c.account === depositAddress);
  if (!change) return `the Solana transaction does not touch the deposit address ${depositAddress}`;
  const got = rise(change.preLamports, change.postLamports);
  if (got < amount) return `the deposit address received ${got} lamports, not ${amount}`;
  return null;
}

//! Why a Solana transaction is not the payout of a withdrawal request, or null when it is: a bank
//! program instruction naming the request (data bytes 8..40) and the destination paid at least the
//! amount after fee, as a token balance of the origin mint or in lamports.
export function withdrawalProblem(tx, { bankProgram, request, destination, mint, amount }) {
  if (!tx) return 'the Solana transaction is unknown or not confirmed';
  if (tx.err !== null && tx.err !== undefined) return `the Solana transaction failed: ${JSON.stringify(tx.err)}`;
  const requestBytes = Buffer.from(b58decode(request));
  const named = (tx.instructions ?? []).some((ix) => {
    if (ix.programId !== bankProgram) return false;
    const data = Buffer.from(ix.data ?? '', 'base64');
    return data.length >= 40 && data.subarray(8, 40).equals(requestBytes);
  });
  if (!named) return `no bank program instruction of the Solana transaction names the withdrawal request ${request}`;
  const token = (tx.tokenBalanceChanges ?? []).find(
    (c) => c.owner === destination && c.mint === mint && rise(c.pre, c.post) >= amount,
  );
  const lamports = (tx.balanceChanges ?? []).find(
    (c) => c.account === destination && rise(c.preLamports, c.postLamports) >= amount,
  );
  if (!token && !lamports) return `the destination ${destination} did not receive ${amount}`;
  return null;
}
