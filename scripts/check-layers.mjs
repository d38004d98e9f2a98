// The program of scripts/check-layers (see there for what it holds); run by it on the Node that
// scripts/node-env chooses. Usage: node scripts/check-layers.mjs <root>
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const root = process.argv[2];
// The file that draws the graph, relative to the root.
const graphFile = 'docs/design/layers.md';
const arrowGlyph = '─>';
const failures = [];
const fail = (message) => failures.push(`check-layers: ${message}`);

// ---------------------------------------------------------------------------------------------
// The files of the tree.

function treeFiles() {
  let top = '';
  try {
    top = execFileSync('git', ['-C', root, 'rev-parse', '--show-toplevel'], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'ignore'],
    }).trim();
  } catch {
    // Not in a git work tree.
  }
  if (top && fs.realpathSync(top) === root) {
    const out = execFileSync('git', ['-C', root, 'ls-files', '-z', '-co', '--exclude-standard'], {
      encoding: 'utf8',
      maxBuffer: 64 << 20,
    });
    return out
      .split('\0')
      .filter((f) => f && fs.statSync(path.join(root, f), { throwIfNoEntry: false })?.isFile())
      .sort();
  }
  // Without git: every file but those of the build folders and the npm packages (as .gitignore).
  const files = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(path.join(root, dir), { withFileTypes: true })) {
      const rel = dir ? `${dir}/${entry.name}` : entry.name;
      if (entry.isDirectory()) {
        if (entry.name === 'node_modules' || entry.name === '.git' || (!dir && entry.name.startsWith('build')))
          continue;
        walk(rel);
      } else if (entry.isFile()) files.push(rel);
    }
  };
  walk('');
  return files.sort();
}

const sourcePattern = /\.(c|cc|cpp|cxx|c\+\+|C|h|hh|hpp|hxx|h\+\+|H|ipp|tpp|tcc|inl|inc|ixx|cppm)$/;
const dirOf = (p) => (p.includes('/') ? p.slice(0, p.lastIndexOf('/')) : '.');
const baseStem = (p) => path.posix.basename(p).replace(/\.[^.]*$/, '');
const underTestTree = (p) => /^(tests|fuzz|bench)\//.test(p);
// A translation unit; a library's glob compiles every *.cpp of its folder but the *_test.cpp.
const isUnit = (p) => /\.(c|cc|cpp|cxx|c\+\+|C)$/.test(p);
const isHelper = (p) => (!isUnit(p) && /(testing|test_vectors)$/.test(baseStem(p))) || /(^|\/)testing\//.test(p);
const isTest = (p) => isUnit(p) && /_test$/.test(baseStem(p));
// production, test (a *_test translation unit of a library folder), helper (a test helper: a
// *testing or *test_vectors header, or any file of a testing/ folder), test-tree (tests/, fuzz/,
// bench/)
function classOf(p) {
  if (isHelper(p)) return 'helper';
  if (underTestTree(p)) return 'test-tree';
  if (isTest(p)) return 'test';
  return 'production';
}
const isTestCode = (p) => classOf(p) !== 'production';

function normalize(p) {
  const out = [];
  for (const part of p.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..' && out.length > 0 && out[out.length - 1] !== '..') out.pop();
    else out.push(part);
  }
  return out.join('/');
}

// ---------------------------------------------------------------------------------------------
// The directives of a C or C++ file, as the preprocessor sees them: lines spliced by a backslash
// joined, comments replaced by a blank (a directive goes on after a comment that spans lines),
// string, character and raw string literals skipped whole, `%:` read as `#`.

