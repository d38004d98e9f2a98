// The program of scripts/check-layers (see there for what it holds); run by it on the Node that
// scripts/node-env chooses. Usage: node scripts/check-layers.mjs <root> <jobs> <cmake options>...
// (one argument a build: its CMake options, as one text that the shell splits)
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const [root, jobsText, ...buildOptions] = process.argv.slice(2);
const jobs = Math.max(1, Number(jobsText) || 1);
const here = path.dirname(fileURLToPath(import.meta.url));
// The file that draws the graph, relative to the root.
const graphFile = 'docs/design/layers.md';
const arrowGlyph = '─>';
const failures = [];
const fail = (message) => failures.push(`check-layers: ${message}`);

const dirOf = (p) => (p.includes('/') ? p.slice(0, p.lastIndexOf('/')) : '.');
const baseStem = (p) => path.posix.basename(p).replace(/\.[^.]*$/, '');
const underTestTree = (p) => /^(tests|fuzz|bench)\//.test(p);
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

// Paths: every file is named by its real path (symlinks resolved) relative to the root; a file
// generated into the build folder counts as a file of the folder it was generated for.
const realRoot = fs.realpathSync(root);
const real = (p) => {
  try {
    return fs.realpathSync(p);
  } catch {
    return path.resolve(p);
  }
};
const under = (p, dir) => p === dir || p.startsWith(`${dir}/`);
// The builds the check reads, each configured in a folder of its own: build-layers/ for the
// first, build-layers-2/, … for the others.
const builds = (buildOptions.length > 0 ? buildOptions : ['']).map((options, k) => ({
  options,
  dir: path.join(root, k === 0 ? 'build-layers' : `build-layers-${k + 1}`),
}));
const buildPrefixes = () => builds.map((b) => `${path.relative(realRoot, b.realDir)}/`);
// The name of a file of the tree relative to the root, or undefined for one from elsewhere.
const ownName = (absolute) =>
  under(absolute, realRoot) && absolute !== realRoot ? path.relative(realRoot, absolute) : undefined;
// The folder a file of the tree belongs to.
const sourceName = (name) => {
  const prefix = buildPrefixes().find((p) => name.startsWith(p));
  return prefix === undefined ? name : name.slice(prefix.length);
};
const folderOf = (name) => dirOf(sourceName(name));

// ---------------------------------------------------------------------------------------------
// The build's facts: CMake configures the tree in a folder of the check's own for each build,
// answers the File API's codemodel query, writes every target's links
// (scripts/check-layers-targets.cmake) and traces its commands.

function configure(b) {
  const build = b.dir;
  fs.mkdirSync(path.join(build, '.cmake/api/v1/query'), { recursive: true });
  fs.writeFileSync(path.join(build, '.cmake/api/v1/query/codemodel-v2'), '');
  // A folder configured with other options starts anew: the cache would keep the old ones.
  const optionsFile = path.join(build, 'check-layers-options.txt');
  const fresh =
    !fs.existsSync(path.join(build, 'CMakeCache.txt')) ||
    !fs.existsSync(optionsFile) ||
    fs.readFileSync(optionsFile, 'utf8') !== b.options;
  const generator = fresh && spawnSync('ninja', ['--version']).status === 0 ? ['-G', 'Ninja'] : [];
  const result = spawnSync(
    'cmake',
    [
      '-S',
      root,
      '-B',
      build,
      ...generator,
      ...(fresh ? ['--fresh'] : []),
      '-DCMAKE_BUILD_TYPE=RelWithDebInfo',
      '-DCMAKE_EXPORT_COMPILE_COMMANDS=ON',
      '--trace-expand',
      '--trace-format=json-v1',
      `--trace-redirect=${path.join(build, 'check-layers-trace.json')}`,
      `-DCMAKE_PROJECT_TOP_LEVEL_INCLUDES=${path.join(here, 'check-layers-targets.cmake')}`,
      ...shellWords(b.options),
    ],
    { encoding: 'utf8', maxBuffer: 64 << 20 },
  );
  if (result.status !== 0) {
    console.error(`${result.stdout ?? ''}${result.stderr ?? ''}${result.error ?? ''}`);
    console.error(`check-layers: cmake could not configure ${root} in ${build}`);
    process.exit(1);
  }
  fs.writeFileSync(optionsFile, b.options);
  b.realDir = fs.realpathSync(build);
  const cache = fs.readFileSync(path.join(build, 'CMakeCache.txt'), 'utf8');
  b.compiler = /^CMAKE_CXX_COMPILER:[A-Z]+=(.*)$/m.exec(cache)?.[1] ?? 'c++';
}

const readJson = (file) => JSON.parse(fs.readFileSync(file, 'utf8'));

