// The minting set-up on a fresh Zelora cluster (per token: mint, whitelisted deposit mint, unified
// mint map; the minter authority funded once; then the Solana chain configuration), and a second
// run against the same cluster that creates nothing and only updates the chain configuration.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { BANK, IMPLEMENTATION, withLocalnet } from './harness.mjs';
import { TOKENS, mintingAddresses, mintingTransactions, systemTransfer, zeloraAccount } from './checks.mjs';

const ARGS = ['--init-minting', '--monitor-only', '--max-cycles', '1', '--cycle-interval-secs', '0'];

test('minting set-up on a fresh cluster, then a second run that creates nothing', () =>
  withLocalnet({}, async (net) => {
    const { 'zelora-payer': payer, 'minter-authority': authority } = net.keys;
    const first = await net.velkor(ARGS);
    assert.equal(first.status, 0, first.describe());
    assert.ok(first.has('Minting infrastructure initialization complete!'));
    assert.deepEqual(first.messages('WARN'), [], first.describe());

    const sent = await mintingTransactions(net);
    assert.deepEqual(
      sent.map((s) => s.what),
      [
        'init_mint',
        'whitelist_deposit_mint',
        'create_unified_mint_map',
        'init_mint',
        'whitelist_deposit_mint',
        'create_unified_mint_map',
        'update_chain_config',
      ],
    );
    for (const [i, token] of TOKENS.entries()) {
      const addresses = await mintingAddresses(token.mint);
      const [initMint, whitelist, map] = sent.slice(3 * i, 3 * i + 3);
      assert.deepEqual(initMint.signers, [payer], 'the Zelora payer creates the mint');
      assert.equal(initMint.decoded.mint, addresses.mint);
      assert.equal(initMint.decoded.origin, token.mint);
      assert.equal(initMint.decoded.decimals, token.decimals);
      assert.equal(initMint.decoded.tokenName, token.name);
      assert.equal(initMint.decoded.originChain, 900);
      assert.deepEqual(whitelist.signers, [authority], 'the minter authority alone whitelists');
      assert.equal(whitelist.feePayer, authority);
      assert.deepEqual(
        [whitelist.decoded.mint, whitelist.decoded.min, whitelist.decoded.max],
        [addresses.mint, '1000', '1000000000000'],
      );
      assert.deepEqual(map.signers, [authority], 'the minter authority alone maps');
      assert.deepEqual(
        [map.decoded.mint, map.decoded.map, map.decoded.decimals],
        [addresses.mint, addresses.map, token.decimals],
      );
      for (const address of Object.values(addresses))
        assert.ok(await zeloraAccount(net, address), `${token.name} account ${address} exists`);
    }
    const config = sent[6];
    assert.deepEqual(config.signers, [authority]);
    assert.deepEqual(
      [config.decoded.chainId, config.decoded.bankProgram, config.decoded.operator, config.decoded.withdrawalFee],
      [900, BANK, IMPLEMENTATION, 10],
    );

    // The minter authority was funded once, by the payer (it held more than 0.6 SOL), before the
    // first whitelist; the second token found it funded.
    const fundings = (await net.zelora.transactions()).filter((t) =>
      t.instructions.some((i) => systemTransfer(i)?.to === authority),
    );
    assert.equal(fundings.length, 1);
    assert.deepEqual(fundings[0].signers, [payer]);
    assert.equal(systemTransfer(fundings[0].instructions[0]).lamports, 500_000_000n);
    assert.ok(first.has('      Funded minter authority from payer'));

    const second = await net.velkor(ARGS);
    assert.equal(second.status, 0, second.describe());
    const again = (await mintingTransactions(net)).slice(sent.length);
    assert.deepEqual(
      again.map((s) => s.what),
      ['update_chain_config'],
      'the second run only updates the chain configuration',
    );
    assert.deepEqual(again[0].signers, [authority]);
    for (const line of [
      '      Step 1: Mint already exists, skipping',
      '      Step 2: Whitelist already exists, skipping',
      '      Step 3: Unified mint map already exists, skipping',
    ]) {
      assert.equal(second.messages().filter((m) => m === line).length, 2, line);
    }
    assert.ok(second.has('      Chain config exists, will update operator to implementation program'));
    assert.ok(second.has('    Solana chain config initialized successfully'));
    const fundingsAfter = (await net.zelora.transactions()).filter((t) =>
      t.instructions.some((i) => systemTransfer(i)?.to === authority),
    );
    assert.equal(fundingsAfter.length, 1, 'no second funding');
  }));