function logicalLines(text) {
  const lines = [];
  let line = 1;
  let start = 1;
  let current = '';
  let i = 0;
  const n = text.length;
  // The length of a backslash-newline splice at j, 0 if there is none.
  const spliceAt = (j) => /^\\[ \t]*\r?\n/.exec(text.slice(j, j + 80))?.[0].length ?? 0;
  // Skips a backslash-newline splice at i; returns whether it did.
  const splice = () => {
    const length = spliceAt(i);
    if (length === 0) return false;
    i += length;
    line++;
    return true;
  };
  const peek = (k = 0) => {
    // The character k places ahead, splices skipped.
    let j = i;
    let left = k;
    for (;;) {
      const length = spliceAt(j);
      if (length > 0) {
        j += length;
        continue;
      }
      if (left === 0) return text[j];
      j++;
      left--;
    }
  };
  const advance = () => {
    // Consumes one character (after any splices) and returns it.
    while (splice());
    const c = text[i++];
    if (c === '\n') line++;
    return c;
  };
  while (i < n) {
    while (splice());
    if (i >= n) break;
    const c = text[i];
    if (c === '\n') {
      lines.push({ line: start, text: current });
      current = '';
      i++;
      line++;
      start = line;
      continue;
    }
    if (c === '/' && peek(1) === '*') {
      advance();
      advance();
      while (i < n && !(peek() === '*' && peek(1) === '/')) advance();
      if (i < n) {
        advance();
        advance();
      }
      current += ' ';
      continue;
    }
    if (c === '/' && peek(1) === '/') {
      while (i < n && peek() !== '\n') advance();
      current += ' ';
      continue;
    }
    if (/[A-Za-z_]/.test(c)) {
      let word = '';
      while (i < n && /[A-Za-z0-9_]/.test(peek() ?? '')) word += advance();
      current += word;
      if (/^(R|u8R|uR|UR|LR)$/.test(word) && peek() === '"') {
        // A raw string: R"delim( … )delim"
        advance();
        let delim = '';
        while (i < n && text[i] !== '(' && delim.length < 17) delim += text[i++];
        const close = `)${delim}"`;
        const end = text.indexOf(close, i);
        const stop = end < 0 ? n : end + close.length;
        for (; i < stop; i++) if (text[i] === '\n') line++;
        current += '""';
      } else if (/^(u8|u|U|L)$/.test(word) && (peek() === '"' || peek() === "'")) {
        current += quoted(advance());
      }
      continue;
    }
    if (/[0-9]/.test(c) || (c === '.' && /[0-9]/.test(peek(1) ?? ''))) {
      // A pp-number, digit separators included.
      current += advance();
      while (i < n) {
        const d = peek();
        if (d === undefined) break;
        if (/[eEpP]/.test(d) && /[+-]/.test(peek(1) ?? '')) {
          current += advance() + advance();
        } else if (d === "'" && /[0-9A-Za-z_]/.test(peek(1) ?? '')) {
          current += advance() + advance();
        } else if (/[0-9A-Za-z_.]/.test(d)) {
          current += advance();
        } else break;
      }
      continue;
    }
    if (c === '"' || c === "'") {
      current += quoted(advance());
      continue;
    }
    current += advance();
  }
  if (current !== '' || lines.length === 0) lines.push({ line: start, text: current });
  return lines;

  // A string or character literal whose opening quote was read; returns it whole. An include's
  // "…" header name is read this way too.
  function quoted(q) {
    let s = q;
    while (i < n) {
      const d = peek();
      if (d === '\n' || d === undefined) break;
      s += advance();
      if (d === '\\') {
        if (i < n && peek() !== '\n') s += advance();
      } else if (d === q) break;
    }
    return s;
  }
}