// A command's place in the CMake files is the innermost call outside a function's body: what
// add_velkor_library does shows where it was called, what an include()d file does that file.
const callEnds = (command) => command === undefined || /^(include|add_subdirectory|find_package)$/i.test(command);
// Where a codemodel backtrace points: { file, line }.
function located(graph, index) {
  if (index === undefined) return undefined;
  let node = graph.nodes[index];
  for (;;) {
    const parent = node.parent === undefined ? undefined : graph.nodes[node.parent];
    if (callEnds(parent?.command === undefined ? undefined : graph.commands[parent.command])) break;
    node = parent;
  }
  const file = ownName(real(path.resolve(root, graph.files[node.file]))) ?? graph.files[node.file];
  return { file, line: node.line };
}
const at = (where) => (where.line === undefined ? where.file : `${where.file}:${where.line}`);

// CMake's trace of the configuration, for where the CMake files made a target and its links:
// { made: name -> { file, line }, linkedAt(target, link) -> { file, line } or undefined }.
function readTrace(build) {
  const made = new Map();
  const linking = [];
  const callers = [];
  for (const line of fs.readFileSync(path.join(build, 'check-layers-trace.json'), 'utf8').split('\n')) {
    if (!line.startsWith('{')) continue;
    const entry = JSON.parse(line);
    if (entry.cmd === undefined) continue;
    const cmd = entry.cmd.toLowerCase();
    callers[entry.global_frame] = { cmd, file: entry.file, line: entry.line };
    const interesting =
      /^(add_library|add_executable|target_link_libraries|link_libraries|set_property|set_target_properties)$/.test(
        cmd,
      );
    if (!interesting) continue;
    let where = callers[entry.global_frame];
    for (let k = entry.global_frame - 1; k >= 1 && !callEnds(callers[k]?.cmd); k--) where = callers[k];
    const shown = { file: ownName(real(where.file)) ?? where.file, line: where.line };
    if (cmd === 'add_library' || cmd === 'add_executable') {
      if (!made.has(entry.args[0])) made.set(entry.args[0], shown);
    } else {
      const words = entry.args.flatMap(namesIn);
      // The targets the command sets links of, and the rest of its words.
      let named = [];
      if (cmd === 'target_link_libraries') named = words.slice(0, 1);
      else if (cmd === 'set_target_properties') named = words.slice(0, words.indexOf('PROPERTIES'));
      else if (cmd === 'set_property' && words[0] === 'TARGET')
        named = words.slice(
          1,
          words.findIndex((w) => /^(APPEND|APPEND_STRING|PROPERTY)$/.test(w)),
        );
      linking.push({ cmd, named, words: words.slice(named.length), shown });
    }
  }
  const linkedAt = (target, link) =>
    linking.find((l) => l.words.includes(link) && (l.cmd === 'link_libraries' || l.named.includes(target)))?.shown;
  return { made, linkedAt };
}

// The names a link holds: the link itself, or each word of its generator expressions but their
// operators, so that a link counts in every branch ($<$<CONFIG:Debug>:a> and
// $<$<CXX_COMPILER_ID:Clang>:a> link a); as scripts/check-layers-targets.cmake reads them.
function namesIn(text) {
  if (!text.includes('$<')) return text.split(/[;\s]+/).filter(Boolean);
  return text
    .replaceAll('::', '\0')
    .replace(/\$<[A-Za-z_]+[:>]/g, ' ')
    .split(/[$<>:,;\s]+/)
    .filter(Boolean)
    .map((w) => w.replaceAll('\0', '::'));
}

