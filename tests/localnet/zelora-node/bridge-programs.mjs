// The bridge's programs on the stand-in: deposit addresses, minter and bridge, and the mint and
// burn of the cross-chain methods. Handlers as in programs.mjs: each gets an instruction context and
// either returns (the changes stay in ctx.view) or throws InstructionFailure.
import { sha256 } from '@noble/hashes/sha2.js';
import { equal, hex } from '../lib/bytes.mjs';
import { InstructionFailure } from './errors.mjs';
import {
  BRIDGE_PROGRAM,
  DEPOSIT_ADDRESSES_PROGRAM,
  MINTER_PROGRAM,
  RENT_SYSVAR,
  SYSTEM_PROGRAM,
  TOKEN_PROGRAM,
  associatedTokenAddress,
  pda,
} from './keys.mjs';
import {
  Borsh,
  CHAIN_CONFIG_KIND,
  CHAIN_CONFIG_SIZE,
  DEPOSIT_ADDRESSES_SIZE,
  MINT_SIZE,
  TOKEN_ACCOUNT_SIZE,
  UNIFIED_MAP_KIND,
  WITHDRAWAL_REQUEST_SIZE,
  chainConfigData,
  chainConfigWithdrawalFee,
  chainConfigSequence,
  depositAddressesData,
  mintAuthorityData,
  mintData,
  mintSupply,
  setU64,
  tokenAccountData,
  tokenAmount,
  unifiedMapData,
  unifiedMapMint,
  whitelistData,
  withdrawalRequestData,
} from './layouts.mjs';
import { acct, createAccount, expectKey, parse, rentExempt, tokenAccount, writeData } from './programs.mjs';
import { b58decode, b58encode } from './wire.mjs';

const MAX_TEXT_FIELD = 128;

// ---- deposit-addresses program ----

//! The deposit-addresses program: initialise (0).
export function depositAddresses(ctx) {
  const r = new Borsh(ctx.data);
  const tag = parse(ctx, () => r.u8());
  if (tag !== 0) throw new InstructionFailure('InvalidInstructionData');
  const argument = parse(ctx, () => {
    const v = r.fixed(32);
    r.end();
    return v;
  });
  const owner = acct(ctx, 0, { writable: true });
  const payer = acct(ctx, 1, { signer: true, writable: true });
  const account = acct(ctx, 2, { writable: true });
  expectKey(ctx, acct(ctx, 3), SYSTEM_PROGRAM, 'system program', 'IncorrectProgramId');
  ctx.logs.push('Program log: Instruction: InitializeDepositAddresses');
  const [expected, bump] = pda.depositAddresses(owner);
  expectKey(ctx, account, expected, 'deposit-addresses account');
  const [solanaAddress] = pda.solanaDepositAddress(owner, ctx.config.bankProgram);
  ctx.decoded = {
    program: 'depositAddresses',
    name: 'initializeDepositAddresses',
    owner,
    payer,
    account,
    argument: hex(argument),
    solanaDepositAddress: solanaAddress,
  };
  createAccount(ctx, payer, account, DEPOSIT_ADDRESSES_SIZE, DEPOSIT_ADDRESSES_PROGRAM);
  writeData(ctx, account, depositAddressesData(bump, owner, argument, solanaAddress));
}

// ---- minter program ----

function requireMinterAuthority(ctx, key) {
  if (key !== ctx.config.minterAuthority) {
    ctx.logs.push(`Program log: ${key} is not the minter authority`);
    throw new InstructionFailure('IncorrectAuthority');
  }
}

function checkOriginHash(ctx, originText, hash) {
  if (!equal(sha256(new TextEncoder().encode(originText)), hash)) {
    ctx.logs.push('Program log: origin-mint hash does not match the origin mint text');
    throw new InstructionFailure('InvalidArgument');
  }
}