// The includes of a file: { line, form: 'quote' | 'angle' | 'macro', path, text, macro }, where macro is what a
// `#define` of the same file gives the name, when it gives a header name.
// Includes in the first branch of an `#if 0` are left out.
function readIncludes(text) {
  const includes = [];
  const defines = new Map();
  const stack = []; // each: 'dead-zero' (the `#if 0` branch), 'dead' (inside one), 'live'
  const dead = () => stack.some((s) => s !== 'live');
  for (const { line, text: t } of logicalLines(text)) {
    const m = /^[ \t\f\v]*(?:#|%:)[ \t\f\v]*([A-Za-z_]+)(.*)$/s.exec(t);
    if (!m) continue;
    const directive = m[1];
    const rest = m[2].trim();
    if (directive === 'if' || directive === 'ifdef' || directive === 'ifndef') {
      if (dead()) stack.push('dead');
      else stack.push(directive === 'if' && /^\(?\s*(0|false)\s*\)?$/.test(rest) ? 'dead-zero' : 'live');
      continue;
    }
    if (/^(elif|elifdef|elifndef|else)$/.test(directive)) {
      if (stack.length > 0 && stack[stack.length - 1] === 'dead-zero') stack[stack.length - 1] = 'live';
      continue;
    }
    if (directive === 'endif') {
      stack.pop();
      continue;
    }
    if (dead()) continue;
    if (directive === 'define') {
      const d = /^([A-Za-z_][A-Za-z0-9_]*)(?:\s+(.*))?$/s.exec(rest);
      if (d) defines.set(d[1], (d[2] ?? '').trim());
      continue;
    }
    if (!/^(include|include_next|import)$/.test(directive)) continue;
    const q = /^"([^"]*)"/.exec(rest);
    const a = /^<([^>]*)>/.exec(rest);
    if (q) includes.push({ line, form: 'quote', path: q[1], text: `"${q[1]}"` });
    else if (a) includes.push({ line, form: 'angle', path: a[1], text: `<${a[1]}>` });
    else {
      const operand = rest.replace(/\s+/g, ' ');
      const value = defines.get(operand) ?? '';
      const vq = /^"([^"]*)"$/.exec(value);
      const va = /^<([^>]*)>$/.exec(value);
      includes.push({
        line,
        form: 'macro',
        path: operand,
        text: operand,
        macro: vq
          ? { form: 'quote', path: vq[1], text: value }
          : va
            ? { form: 'angle', path: va[1], text: value }
            : null,
      });
    }
  }
  return includes;
}

// ---------------------------------------------------------------------------------------------
// The graph of docs/design/layers.md.

// A name of the graph: `a/b` is that folder alone, `a/*` every folder under a.
const nameMatches = (name, f) => (name.endsWith('/*') ? f.startsWith(name.slice(0, -1)) : f === name);

function readGraph(readme) {
  const lines = readme.split('\n');
  const graph = { arrows: [], named: new Map(), pure: [], ioHeaders: [], ioLibraries: [], lines: 0 };
  let inside = false;
  lines.forEach((raw, index) => {
    const lineNo = index + 1;
    if (raw.includes('<!-- check-layers: end -->')) inside = false;
    if (inside) {
      graph.lines++;
      readStatement(graph, lineNo, raw);
    }
    if (raw.includes('<!-- check-layers: begin -->')) inside = true;
  });
  return graph;
}

function readStatement(graph, lineNo, raw) {
  const text = raw.replace(/\([^)]*\)/g, '').trim();
  if (text === '') return;
  const label = /^(pure|I\/O headers|I\/O libraries):(.*)$/.exec(text);
  if (label) {
    const items = label[2]
      .split(',')
      .map((s) => s.trim())
      .filter((s) => s !== '');
    if (label[1] === 'pure') {
      for (const name of items) {
        if (!checkName(lineNo, name, name)) return;
        graph.pure.push(name);
        if (!graph.named.has(name)) graph.named.set(name, lineNo);
      }
    } else if (label[1] === 'I/O headers') {
      for (const item of items) {
        if (!/^<[^<>\s]+>$/.test(item)) {
          fail(`${graphFile}:${lineNo}: cannot read "${item}" (I/O headers are written <name> or <prefix*>)`);
          return;
        }
        graph.ioHeaders.push(item.slice(1, -1));
      }
    } else {
      graph.ioLibraries.push(...items);
    }
    return;
  }
  if (/^[^─>-]*:/.test(text)) {
    fail(
      `${graphFile}:${lineNo}: cannot read "${text}" (a statement is arrows, "pure:", "I/O headers:" or "I/O libraries:")`,
    );
    return;
  }
  const segments = text.split(/─>|->/);
  if (segments.length < 2) {
    fail(`${graphFile}:${lineNo}: no arrow in "${text}"`);
    return;
  }
  const members = [];
  for (const segment of segments) {
    const names = segment.split(',').map((s) => s.trim());
    for (const name of names) if (!checkName(lineNo, name, segment.trim())) return;
    members.push(names);
  }
  for (let k = 0; k + 1 < members.length; k++)
    for (const a of members[k])
      for (const b of members[k + 1]) {
        graph.arrows.push({ from: a, to: b, line: lineNo, taken: false });
        for (const name of [a, b]) if (!graph.named.has(name)) graph.named.set(name, lineNo);
      }
}