// The targets of one build: name -> { name, type, imported, files (an imported target's library
// files), sourceDir, folder, test, links: [{ name, where }], models (the codemodel's target, for
// the targets that build something), sources: [{ name, where }] }.
function readTargets(b) {
  const build = b.dir;
  const trace = readTrace(build);
  const targets = new Map();
  for (const line of fs.readFileSync(path.join(build, 'check-layers-targets.txt'), 'utf8').split('\n')) {
    const [name, type, sourceDir, files, ...links] = line.split('\t');
    if (!name) continue;
    const dir = ownName(real(sourceDir)) ?? '.';
    const imported = type.startsWith('IMPORTED_');
    targets.set(name, {
      name,
      type,
      imported,
      files: (files ?? '').split('|').filter(Boolean),
      sourceDir: dir,
      folder: dir,
      links,
    });
  }
  // A word of a generator expression (`?word`) is a link if it names a target or a library.
  for (const target of targets.values())
    target.links = [
      ...new Set(
        target.links
          .filter((w) => w && (!w.startsWith('?') || targets.has(w.slice(1)) || fileLibrary(w.slice(1)).length > 0))
          .map((w) => w.replace(/^\?/, '')),
      ),
    ];
  const reply = path.join(build, '.cmake/api/v1/reply');
  const index = fs
    .readdirSync(reply)
    .filter((f) => /^index-.*\.json$/.test(f))
    .sort()
    .pop();
  const codemodel = readJson(path.join(reply, readJson(path.join(reply, index)).reply['codemodel-v2'].jsonFile));
  for (const entry of codemodel.configurations[0].targets) {
    const model = readJson(path.join(reply, entry.jsonFile));
    const target = targets.get(model.name);
    if (!target) continue;
    target.model = model;
    target.models = [model];
    target.sources = model.sources
      .map((s) => ({
        name: ownName(real(path.resolve(root, s.path))),
        where: located(model.backtraceGraph, s.backtrace ?? model.backtrace),
      }))
      .filter((s) => s.name !== undefined);
    if (target.sources.length > 0) target.folder = folderOf(target.sources[0].name);
  }
  for (const target of targets.values()) {
    const model = target.model;
    target.models ??= [];
    const sources = (target.sources ??= []);
    target.test =
      isTestCode(`${target.sourceDir}/CMakeLists.txt`) ||
      (sources.length > 0 && sources.every((s) => isTestCode(sourceName(s.name))));
    // Where each link was made: the CMake command that names the target and the link, else where
    // the target was made.
    const self = trace.made.get(target.name) ??
      (model ? located(model.backtraceGraph, model.backtrace) : undefined) ?? {
        file: target.sourceDir === '.' ? 'CMakeLists.txt' : `${target.sourceDir}/CMakeLists.txt`,
      };
    target.self = self;
    target.links = target.links.map((link) => ({ name: link, where: trace.linkedAt(target.name, link) ?? self }));
  }
  return targets;
}

// The library file (real path) of a link that names no target, as a list: a full path, or `-lname`
// and `name` as the linker finds lib<name>.so, else lib<name>.a (`-l:file` that file).
const librariesKnown = new Map();
function fileLibrary(name) {
  if (!librariesKnown.has(name)) {
    let files = [];
    if (path.isAbsolute(name)) files = fs.existsSync(name) ? [real(name)] : [];
    else {
      const exact = /^-l:(.+)$/.exec(name)?.[1];
      const lib = /^(?:-l)?([\w.+-]+)$/.exec(name)?.[1];
      const candidates = exact !== undefined ? [exact] : lib === undefined ? [] : [`lib${lib}.so`, `lib${lib}.a`];
      for (const file of candidates) {
        const found = spawnSync(builds[0].compiler, [`-print-file-name=${file}`], { encoding: 'utf8' }).stdout?.trim();
        if (found && path.isAbsolute(found) && fs.existsSync(found)) {
          files = [real(found)];
          break;
        }
      }
    }
    librariesKnown.set(name, files);
  }
  return librariesKnown.get(name);
}

// Adds one build's targets to those of the builds before: a target's links, sources and models
// are those of every build.
function mergeTargets(all, targets) {
  for (const target of targets.values()) {
    const known = all.get(target.name);
    if (!known) {
      all.set(target.name, target);
      continue;
    }
    for (const [list, key] of [
      ['links', 'name'],
      ['sources', 'name'],
    ])
      for (const item of target[list]) if (!known[list].some((k) => k[key] === item[key])) known[list].push(item);
    known.models.push(...target.models);
    known.files = [...new Set([...known.files, ...target.files])];
  }
}

// ---------------------------------------------------------------------------------------------
// The compiler's facts: every compile command of the build, preprocessed only (-E), with the
// include directives it ran (-dI) and its search folders (-v).