function ensureMintAuthority(ctx, payer, key) {
  const [expected, bump] = pda.mintAuthority();
  expectKey(ctx, key, expected, 'mint-authority account');
  if (!ctx.view.get(key)?.data.length) {
    createAccount(ctx, payer, key, 48, MINTER_PROGRAM);
    writeData(ctx, key, mintAuthorityData(bump));
  }
}

//! The minter program: init_mint (1), whitelist_deposit_mint (4), create_unified_mint_map (5).
export function minter(ctx) {
  const r = new Borsh(ctx.data);
  const tag = parse(ctx, () => r.u8());
  if (tag === 1) {
    const a = parse(ctx, () => {
      const v = {
        originChain: r.u32(),
        origin: r.string(),
        hash: r.fixed(32),
        decimals: r.u8(),
        name: r.string(),
        symbol: r.string(),
        uri: r.string(),
      };
      r.end();
      return v;
    });
    const payer = acct(ctx, 0, { signer: true, writable: true });
    const authority = acct(ctx, 1, { writable: true });
    const mint = acct(ctx, 2, { writable: true });
    expectKey(ctx, acct(ctx, 3), RENT_SYSVAR, 'rent sysvar', 'InvalidArgument');
    expectKey(ctx, acct(ctx, 4), SYSTEM_PROGRAM, 'system program', 'IncorrectProgramId');
    expectKey(ctx, acct(ctx, 5), TOKEN_PROGRAM, 'token program', 'IncorrectProgramId');
    ctx.logs.push('Program log: Instruction: InitMint');
    ctx.decoded = {
      program: 'minter',
      name: 'initMint',
      payer,
      mint,
      originChain: a.originChain,
      origin: a.origin,
      decimals: a.decimals,
      tokenName: a.name,
      symbol: a.symbol,
    };
    checkOriginHash(ctx, a.origin, a.hash);
    expectKey(ctx, mint, pda.mint(a.originChain, a.hash)[0], 'mint');
    if (ctx.view.get(mint)?.data.length) {
      ctx.logs.push(`Program log: mint ${mint} already initialized`);
      throw new InstructionFailure('AccountAlreadyInitialized');
    }
    ensureMintAuthority(ctx, payer, authority);
    createAccount(ctx, payer, mint, MINT_SIZE, TOKEN_PROGRAM);
    writeData(ctx, mint, mintData(authority, a.decimals));
    return;
  }
  if (tag === 4) {
    const a = parse(ctx, () => {
      const v = { origin: r.string(), originChain: r.u32(), hash: r.fixed(32), min: r.u256(), max: r.u256() };
      r.end();
      return v;
    });
    const payer = acct(ctx, 0, { signer: true, writable: true });
    const whitelisted = acct(ctx, 1, { writable: true });
    const authority = acct(ctx, 2, { writable: true });
    const mint = acct(ctx, 3, { writable: true });
    expectKey(ctx, acct(ctx, 4), SYSTEM_PROGRAM, 'system program', 'IncorrectProgramId');
    ctx.logs.push('Program log: Instruction: WhitelistDepositMint');
    ctx.decoded = {
      program: 'minter',
      name: 'whitelistDepositMint',
      payer,
      mint,
      origin: a.origin,
      originChain: a.originChain,
      min: a.min.toString(),
      max: a.max.toString(),
    };
    requireMinterAuthority(ctx, payer);
    checkOriginHash(ctx, a.origin, a.hash);
    expectKey(ctx, authority, pda.mintAuthority()[0], 'mint-authority account');
    const [expected, bump] = pda.whitelistedDepositMint(mint);
    expectKey(ctx, whitelisted, expected, 'whitelisted deposit mint');
    const m = ctx.view.get(mint);
    if (!m || m.owner !== TOKEN_PROGRAM || m.data.length !== MINT_SIZE)
      throw new InstructionFailure('UninitializedAccount');
    if (ctx.view.get(whitelisted)?.data.length) throw new InstructionFailure('AccountAlreadyInitialized');
    if (a.min > a.max) throw new InstructionFailure('InvalidArgument');
    createAccount(ctx, payer, whitelisted, 256, MINTER_PROGRAM);
    writeData(ctx, whitelisted, whitelistData(bump, mint, a.originChain, a.hash, a.min, a.max, a.origin));
    return;
  }
  if (tag === 5) {
    const a = parse(ctx, () => {
      const v = {
        unifiedChain: r.u32(),
        unifiedHash: r.fixed(32),
        unifiedOrigin: r.string(),
        decimals: r.u8(),
        originChain: r.u32(),
        originHash: r.fixed(32),
        origin: r.string(),
      };
      r.end();
      return v;
    });
    const payer = acct(ctx, 0, { signer: true, writable: true });
    const mint = acct(ctx, 1, { writable: true });
    const map = acct(ctx, 2, { writable: true });
    const authority = acct(ctx, 3);
    expectKey(ctx, acct(ctx, 4), TOKEN_PROGRAM, 'token program', 'IncorrectProgramId');
    expectKey(ctx, acct(ctx, 5), SYSTEM_PROGRAM, 'system program', 'IncorrectProgramId');
    ctx.logs.push('Program log: Instruction: CreateUnifiedMintMap');
    ctx.decoded = {
      program: 'minter',
      name: 'createUnifiedMintMap',
      payer,
      mint,
      map,
      unifiedChain: a.unifiedChain,
      origin: a.origin,
      decimals: a.decimals,
    };
    requireMinterAuthority(ctx, payer);
    checkOriginHash(ctx, a.unifiedOrigin, a.unifiedHash);
    checkOriginHash(ctx, a.origin, a.originHash);
    expectKey(ctx, authority, pda.mintAuthority()[0], 'mint-authority account');
    const [expected, bump] = pda.unifiedMintMap(a.unifiedChain, a.unifiedHash);
    expectKey(ctx, map, expected, 'unified mint map');
    const m = ctx.view.get(mint);
    if (!m || m.owner !== TOKEN_PROGRAM || m.data.length !== MINT_SIZE)
      throw new InstructionFailure('UninitializedAccount');
    if (ctx.view.get(map)?.data.length) throw new InstructionFailure('AccountAlreadyInitialized');
    createAccount(ctx, payer, map, 256, MINTER_PROGRAM);
    writeData(
      ctx,
      map,
      unifiedMapData(
        bump,
        mint,
        a.decimals,
        a.unifiedChain,
        a.unifiedHash,
        a.originChain,
        a.originHash,
        a.unifiedOrigin,
      ),
    );
    return;
  }
  ctx.decoded = { program: 'minter', name: `instruction ${tag}` };
  throw new InstructionFailure('InvalidInstructionData');
}