function checkName(lineNo, name, shown) {
  if (name === '' || /[\s*]/.test(name.replace(/\/\*$/, ''))) {
    fail(`${graphFile}:${lineNo}: cannot read "${shown}" (names are folders, separated by commas)`);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The CMake targets of the tree's CMakeLists.txt files.

// The commands of a CMake file: { name, line, args: [{ value, line }] }.
function cmakeCommands(text) {
  const commands = [];
  let i = 0;
  let line = 1;
  const n = text.length;
  const skipComment = () => {
    // At '#': a bracket comment #[[…]] or #[=[…]=], or one to the end of the line.
    const b = /^#\[(=*)\[/.exec(text.slice(i, i + 40));
    if (b) {
      const close = `]${b[1]}]`;
      const end = text.indexOf(close, i);
      const stop = end < 0 ? n : end + close.length;
      for (; i < stop; i++) if (text[i] === '\n') line++;
    } else while (i < n && text[i] !== '\n') i++;
  };
  while (i < n) {
    const c = text[i];
    if (c === '\n') {
      line++;
      i++;
    } else if (c === '#') skipComment();
    else if (/[A-Za-z_]/.test(c)) {
      const m = /^[A-Za-z_][A-Za-z0-9_]*/.exec(text.slice(i, i + 200));
      const name = m[0].toLowerCase();
      const at = line;
      i += m[0].length;
      while (i < n && /[ \t]/.test(text[i])) i++;
      if (text[i] !== '(') continue;
      i++;
      const args = [];
      let depth = 1;
      while (i < n && depth > 0) {
        const d = text[i];
        if (d === '\n') {
          line++;
          i++;
        } else if (/[ \t\r]/.test(d)) i++;
        else if (d === '#') skipComment();
        else if (d === ')') {
          depth--;
          i++;
        } else if (d === '(') {
          depth++;
          i++;
        } else if (d === '"') {
          const argLine = line;
          let value = '';
          i++;
          while (i < n && text[i] !== '"') {
            if (text[i] === '\\') value += text[i++];
            if (text[i] === '\n') line++;
            value += text[i++];
          }
          i++;
          args.push({ value, line: argLine });
        } else {
          const argLine = line;
          let value = '';
          while (i < n && !/[\s()#"]/.test(text[i])) value += text[i++];
          args.push({ value, line: argLine });
        }
      }
      commands.push({ name, line: at, args });
    } else i++;
  }
  return commands;
}

const linkKeywords = new Set([
  'PRIVATE',
  'PUBLIC',
  'INTERFACE',
  'LINK_PRIVATE',
  'LINK_PUBLIC',
  'LINK_INTERFACE_LIBRARIES',
  'debug',
  'optimized',
  'general',
]);
const libraryKeywords = new Set(['STATIC', 'SHARED', 'MODULE', 'INTERFACE', 'OBJECT', 'EXCLUDE_FROM_ALL', 'GLOBAL']);
const executableKeywords = new Set(['WIN32', 'MACOSX_BUNDLE', 'EXCLUDE_FROM_ALL']);
const includeKeywords = new Set(['SYSTEM', 'BEFORE', 'AFTER', 'PRIVATE', 'PUBLIC', 'INTERFACE']);
// The one include folder of the tree's headers: the root.
const rootFolders = new Set(['${PROJECT_SOURCE_DIR}', '${CMAKE_SOURCE_DIR}', '${velkor_SOURCE_DIR}']);

// Reads every CMakeLists.txt: targets by name, { name, file, line, folder, test, links: [{ name,
// line }] }; a target's folder is that of its first source when it lists sources, else that of
// its CMakeLists.txt.
function readTargets(files) {
  const targets = new Map();
  const aliases = new Map();
  const pendingLinks = [];
  const includeFolders = [];
  for (const file of files.filter((f) => path.posix.basename(f) === 'CMakeLists.txt')) {
    const dir = dirOf(file);
    const test = isTestCode(file);
    for (const command of cmakeCommands(fs.readFileSync(path.join(root, file), 'utf8'))) {
      const args = command.args;
      if (args.length === 0) continue;
      const name = args[0].value;
      const define = (sources) => {
        if (name.includes('$')) return;
        const first = sources.find((s) => !s.includes('$'));
        const folder = first ? dirOf(normalize(`${dir}/${first}`)) : dir;
        targets.set(name, { name, file, line: command.line, folder, test, links: [] });
      };
      if (command.name === 'add_velkor_library') {
        let section = '';
        const sources = [];
        const links = [];
        for (const arg of args.slice(1)) {
          if (/^(SOURCES|DEPS|TEST_DEPS)$/.test(arg.value)) section = arg.value;
          else if (section === 'SOURCES') sources.push(arg.value);
          else if (section === 'DEPS') links.push({ name: arg.value, line: arg.line, file });
        }
        define(sources);
        targets.get(name)?.links.push(...links);
      } else if (command.name === 'add_library' || command.name === 'add_executable') {
        if (args.some((a) => a.value === 'IMPORTED')) continue;
        const alias = args.findIndex((a) => a.value === 'ALIAS');
        if (alias >= 0) {
          if (args[alias + 1]) aliases.set(name, args[alias + 1].value);
          continue;
        }
        const keywords = command.name === 'add_library' ? libraryKeywords : executableKeywords;
        define(args
          .slice(1)
          .map((a) => a.value)
          .filter((v) => !keywords.has(v)));
      } else if (command.name === 'target_include_directories' || command.name === 'include_directories') {
        const owner = command.name === 'include_directories' ? 'include_directories' : name;
        const given = command.name === 'include_directories' ? args : args.slice(1);
        for (const arg of given)
          if (!includeKeywords.has(arg.value) && !test)
            includeFolders.push({ target: owner, folder: arg.value, line: arg.line, file });
      } else if (command.name === 'target_link_libraries') {
        for (const arg of args.slice(1))
          if (!linkKeywords.has(arg.value)) pendingLinks.push({ target: name, name: arg.value, line: arg.line, file });
      }
    }
  }
  for (const link of pendingLinks) targets.get(link.target)?.links.push(link);
  const resolve = (n) => {
    for (let k = 0; k < 8 && aliases.has(n); k++) n = aliases.get(n);
    return n;
  };
  return { targets, resolve, includeFolders };
}

// ---------------------------------------------------------------------------------------------
// The check.

const graphPath = path.join(root, graphFile);
if (!fs.existsSync(graphPath)) {
  console.error(`check-layers: ${root}/${graphFile}: no such file`);
  process.exit(1);
}
const graph = readGraph(fs.readFileSync(graphPath, 'utf8'));
if (graph.lines === 0)
  fail(`${graphFile}: no graph between "<!-- check-layers: begin -->" and "<!-- check-layers: end -->"`);

const files = treeFiles();
const fileSet = new Set(files);
const topFolders = new Set(files.filter((f) => f.includes('/')).map((f) => f.slice(0, f.indexOf('/'))));
// The includes of every C and C++ file, and of every file of the tree that one of them includes,
// whatever its name.
const includesOf = new Map();
const sources = files.filter((f) => sourcePattern.test(f));
const queued = new Set(sources);
for (let k = 0; k < sources.length; k++) {
  const file = sources[k];
  const includes = readIncludes(fs.readFileSync(path.join(root, file), 'utf8'));
  for (const include of includes) {
    include.resolved = include.form === 'macro' ? { own: false } : resolveInclude(file, include);
    if (include.form === 'macro' && include.macro) include.macroResolved = resolveInclude(file, include.macro);
    const r = include.resolved;
    if (r.own && r.exists && !queued.has(r.target)) {
      queued.add(r.target);
      sources.push(r.target);
    }
  }
  includesOf.set(file, includes);
}
sources.sort();
const production = sources.filter((f) => classOf(f) === 'production');
const folders = new Set(production.map(dirOf));

// The exceptions: `<file> "<included path>"` (or `<…>`), `<file> NAME` (a macro include),
// `<CMakeLists.txt> <target> <link>`.
const exceptions = new Map();
const exceptionsFile = path.join(root, 'scripts/layer-exceptions');
if (fs.existsSync(exceptionsFile)) {
  fs.readFileSync(exceptionsFile, 'utf8')
    .split('\n')
    .forEach((raw, index) => {
      const fields = raw.replace(/#.*/, '').trim().split(/\s+/).filter(Boolean);
      if (fields.length === 0) return;
      if (fields.length !== 2 && fields.length !== 3) {
        fail(
          `scripts/layer-exceptions:${index + 1}: expected <file> "<included path>", <file> <MACRO> or <CMakeLists.txt> <target> <link>`,
        );
        return;
      }
      const shown = fields.join(' ');
      if (fields.length === 2) fields[1] = fields[1].replace(/^"(.*)"$/, '$1').replace(/^<(.*)>$/, '$1');
      exceptions.set(fields.join('\0'), { line: index + 1, shown, used: false, broken: false });
    });
}
// A finding on `key`: fails the check unless an exception lists it (that exception is then known).
function finding(key, message) {
  const entry = exceptions.get(key);
  if (entry) entry.broken = true;
  else fail(message);
}
// An include or link held to the graph, a finding or not: an exception that lists it and that no
// finding breaks is one the graph now allows.
const occurs = (key) => {
  const entry = exceptions.get(key);
  if (entry) entry.used = true;
};

// Where an include leads: { own: true, target, exists } for a file of the tree, { own: false }
// for a header from elsewhere.
function resolveInclude(file, include) {
  const { form, path: p } = include;
  const relative = /^\.\.?\//.test(p);
  if (form === 'quote') {
    const beside = normalize(`${dirOf(file)}/${p}`);
    if (fileSet.has(beside)) return { own: true, target: beside, exists: true };
    if (relative) return { own: true, target: beside, exists: false };
  }
  const fromRoot = normalize(p);
  if (fileSet.has(fromRoot)) return { own: true, target: fromRoot, exists: true };
  if (fromRoot.includes('/') && topFolders.has(fromRoot.slice(0, fromRoot.indexOf('/'))))
    return { own: true, target: fromRoot, exists: false };
  return { own: false };
}

const reachCache = new Map();
const edges = new Map();
for (const arrow of graph.arrows)
  for (const f of folders)
    if (nameMatches(arrow.from, f))
      for (const g of folders)
        if (g !== f && nameMatches(arrow.to, g)) {
          if (!edges.has(f)) edges.set(f, new Set());
          edges.get(f).add(g);
        }
// The folders a folder reaches along the arrows.
function reach(start) {
  if (reachCache.has(start)) return reachCache.get(start);
  const seen = new Set();
  const stack = [start];
  while (stack.length > 0)
    for (const g of edges.get(stack.pop()) ?? [])
      if (!seen.has(g)) {
        seen.add(g);
        stack.push(g);
      }
  reachCache.set(start, seen);
  return seen;
}
const allowed = (a, b) => a === b || reach(a).has(b);
const missing = (a, b) =>
  `needs the arrow ${a} ${arrowGlyph} ${b}, which ${graphFile}'s graph neither draws nor reaches`;

for (const [name, lineNo] of graph.named)
  if (![...folders].some((f) => nameMatches(name, f))) fail(`${graphFile}:${lineNo}: "${name}" names no folder`);

const shownInclude = (include) =>
  include.form !== 'macro' && include.resolved.own && include.resolved.target !== include.path
    ? `#include ${include.text} (${include.resolved.target})`
    : `#include ${include.text}`;

let includesChecked = 0;
let crossing = 0;

// Production sources: the graph, no test code, no macro include.
for (const file of production) {
  const from = dirOf(file);
  for (const include of includesOf.get(file)) {
    includesChecked++;
    const key = `${file}\0${include.path}`;
    const where = `${file}:${include.line}`;
    if (include.form === 'macro') {
      const m = include.macroResolved;
      let detail = '';
      if (m?.own) {
        const to = dirOf(m.target);
        detail = allowed(from, to)
          ? ` (it names ${include.macro.text})`
          : ` (it names ${include.macro.text}, which ${missing(from, to)})`;
      }
      finding(
        key,
        `${where}: #include ${include.text} is a macro include, which production code may not use; name the header${detail}`,
      );
      continue;
    }
    const r = include.resolved;
    if (!r.own) continue;
    occurs(key);
    if (isTestCode(r.target)) {
      finding(key, `${where}: ${shownInclude(include)} is test code, which production code may not include`);
      continue;
    }
    const to = dirOf(r.target);
    if (to === from) continue;
    crossing++;
    for (const arrow of graph.arrows)
      if (!arrow.taken && nameMatches(arrow.from, from) && nameMatches(arrow.to, to)) arrow.taken = true;
    if (!allowed(from, to)) finding(key, `${where}: ${shownInclude(include)} ${missing(from, to)}`);
  }
}

// Test helpers: each include of a production header is held to the graph of every folder whose
// tests include the helper, directly or through other helpers.
const helperUsers = new Map();
for (const file of sources.filter((f) => classOf(f) === 'test')) {
  const folder = dirOf(file);
  const stack = [file];
  const seen = new Set(stack);
  while (stack.length > 0)
    for (const include of includesOf.get(stack.pop()) ?? []) {
      const r = include.resolved;
      if (!r.own || !r.exists || classOf(r.target) !== 'helper' || seen.has(r.target)) continue;
      seen.add(r.target);
      stack.push(r.target);
      if (!helperUsers.has(r.target)) helperUsers.set(r.target, new Set());
      helperUsers.get(r.target).add(folder);
    }
}
const helpers = sources.filter((f) => classOf(f) === 'helper');
let helperIncludes = 0;
for (const file of helpers) {
  for (const include of includesOf.get(file)) {
    const r = include.resolved;
    if (!r.own || isTestCode(r.target)) continue;
    helperIncludes++;
    const key = `${file}\0${include.path}`;
    occurs(key);
    const to = dirOf(r.target);
    for (const user of [...(helperUsers.get(file) ?? [])].sort())
      if (!allowed(user, to))
        finding(
          key,
          `${file}:${include.line}: ${shownInclude(include)} needs the arrow ${user} ${arrowGlyph} ${to} for the tests of ${user} that include this helper, which ${graphFile}'s graph neither draws nor reaches`,
        );
  }
}

// Breadth first from start, for the shortest way to a step that ends it: steps(node) are a node's
// steps, ends(step) whether a step ends the way, next(step) the node it leads to (or undefined).
// Returns null, or { at, step, through }: the node of the ending step, that step, and the
// "through …, " that names the nodes between start and at.
function shortestWay(start, steps, ends, next) {
  const via = new Map([[start, null]]);
  const queue = [start];
  while (queue.length > 0) {
    const at = queue.shift();
    for (const step of steps(at)) {
      if (ends(step)) {
        const chain = [];
        for (let node = via.get(at); node !== null; node = via.get(node)) chain.unshift(node);
        return { at, step, through: chain.length > 1 ? `through ${chain.slice(1).join(', ')}, ` : '' };
      }
      const node = next(step);
      if (node !== undefined && !via.has(node)) {
        via.set(node, at);
        queue.push(node);
      }
    }
  }
  return null;
}

// The pure folders: no I/O header, directly or through the tree's headers.
const pureFolders = [...folders].filter((f) => graph.pure.some((p) => nameMatches(p, f))).sort();
const isPure = (f) => pureFolders.includes(f);
const ioHeader = (p) => graph.ioHeaders.some((h) => (h.endsWith('*') ? p.startsWith(h.slice(0, -1)) : p === h));
for (const file of production.filter((f) => isPure(dirOf(f)))) {
  const folder = dirOf(file);
  for (const include of includesOf.get(file)) {
    const key = `${file}\0${include.path}`;
    const where = `${file}:${include.line}`;
    if (!include.resolved.own) {
      if (include.form !== 'macro' && ioHeader(include.path)) {
        finding(
          key,
          `${where}: #include ${include.text} is an I/O header, which the pure folder ${folder} may not include`,
        );
      }
      continue;
    }
    // A header of the same folder answers for itself.
    if (!include.resolved.exists || dirOf(include.resolved.target) === folder) continue;
    const found = shortestWay(
      include.resolved.target,
      (f) => includesOf.get(f) ?? [],
      (inner) => !inner.resolved.own && inner.form !== 'macro' && ioHeader(inner.path),
      (inner) => (inner.resolved.exists ? inner.resolved.target : undefined),
    );
    if (!found) continue;
    finding(
      key,
      `${where}: ${shownInclude(include)} reaches the I/O header ${found.step.text} (${found.through}${found.at}:${found.step.line}), which the pure folder ${folder} may not include`,
    );
  }
}

// CMake: each production target's links to the project's targets are held to the graph, a pure
// folder's targets link no I/O library, directly or through the project's targets.
const { targets, resolve, includeFolders } = readTargets(files);
// An include folder but the root would let `#include "x.hpp"` name another folder's header unseen.
for (const given of includeFolders) {
  if (rootFolders.has(given.folder.replace(/\/+$/, ''))) continue;
  finding(
    `${given.file}\0${given.target}\0${given.folder}`,
    `${given.file}:${given.line}: ${given.target} adds the include folder ${given.folder}; the tree's headers are included from the root alone`,
  );
}
let linksChecked = 0;
let ownLinks = 0;
const productionTargets = [...targets.values()].filter((t) => !t.test).sort((a, b) => (a.name < b.name ? -1 : 1));
for (const target of productionTargets) {
  for (const link of target.links) {
    linksChecked++;
    const key = `${link.file}\0${target.name}\0${link.name}`;
    const where = `${link.file}:${link.line}: ${target.name} links ${link.name}`;
    if (link.name.includes('$')) {
      finding(key, `${where}, which the check cannot read; name the target`);
      continue;
    }
    const to = targets.get(resolve(link.name));
    if (!to) continue;
    ownLinks++;
    occurs(key);
    if (to.test) finding(key, `${where}, a test target, which production targets may not link`);
    else if (!allowed(target.folder, to.folder)) finding(key, `${where}, which ${missing(target.folder, to.folder)}`);
  }
}
// The name of the project's production target a link names, if it names one.
const ownTarget = (name) => {
  const t = targets.get(resolve(name));
  return t && !t.test ? t.name : undefined;
};
for (const target of productionTargets.filter((t) => isPure(t.folder))) {
  for (const link of target.links) {
    const key = `${link.file}\0${target.name}\0${link.name}`;
    if (graph.ioLibraries.includes(link.name)) {
      finding(
        key,
        `${link.file}:${link.line}: ${target.name} links ${link.name}, an I/O library, which the pure folder ${target.folder} may not link`,
      );
      continue;
    }
    const first = ownTarget(link.name);
    if (first === undefined) continue;
    const found = shortestWay(
      first,
      (name) => targets.get(name).links,
      (inner) => graph.ioLibraries.includes(inner.name),
      (inner) => ownTarget(inner.name),
    );
    if (!found) continue;
    finding(
      key,
      `${link.file}:${link.line}: ${target.name} links ${link.name}, which reaches the I/O library ${found.step.name} (${found.through}${found.at} at ${found.step.file}:${found.step.line}), which the pure folder ${target.folder} may not link`,
    );
  }
}

for (const arrow of graph.arrows)
  if (!arrow.taken)
    fail(`${graphFile}:${arrow.line}: no include takes the arrow ${arrow.from} ${arrowGlyph} ${arrow.to}; remove it`);
for (const [, entry] of exceptions) {
  if (entry.broken) continue;
  const why = entry.used ? 'the graph now allows it' : 'it no longer occurs';
  fail(`scripts/layer-exceptions:${entry.line}: ${entry.shown}: ${why}; remove it`);
}

if (failures.length > 0) {
  for (const message of failures) console.error(message);
  process.exit(1);
}
const known = [...exceptions.values()].filter((e) => e.broken).length;
console.log(
  `check-layers: ${graphFile}'s ${graph.arrows.length} arrows hold ${includesChecked} includes of ${production.length} production files (${crossing} between folders), ` +
    `${helperIncludes} includes of ${helpers.length} test helpers, ${linksChecked} links of ${productionTargets.length} CMake targets (${ownLinks} to the project's own) and ${pureFolders.length} pure folders (${known} known exceptions)`,
);