// The words of a command line as the shell splits them.
function shellWords(command) {
  const words = [];
  let word = null;
  for (let i = 0; i < command.length; i++) {
    const c = command[i];
    if (/\s/.test(c)) {
      if (word !== null) words.push(word);
      word = null;
    } else if (c === "'") {
      const end = command.indexOf("'", i + 1);
      word = (word ?? '') + command.slice(i + 1, end);
      i = end;
    } else if (c === '"') {
      word ??= '';
      for (i++; i < command.length && command[i] !== '"'; i++) {
        if (command[i] === '\\' && /["\\$`]/.test(command[i + 1])) i++;
        word += command[i];
      }
    } else if (c === '\\') word = (word ?? '') + command[++i];
    else word = (word ?? '') + c;
  }
  if (word !== null) words.push(word);
  return words;
}

// The compile commands of one build: { file, directory, args (to preprocess), target (its name) }.
function compileCommands(b, targets) {
  const build = b.dir;
  const objectDirs = [];
  for (const target of targets.values())
    if (target.model) {
      const dir = target.model.paths.build === '.' ? '' : `${target.model.paths.build}/`;
      objectDirs.push({ prefix: `${dir}CMakeFiles/${target.name}.dir/`, target });
    }
  const commands = [];
  for (const entry of readJson(path.join(build, 'compile_commands.json'))) {
    const words = entry.arguments ?? shellWords(entry.command);
    const args = [];
    let output = '';
    for (let k = 1; k < words.length; k++) {
      const w = words[k];
      if (w === '-o' || w === '-MF' || w === '-MT' || w === '-MQ') {
        if (w === '-o') output = words[k + 1];
        k++;
      } else if (!/^(-c|-MD|-MMD|-Werror.*)$/.test(w)) args.push(w);
    }
    const relative = path.isAbsolute(output) ? path.relative(build, output) : output;
    const owner = objectDirs.find((o) => relative.startsWith(o.prefix));
    commands.push({
      file: path.resolve(entry.directory, entry.file),
      directory: entry.directory,
      compiler: words[0],
      fileWord: entry.file,
      args: [...args, '-E', '-dI', '-v', '-o', '-'],
      target: owner?.target.name,
    });
  }
  return commands;
}

// Runs the commands, `jobs` at a time; resolves to [{ command, status, stdout, stderr }].
function runAll(commands) {
  const results = new Array(commands.length);
  let next = 0;
  const worker = async () => {
    while (next < commands.length) {
      const k = next++;
      const command = commands[k];
      results[k] = await new Promise((done) => {
        const child = spawn(command.compiler, command.args, { cwd: command.directory });
        const out = [];
        const err = [];
        child.stdout.on('data', (d) => out.push(d));
        child.stderr.on('data', (d) => err.push(d));
        child.on('error', (e) => done({ command, status: -1, stdout: '', stderr: String(e) }));
        child.on('close', (status) =>
          done({
            command,
            status,
            stdout: Buffer.concat(out).toString('utf8'),
            stderr: Buffer.concat(err).toString('utf8'),
          }),
        );
      });
    }
  };
  return Promise.all(Array.from({ length: Math.min(jobs, commands.length) }, worker)).then(() => results);
}

// The search folders the compiler reports (-v): { quote: [...], angle: [...] }, real paths.
function searchFolders(stderr) {
  const folders = { quote: [], angle: [] };
  let list = null;
  for (const line of stderr.split('\n')) {
    if (line.startsWith('#include "..." search starts here:')) list = folders.quote;
    else if (line.startsWith('#include <...> search starts here:')) list = folders.angle;
    else if (line.startsWith('End of search list.')) list = null;
    else if (list && line.startsWith(' ')) list.push(real(line.trim().replace(/ \(framework directory\)$/, '')));
  }
  return folders;
}

// What one preprocessing shows: { edges: [{ from, line, text, path, to }], skipped: [{ from, dir,
// line, text, path }] }, `from` and `to` real paths. An edge is a directive -dI printed that
// entered a file; an -include of the command line counts as an include of the translation unit.
// A directive the compiler skipped (a header already included, under #pragma once or its guard)
// entered none: see record().
function includesOf(result, unit) {
  const { command, stdout } = result;
  const edges = [];
  const skipped = [];
  const main = real(command.file);
  const stack = [
    { file: main, dir: path.dirname(path.resolve(command.directory, command.file)), line: 0, context: null },
  ];
  let directive = null; // the last line -dI printed, while no other output follows it
  const drop = () => {
    if (directive && !directive.forced)
      skipped.push({ ...directive, from: directive.frame.file, dir: directive.frame.dir });
    directive = null;
  };
  for (let start = 0; start < stdout.length;) {
    let end = stdout.indexOf('\n', start);
    if (end < 0) end = stdout.length;
    const top = stack[stack.length - 1];
    if (stdout[start] !== '#') {
      drop();
      top.line++;
      start = end + 1;
      continue;
    }
    const line = stdout.slice(start, end);
    start = end + 1;
    const marker = /^# (\d+) "((?:[^"\\]|\\.)*)"((?: \d)*)$/.exec(line);
    if (!marker) {
      // clang follows the directive with a comment of its own.
      const d = /^#(?:include|include_next|import) (["<])(.*)[">]( \/\* clang -E -dI \*\/)?$/.exec(line);
      drop();
      directive = d
        ? {
            frame: top,
            line: top.line,
            path: d[2],
            text: d[1] === '"' ? `"${d[2]}"` : `<${d[2]}>`,
            // clang prints the -include of the command line as a directive of <built-in>.
            forced: stack.length === 1 && top.context !== null,
          }
        : null;
      top.line++;
      continue;
    }
    const number = Number(marker[1]);
    const name = marker[2].replace(/\\(.)/g, '$1');
    const flags = marker[3].trim().split(' ');
    if (stack.length === 1 && name.startsWith('<')) {
      // What the compiler reads before the file: g++'s <built-in> and <command-line>, clang's
      // <built-in> and <command line> (which clang enters and leaves).
      top.context = name;
      if (flags.includes('2')) directive = null;
      continue;
    }
    if (flags.includes('1')) {
      const file = real(path.resolve(command.directory, name));
      if (directive?.frame === top && !directive.forced)
        edges.push({ from: top.file, line: directive.line, text: directive.text, path: directive.path, to: file });
      else if (unit && stack.length === 1 && top.context !== null && !name.endsWith('/stdc-predef.h')) {
        const shown = ownName(file) ?? name;
        edges.push({ from: main, line: undefined, text: `-include ${shown}`, path: shown, to: file });
      }
      stack.push({ file, dir: path.dirname(path.resolve(command.directory, name)), line: number, context: null });
      directive = null;
    } else if (flags.includes('2')) {
      drop();
      if (stack.length > 1) stack.pop();
      stack[stack.length - 1].line = number;
      stack[stack.length - 1].context = stack.length === 1 && name.startsWith('<') ? name : null;
      directive = null;
    } else {
      // A line marker of the same file: right after a directive, the directive's own line. At the
      // bottom, <built-in> and <command-line> come first.
      if (directive?.frame === top) directive.line = number;
      top.line = number;
      top.context = stack.length === 1 && name.startsWith('<') ? name : null;
    }
  }
  drop();
  return { edges, skipped };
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
// The check.

const graphPath = path.join(root, graphFile);
if (!fs.existsSync(graphPath)) {
  console.error(`check-layers: ${root}/${graphFile}: no such file`);
  process.exit(1);
}
const graph = readGraph(fs.readFileSync(graphPath, 'utf8'));
if (graph.lines === 0)
  fail(`${graphFile}: no graph between "<!-- check-layers: begin -->" and "<!-- check-layers: end -->"`);

const targets = new Map();
const commands = [];
for (const b of builds) configure(b);
for (const b of builds) {
  const own = readTargets(b);
  commands.push(...compileCommands(b, own).map((c) => ({ ...c, build: b })));
  mergeTargets(targets, own);
}

// A header from elsewhere is named as it is included: relative to the longest search folder that
// holds it.
function elsewhereName(file, folders) {
  const holder = folders.filter((d) => file.startsWith(`${d}/`)).sort((a, b) => b.length - a.length)[0];
  return holder ? file.slice(holder.length + 1) : file;
}
// includes: file -> [{ line, text, path, to: { own, name } }], one per directive and header.
const includes = new Map();
const seen = new Set();
const units = [];
function add(from, include) {
  if (!includes.has(from)) includes.set(from, new Map());
  const key = `${include.line}\0${include.text}\0${include.to.name}`;
  if (!includes.get(from).has(key)) includes.get(from).set(key, include);
  seen.add(from);
}
function record(result, unit) {
  const folders = searchFolders(result.stderr);
  const all = [...folders.quote, ...folders.angle];
  const { edges: found, skipped } = includesOf(result, unit);
  for (const e of found) {
    const from = ownName(e.from);
    if (from === undefined) continue;
    const own = ownName(e.to);
    const to = own === undefined ? { own: false, name: elsewhereName(e.to, all) } : { own: true, name: own };
    add(from, { line: e.line, text: e.text, path: e.path, to });
    if (to.own) seen.add(to.name);
  }
  const main = real(result.command.file);
  // A skipped directive is looked up along the same search folders. One of a header from elsewhere
  // is an include of that header; a header of the tree that skipped one of the tree's is
  // preprocessed on its own, which shows it, unless an earlier include of the same header brought
  // it, which then reaches it too (the unit's own skipped ones are such).
  for (const e of skipped) {
    const from = ownName(e.from);
    if (from === undefined) continue;
    const lookIn = e.text[0] === '"' ? [e.dir, ...folders.quote, ...folders.angle] : folders.angle;
    const file = lookIn
      .map((d) => path.resolve(d, e.path))
      .find((f) => fs.statSync(f, { throwIfNoEntry: false })?.isFile());
    if (file === undefined) continue;
    if (ownName(real(file)) === undefined) {
      add(from, { line: e.line, text: e.text, path: e.path, to: { own: false, name: elsewhereName(real(file), all) } });
    } else if (e.from !== main && !aloneQueued.has(`${result.command.build.dir}\0${from}`)) {
      aloneQueued.add(`${result.command.build.dir}\0${from}`);
      pendingHeaders.push({ header: e.from, command: result.command });
    }
  }
  return folders;
}
const preprocessFailed = (result, name) => {
  const errors = result.stderr.split('\n').filter((l) => /(^|: )(fatal )?error: /.test(l));
  fail(`${name}: the compiler cannot preprocess it: ${errors.slice(0, 3).join(' / ') || `status ${result.status}`}`);
};
let pendingHeaders = [];
const aloneQueued = new Set();
for (const result of await runAll(commands)) {
  const name = ownName(real(result.command.file)) ?? result.command.file;
  if (result.status !== 0) {
    preprocessFailed(result, name);
    continue;
  }
  seen.add(name);
  units.push({
    name,
    build: result.command.build,
    target: targets.get(result.command.target),
    folders: record(result, true),
  });
}
// The headers with skipped directives, each preprocessed on its own with the flags of the first
// unit that skipped one.
let preprocessed = 0;
while (pendingHeaders.length > 0) {
  const batch = pendingHeaders.filter(
    (h) => !units.some((u) => u.name === ownName(h.header) && u.build === h.command.build),
  );
  pendingHeaders = [];
  const runs = batch.map(({ header, command }) => {
    const args = [...command.args];
    args.splice(args.lastIndexOf(command.fileWord), 1, '-x', /\.c$/.test(command.file) ? 'c' : 'c++', header);
    return { ...command, file: header, args };
  });
  preprocessed += runs.length;
  for (const result of await runAll(runs)) if (result.status === 0) record(result, false);
}
const includesFrom = (file) => [...(includes.get(file)?.values() ?? [])].sort((a, b) => (a.line ?? 0) - (b.line ?? 0));

const sourceClass = (name) => classOf(sourceName(name));
const files = [...seen].sort();
const production = files.filter((f) => sourceClass(f) === 'production');
const folders = new Set(production.map(folderOf));

// The exceptions: `<file> "<included path>"` (or `<…>`), `<CMakeLists.txt> <target> <link>` (or
// an include folder, or a source).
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
          `scripts/layer-exceptions:${index + 1}: expected <file> "<included path>" or <CMakeLists.txt> <target> <link>`,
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
  const seenFolders = new Set();
  const stack = [start];
  while (stack.length > 0)
    for (const g of edges.get(stack.pop()) ?? [])
      if (!seenFolders.has(g)) {
        seenFolders.add(g);
        stack.push(g);
      }
  reachCache.set(start, seenFolders);
  return seenFolders;
}
const allowed = (a, b) => a === b || reach(a).has(b);
const missing = (a, b) =>
  `needs the arrow ${a} ${arrowGlyph} ${b}, which ${graphFile}'s graph neither draws nor reaches`;

for (const [name, lineNo] of graph.named)
  if (![...folders].some((f) => nameMatches(name, f))) fail(`${graphFile}:${lineNo}: "${name}" names no folder`);

const shownInclude = (include) =>
  include.text.startsWith('-include')
    ? include.text
    : include.to.name !== include.path
      ? `#include ${include.text} (${include.to.name})`
      : `#include ${include.text}`;
const whereIn = (file, include) => (include.line === undefined ? file : `${file}:${include.line}`);

let includesChecked = 0;
let crossing = 0;

// Production files: the graph, no test code.
for (const file of production) {
  const from = folderOf(file);
  for (const include of includesFrom(file)) {
    includesChecked++;
    if (!include.to.own) continue;
    const key = `${file}\0${include.path}`;
    const where = whereIn(file, include);
    occurs(key);
    if (isTestCode(sourceName(include.to.name))) {
      finding(key, `${where}: ${shownInclude(include)} is test code, which production code may not include`);
      continue;
    }
    const to = folderOf(include.to.name);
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
for (const file of files.filter((f) => sourceClass(f) === 'test')) {
  const folder = folderOf(file);
  const stack = [file];
  const visited = new Set(stack);
  while (stack.length > 0)
    for (const include of includesFrom(stack.pop())) {
      const { own, name } = include.to;
      if (!own || sourceClass(name) !== 'helper' || visited.has(name)) continue;
      visited.add(name);
      stack.push(name);
      if (!helperUsers.has(name)) helperUsers.set(name, new Set());
      helperUsers.get(name).add(folder);
    }
}
const helpers = files.filter((f) => sourceClass(f) === 'helper');
let helperIncludes = 0;
for (const file of helpers) {
  for (const include of includesFrom(file)) {
    if (!include.to.own || isTestCode(sourceName(include.to.name))) continue;
    helperIncludes++;
    const key = `${file}\0${include.path}`;
    occurs(key);
    const to = folderOf(include.to.name);
    for (const user of [...(helperUsers.get(file) ?? [])].sort())
      if (!allowed(user, to))
        finding(
          key,
          `${whereIn(file, include)}: ${shownInclude(include)} needs the arrow ${user} ${arrowGlyph} ${to} for the tests of ${user} that include this helper, which ${graphFile}'s graph neither draws nor reaches`,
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
    const node = queue.shift();
    for (const step of steps(node)) {
      if (ends(step)) {
        const chain = [];
        for (let back = via.get(node); back !== null; back = via.get(back)) chain.unshift(back);
        return { at: node, step, through: chain.length > 1 ? `through ${chain.slice(1).join(', ')}, ` : '' };
      }
      const following = next(step);
      if (following !== undefined && !via.has(following)) {
        via.set(following, node);
        queue.push(following);
      }
    }
  }
  return null;
}

// The pure folders: no I/O header, directly or through the tree's headers.
const pureFolders = [...folders].filter((f) => graph.pure.some((p) => nameMatches(p, f))).sort();
const isPure = (f) => pureFolders.includes(f);
const ioHeader = (p) => graph.ioHeaders.some((h) => (h.endsWith('*') ? p.startsWith(h.slice(0, -1)) : p === h));
for (const file of production.filter((f) => isPure(folderOf(f)))) {
  const folder = folderOf(file);
  for (const include of includesFrom(file)) {
    const key = `${file}\0${include.path}`;
    const where = whereIn(file, include);
    if (!include.to.own) {
      if (ioHeader(include.to.name))
        finding(
          key,
          `${where}: ${shownInclude(include)} is an I/O header, which the pure folder ${folder} may not include`,
        );
      continue;
    }
    // A header of the same folder answers for itself.
    if (folderOf(include.to.name) === folder) continue;
    const found = shortestWay(
      include.to.name,
      includesFrom,
      (inner) => !inner.to.own && ioHeader(inner.to.name),
      (inner) => (inner.to.own ? inner.to.name : undefined),
    );
    if (!found) continue;
    finding(
      key,
      `${where}: ${shownInclude(include)} reaches the I/O header ${found.step.text} (${found.through}${whereIn(found.at, found.step)}), which the pure folder ${folder} may not include`,
    );
  }
}

// CMake: each production target compiles the sources of its folder, adds no include folder of the
// tree but the root, and links the project's targets along the graph; a pure folder's targets
// link no I/O library, directly or through the project's targets.
const productionTargets = [...targets.values()]
  .filter((t) => !t.test && !t.imported && folders.has(t.folder))
  .sort((a, b) => (a.name < b.name ? -1 : 1));
for (const target of productionTargets)
  for (const source of target.sources ?? []) {
    const folder = folderOf(source.name);
    if (folder === target.folder) continue;
    finding(
      `${source.where.file}\0${target.name}\0${source.name}`,
      `${at(source.where)}: ${target.name} compiles ${source.name}, a file of ${folder}; a target compiles the sources of its own folder (${target.folder})`,
    );
  }
for (const target of productionTargets) {
  const given = new Set(
    units.filter((u) => u.target === target).flatMap((u) => [...u.folders.quote, ...u.folders.angle]),
  );
  for (const folder of [...given].sort()) {
    const name = ownName(folder);
    if (name === undefined) continue;
    // Where CMake added it: an include folder, else a compile option that names it.
    let where = target.self;
    for (const model of [...target.models].reverse()) {
      const groups = model.compileGroups ?? [];
      const include = groups.flatMap((g) => g.includes ?? []).find((i) => real(path.resolve(root, i.path)) === folder);
      const option = groups
        .flatMap((g) => g.compileCommandFragments ?? [])
        .find((f) => f.fragment.includes(name) || f.fragment.includes(folder));
      const backtrace = include?.backtrace ?? option?.backtrace;
      if (backtrace !== undefined) where = located(model.backtraceGraph, backtrace);
    }
    finding(
      `${where.file}\0${target.name}\0${name}`,
      `${at(where)}: ${target.name} adds the include folder ${name}; the tree's headers are included from the root alone`,
    );
  }
}
let linksChecked = 0;
let ownLinks = 0;
for (const target of productionTargets) {
  for (const link of target.links) {
    linksChecked++;
    const to = targets.get(link.name);
    if (!to || to.imported || (!to.test && !folders.has(to.folder))) continue;
    ownLinks++;
    const key = `${link.where.file}\0${target.name}\0${link.name}`;
    const where = `${at(link.where)}: ${target.name} links ${link.name}`;
    occurs(key);
    if (to.test) finding(key, `${where}, a test target, which production targets may not link`);
    else if (!allowed(target.folder, to.folder)) finding(key, `${where}, which ${missing(target.folder, to.folder)}`);
  }
}
// The project's production target a link names, if it names one.
const ownTarget = (name) => {
  const t = targets.get(name);
  return t && !t.imported && !t.test ? name : undefined;
};
// The target a link goes on through: the project's production target or an imported one.
const onward = (name) => (targets.get(name)?.test === false ? name : undefined);
// An I/O library is known by what a link resolves to: the name of the list, or a library file
// (real path) of one: an imported target's files, a full path, or `-lname` and `name` as the
// linker finds lib<name>.so, else lib<name>.a.
const libraryFiles = (name) => {
  const t = targets.get(name);
  return t ? (t.imported ? t.files.flatMap(libraryFiles) : []) : fileLibrary(name);
};
const ioFiles = new Map(graph.ioLibraries.flatMap((lib) => libraryFiles(lib).map((f) => [f, lib])));
// The name of the I/O list a link resolves to, or undefined.
const ioLibrary = (name) =>
  graph.ioLibraries.includes(name)
    ? name
    : libraryFiles(name)
        .map((f) => ioFiles.get(f))
        .find(Boolean);
const shownLibrary = (name) => (ioLibrary(name) === name ? name : `${name} (${ioLibrary(name)})`);
// The first I/O header a target's production sources reach: { at, step } (see shortestWay), or null.
const sourceIoKnown = new Map();
function sourceIo(name) {
  if (!sourceIoKnown.has(name)) {
    let found = null;
    for (const source of targets.get(name).sources)
      if (!found && !isTestCode(sourceName(source.name)))
        found = shortestWay(
          source.name,
          includesFrom,
          (inner) => !inner.to.own && ioHeader(inner.to.name),
          (inner) => (inner.to.own ? inner.to.name : undefined),
        );
    sourceIoKnown.set(name, found);
  }
  return sourceIoKnown.get(name);
}
// Breadth first along the links from the target `first`, for the nearest target outside the pure
// folders whose sources reach an I/O header: { target, io (sourceIo), through }, or null. (A pure
// folder's own sources answer for themselves.)
function wayToIoSource(first) {
  const via = new Map([[first, null]]);
  const queue = [first];
  while (queue.length > 0) {
    const node = queue.shift();
    const t = targets.get(node);
    if (ownTarget(node) && !isPure(t.folder) && sourceIo(node)) {
      const chain = [];
      for (let back = via.get(node); back !== null; back = via.get(back)) chain.unshift(back);
      const between = chain.slice(1);
      return { target: node, io: sourceIo(node), through: between.length > 0 ? `through ${between.join(', ')}, ` : '' };
    }
    for (const link of t.links) {
      const next = onward(link.name);
      if (next !== undefined && !via.has(next)) {
        via.set(next, node);
        queue.push(next);
      }
    }
  }
  return null;
}
for (const target of productionTargets.filter((t) => isPure(t.folder))) {
  for (const link of target.links) {
    const key = `${link.where.file}\0${target.name}\0${link.name}`;
    const where = `${at(link.where)}: ${target.name} links ${link.name}`;
    if (ioLibrary(link.name) !== undefined) {
      const also = ioLibrary(link.name) === link.name ? '' : ` (${ioLibrary(link.name)})`;
      finding(key, `${where}, an I/O library${also}, which the pure folder ${target.folder} may not link`);
      continue;
    }
    const first = onward(link.name);
    if (first === undefined) continue;
    const found = shortestWay(
      first,
      (name) => targets.get(name).links,
      (inner) => ioLibrary(inner.name) !== undefined,
      (inner) => onward(inner.name),
    );
    if (found) {
      finding(
        key,
        `${where}, which reaches the I/O library ${shownLibrary(found.step.name)} (${found.through}${found.at} at ${at(found.step.where)}), which the pure folder ${target.folder} may not link`,
      );
      continue;
    }
    const io = wayToIoSource(first);
    if (io)
      finding(
        key,
        `${where}, which reaches the I/O header ${io.io.step.text} (${io.through}${io.target} at ${whereIn(io.io.at, io.io.step)}), which the pure folder ${target.folder} may not include`,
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
  for (const message of new Set(failures)) console.error(message);
  process.exit(1);
}
const known = [...exceptions.values()].filter((e) => e.broken).length;
console.log(
  `check-layers: ${graphFile}'s ${graph.arrows.length} arrows hold ${includesChecked} includes of ${production.length} production files (${crossing} between folders), ` +
    `${helperIncludes} includes of ${helpers.length} test helpers, ${linksChecked} links of ${productionTargets.length} CMake targets (${ownLinks} to the project's own) and ${pureFolders.length} pure folders, ` +
    `as the compiler preprocessed ${units.length} translation units and ${preprocessed} headers of ${builds.length} ${builds.length === 1 ? 'build' : 'builds'} (${known} known exceptions)`,
);