// ---- bridge program ----

//! The bridge program: request_withdrawal (5), update_chain_config (7).
export function bridge(ctx) {
  const r = new Borsh(ctx.data);
  const tag = parse(ctx, () => r.u8());
  if (tag === 7) {
    const c = parse(ctx, () => {
      const v = {
        chainId: r.u32(),
        enabled: r.u8(),
        bankProgram: r.fixed(32),
        operator: r.fixed(32),
        depositFee: r.u16(),
        withdrawalFee: r.u16(),
        protocolFee: r.u16(),
        periodSeconds: r.u64(),
        minSigners: r.u32(),
        maxSigners: r.u32(),
      };
      r.end();
      return v;
    });
    const authority = acct(ctx, 0, { signer: true, writable: true });
    const config = acct(ctx, 1, { writable: true });
    expectKey(ctx, acct(ctx, 2), SYSTEM_PROGRAM, 'system program', 'IncorrectProgramId');
    ctx.logs.push('Program log: Instruction: UpdateChainConfig');
    ctx.decoded = {
      program: 'bridge',
      name: 'updateChainConfig',
      authority,
      config,
      chainId: c.chainId,
      bankProgram: b58encode(c.bankProgram),
      operator: b58encode(c.operator),
      withdrawalFee: c.withdrawalFee,
    };
    requireMinterAuthority(ctx, authority);
    const [expected, bump] = pda.chainConfig(c.chainId);
    expectKey(ctx, config, expected, 'chain config');
    if (c.withdrawalFee > 10000) throw new InstructionFailure('InvalidArgument');
    const existing = ctx.view.get(config);
    let sequence = 0n;
    if (existing?.data.length) {
      if (existing.owner !== BRIDGE_PROGRAM || existing.data[0] !== CHAIN_CONFIG_KIND)
        throw new InstructionFailure('InvalidAccountData');
      sequence = chainConfigSequence(existing.data);
    } else {
      createAccount(ctx, authority, config, CHAIN_CONFIG_SIZE, BRIDGE_PROGRAM);
    }
    writeData(ctx, config, chainConfigData(bump, c, sequence, authority));
    return;
  }
  if (tag === 5) {
    const w = parse(ctx, () => {
      const v = {
        nonce: r.bytesVec(),
        sourceChain: r.u32(),
        destinationChain: r.u32(),
        destination: r.string(),
        origin: r.bytesVec(),
        hash: r.fixed(32),
        amount: r.u256(),
        rate: r.f64(),
      };
      r.end();
      return v;
    });
    const payer = acct(ctx, 0, { signer: true, writable: true });
    const user = acct(ctx, 1, { signer: true, writable: true });
    const map = acct(ctx, 2);
    const request = acct(ctx, 3, { writable: true });
    const mint = acct(ctx, 4, { writable: true });
    const userToken = acct(ctx, 5, { writable: true });
    const escrow = acct(ctx, 6, { writable: true });
    const config = acct(ctx, 7);
    expectKey(ctx, acct(ctx, 8), TOKEN_PROGRAM, 'token program', 'IncorrectProgramId');
    expectKey(ctx, acct(ctx, 9), SYSTEM_PROGRAM, 'system program', 'IncorrectProgramId');
    ctx.logs.push('Program log: Instruction: RequestWithdrawal');
    const originText = new TextDecoder().decode(w.origin);
    ctx.decoded = {
      program: 'bridge',
      name: 'requestWithdrawal',
      payer,
      user,
      request,
      mint,
      userToken,
      escrow,
      nonce: hex(w.nonce),
      destination: w.destination,
      origin: originText,
      amount: w.amount.toString(),
      destinationChain: w.destinationChain,
    };
    if (w.nonce.length !== 32) {
      ctx.logs.push('Program log: the nonce must be 32 bytes');
      throw new InstructionFailure('InvalidArgument');
    }
    checkOriginHash(ctx, originText, w.hash);
    if (w.origin.length > MAX_TEXT_FIELD || new TextEncoder().encode(w.destination).length > MAX_TEXT_FIELD)
      throw new InstructionFailure('InvalidInstructionData');
    try {
      if (b58decode(w.destination).length !== 32) throw new Error();
    } catch {
      ctx.logs.push('Program log: the destination is not a Solana address');
      throw new InstructionFailure('InvalidArgument');
    }
    if (w.amount === 0n || w.amount >= 1n << 64n) throw new InstructionFailure('InvalidArgument');
    const [expectedRequest, bump] = pda.withdrawalRequest(user, w.nonce);
    expectKey(ctx, request, expectedRequest, 'withdrawal request');
    const [expectedConfig] = pda.chainConfig(w.destinationChain);
    expectKey(ctx, config, expectedConfig, 'chain config');
    const cfg = ctx.view.get(config);
    if (!cfg || cfg.owner !== BRIDGE_PROGRAM || cfg.data[0] !== CHAIN_CONFIG_KIND) {
      ctx.logs.push(`Program log: chain ${w.destinationChain} is not configured`);
      throw new InstructionFailure('UninitializedAccount');
    }
    expectKey(ctx, map, pda.unifiedMintMap(w.destinationChain, w.hash)[0], 'unified mint map');
    const mapAccount = ctx.view.get(map);
    if (!mapAccount || mapAccount.owner !== MINTER_PROGRAM || mapAccount.data[0] !== UNIFIED_MAP_KIND)
      throw new InstructionFailure('UninitializedAccount');
    expectKey(ctx, mint, unifiedMapMint(mapAccount.data), 'mint of the unified mint map', 'InvalidArgument');
    expectKey(ctx, userToken, associatedTokenAddress(user, mint), 'user token account', 'InvalidArgument');
    expectKey(ctx, escrow, associatedTokenAddress(request, mint), 'escrow token account', 'InvalidArgument');
    const source = tokenAccount(ctx, userToken);
    const target = tokenAccount(ctx, escrow);
    if (!source || !target) throw new InstructionFailure('UninitializedAccount');
    const balance = tokenAmount(source.data);
    if (balance < w.amount) {
      ctx.logs.push(`Program log: insufficient token balance ${balance}, need ${w.amount}`);
      throw new InstructionFailure('InsufficientFunds');
    }
    createAccount(ctx, payer, request, WITHDRAWAL_REQUEST_SIZE, BRIDGE_PROGRAM);
    setU64(source.data, 64, balance - w.amount);
    ctx.view.set(userToken, source);
    setU64(target.data, 64, tokenAmount(target.data) + w.amount);
    ctx.view.set(escrow, target);
    const sequence = chainConfigSequence(cfg.data);
    setU64(cfg.data, 96, sequence + 1n);
    ctx.view.set(config, cfg);
    const fee = (w.amount * BigInt(chainConfigWithdrawalFee(cfg.data))) / 10000n;
    writeData(
      ctx,
      request,
      withdrawalRequestData({
        bump,
        user,
        nonce: w.nonce,
        sourceChain: w.sourceChain,
        destinationChain: w.destinationChain,
        mint,
        originHash: w.hash,
        epoch: ctx.epoch,
        slot: ctx.slot,
        sequence,
        escrow,
        payer,
        originText,
        destination: w.destination,
        amount: w.amount,
        fee,
      }),
    );
    Object.assign(ctx.decoded, { sequence: sequence.toString(), fee: fee.toString() });
    return;
  }
  ctx.decoded = { program: 'bridge', name: `instruction ${tag}` };
  throw new InstructionFailure('InvalidInstructionData');
}

