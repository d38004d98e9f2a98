// The stand-in's clock on a hand-driven time: slots, epochs by time and by request, and the lifetime
// of blockhashes at its boundary.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Clock } from './chain.mjs';

function clock(options = {}) {
  let now = 1_000_000;
  const c = new Clock({ slotMs: 400, epochSecs: 0, epoch: 0, blockhashValidSlots: 150, now: () => now, ...options });
  return { c, advance: (ms) => (now += ms) };
}

test('slots follow time and requests', () => {
  const { c, advance } = clock();
  assert.equal(c.slot(), 0);
  advance(399);
  assert.equal(c.slot(), 0);
  advance(1);
  assert.equal(c.slot(), 1);
  c.advanceSlots(10);
  assert.equal(c.slot(), 11);
});

test('epochs advance every epochSecs, by steps, and restart at setEpoch', () => {
  const { c, advance } = clock({ epochSecs: 4, epoch: 5 });
  assert.equal(c.epoch(), 5);
  assert.equal(c.slotsInEpoch(), 10);
  advance(3999);
  assert.equal(c.epoch(), 5);
  advance(1);
  assert.equal(c.epoch(), 6);
  assert.equal(c.epochInfo(0).slotIndex, 0);
  advance(1200);
  assert.equal(c.epochInfo(0).slotIndex, 3);
  c.stepEpoch(2);
  assert.equal(c.epoch(), 8);
  c.setEpoch(1);
  assert.equal(c.epoch(), 1);
  advance(3999);
  assert.equal(c.epoch(), 1);
  advance(1);
  assert.equal(c.epoch(), 2);
  const { c: still } = clock();
  still.advanceSlots(10_000_000);
  assert.equal(still.epoch(), 0, 'without epochSecs only requests move the epoch');
  assert.equal(still.epochInfo(0).slotIndex, still.slotsInEpoch() - 1, 'the slot index stays inside the epoch');
});

test('a blockhash is valid for blockhashValidSlots slots after its own, and only when handed out', () => {
  const { c } = clock();
  const { blockhash, lastValidBlockHeight } = c.latestBlockhash();
  assert.equal(lastValidBlockHeight, 150);
  assert.equal(c.latestBlockhash().blockhash, blockhash, 'one blockhash per slot');
  c.advanceSlots(150);
  assert.equal(c.isBlockhashValid(blockhash), true);
  assert.notEqual(c.latestBlockhash().blockhash, blockhash);
  c.advanceSlots(1);
  assert.equal(c.isBlockhashValid(blockhash), false);
  assert.equal(c.isBlockhashValid('11111111111111111111111111111111'), false);
});