//! Mints `amount` of `mint` to the owner's associated token account, creating it (paid by the mint's
//! supply side: no lamports move) when missing. Works on a view; returns {account, pre, post}.
export function mintTo(view, mint, owner, amount) {
  const m = view.get(mint);
  const ata = associatedTokenAddress(owner, mint);
  let a = view.get(ata);
  let pre = 0n;
  if (a && a.owner === TOKEN_PROGRAM && a.data.length === TOKEN_ACCOUNT_SIZE) pre = tokenAmount(a.data);
  else
    a = {
      lamports: rentExempt(TOKEN_ACCOUNT_SIZE),
      data: tokenAccountData(mint, owner),
      owner: TOKEN_PROGRAM,
      executable: false,
    };
  setU64(a.data, 64, pre + amount);
  setU64(m.data, 36, mintSupply(m.data) + amount);
  view.set(ata, a);
  view.set(mint, m);
  return { account: ata, pre, post: pre + amount };
}

//! Burns `amount` from a token account (the escrow of a completed withdrawal).
export function burnFrom(view, mint, account, amount) {
  const m = view.get(mint);
  const a = view.get(account);
  const have = tokenAmount(a.data);
  const burnt = amount > have ? have : amount;
  setU64(a.data, 64, have - burnt);
  setU64(m.data, 36, mintSupply(m.data) - burnt);
  view.set(account, a);
  view.set(mint, m);
  return burnt;
}
