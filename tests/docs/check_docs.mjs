// Holds README.md and the pages under docs/ to their shape: every relative link reaches a file or
// folder of the tree (and, with a #fragment, a heading of that page), no paragraph runs over ten
// lines, and README.md stays an entry a newcomer reads in minutes.
// Usage: node check_docs.mjs <links|paragraphs|readme-length> <repository root>
// Prints each fault on its own line (`<file>:<line>: <what>`) and exits 1, or exits 0 when none.
// A paragraph is a run of non-blank lines outside code (fenced, or indented by four spaces); a list
// item starts a new one, a heading or a table row ends one, and neither counts.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

export const maxParagraphLines = 10;
export const maxReadmeLines = 170;

// README.md and every .md file under docs/, as paths relative to the root.
export function pages(root) {
  const found = fs.existsSync(path.join(root, 'README.md')) ? ['README.md'] : [];
  const walk = (dir) => {
    const full = path.join(root, dir);
    if (!fs.existsSync(full)) return;
    for (const entry of fs.readdirSync(full, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name))) {
      const rel = `${dir}/${entry.name}`;
      if (entry.isDirectory()) walk(rel);
      else if (entry.name.endsWith('.md')) found.push(rel);
    }
  };
  walk('docs');
  return found;
}

// The page's lines, each marked as code (inside a fence or an indented block) or not.
function lines(text) {
  const marked = [];
  let fence = null;
  let previousBlank = true;
  let indentedCode = false;
  for (const line of text.split('\n')) {
    const blank = line.trim() === '';
    const opener = /^\s*(```+|~~~+)/.exec(line);
    if (fence !== null) {
      marked.push({ line, code: true });
      if (opener && opener[1].startsWith(fence)) fence = null;
    } else if (opener) {
      fence = opener[1];
      marked.push({ line, code: true });
    } else {
      if (previousBlank && /^( {4}|\t)/.test(line)) indentedCode = true;
      else if (!blank && !/^( {4}|\t)/.test(line)) indentedCode = false;
      marked.push({ line, code: indentedCode && !blank });
    }
    previousBlank = blank;
  }
  return marked;
}

// A heading's anchor as GitHub makes it: lower case, markup and punctuation dropped, spaces as "-".
export function slug(heading) {
  return heading
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .toLowerCase()
    .replace(/[^\p{L}\p{M}\p{N}\p{Pc} -]/gu, '')
    .replace(/ /g, '-');
}

// Every anchor of a page: its headings' slugs, a repeated one with "-1", "-2", … as GitHub numbers them.
function anchors(text) {
  const seen = new Map();
  const result = new Set();
  for (const { line, code } of lines(text)) {
    const heading = /^#{1,6}\s+(.*?)\s*#*\s*$/.exec(line);
    if (code || !heading) continue;
    const base = slug(heading[1]);
    const count = seen.get(base) ?? 0;
    seen.set(base, count + 1);
    result.add(count === 0 ? base : `${base}-${count}`);
  }
  return result;
}

// The relative links of a page, `[text](target)` and `[label]: target`, outside code and code spans.
function links(text) {
  const found = [];
  lines(text).forEach(({ line, code }, index) => {
    if (code) return;
    const prose = line.replace(/(`+)[^`]*?\1/g, '');
    const definition = /^\s*\[[^\]]+\]:\s*(\S+)/.exec(prose);
    if (definition) found.push({ target: definition[1], line: index + 1 });
    for (const match of prose.matchAll(/\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\)/g)) {
      found.push({ target: match[1], line: index + 1 });
    }
  });
  return found.filter(({ target }) => !/^[a-z][a-z0-9+.-]*:/i.test(target));
}

// The faults of every relative link of the pages.
export function checkLinks(root) {
  const faults = [];
  for (const page of pages(root)) {
    const text = fs.readFileSync(path.join(root, page), 'utf8');
    for (const { target, line } of links(text)) {
      const hash = target.indexOf('#');
      const file = decodeURIComponent(hash < 0 ? target : target.slice(0, hash));
      const fragment = hash < 0 ? null : decodeURIComponent(target.slice(hash + 1));
      const resolved = file === '' ? page : path.posix.normalize(path.posix.join(path.posix.dirname(page), file));
      const where = `${page}:${line}`;
      if (resolved.startsWith('..') || path.posix.isAbsolute(file)) {
        faults.push(`${where}: link ${target} leaves the repository`);
      } else if (!fs.existsSync(path.join(root, resolved))) {
        faults.push(`${where}: link ${target}: no file ${resolved}`);
      } else if (fragment !== null) {
        const full = path.join(root, resolved);
        if (!resolved.endsWith('.md') || fs.statSync(full).isDirectory()) {
          faults.push(`${where}: link ${target}: ${resolved} is no page with headings`);
        } else if (!anchors(fs.readFileSync(full, 'utf8')).has(fragment)) {
          faults.push(`${where}: link ${target}: no heading #${fragment} in ${resolved}`);
        }
      }
    }
  }
  return faults;
}

// The paragraphs of a page that run over the limit, as `<first line>: <count>`.
function longParagraphs(text) {
  const long = [];
  let start = 0;
  let count = 0;
  const close = () => {
    if (count > maxParagraphLines) long.push({ line: start, count });
    count = 0;
  };
  lines(text).forEach(({ line, code }, index) => {
    if (code || line.trim() === '' || /^\s*\|/.test(line) || /^#{1,6}\s/.test(line)) return close();
    if (/^\s*([-*+]|\d+[.)])\s/.test(line) || /^\s*<!--/.test(line)) close();
    if (count === 0) start = index + 1;
    count += 1;
  });
  close();
  return long;
}

// The faults of the paragraph rule.
export function checkParagraphs(root) {
  const faults = [];
  for (const page of pages(root)) {
    for (const { line, count } of longParagraphs(fs.readFileSync(path.join(root, page), 'utf8'))) {
      faults.push(`${page}:${line}: a paragraph of ${count} lines (at most ${maxParagraphLines})`);
    }
  }
  return faults;
}

// The fault of a README.md over its length.
export function checkReadmeLength(root) {
  const text = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
  const count = text.split('\n').length - (text.endsWith('\n') ? 1 : 0);
  return count > maxReadmeLines ? [`README.md: ${count} lines (at most ${maxReadmeLines})`] : [];
}

const checks = { links: checkLinks, paragraphs: checkParagraphs, 'readme-length': checkReadmeLength };

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [name, root] = process.argv.slice(2);
  if (!checks[name] || !root) {
    console.error(`usage: node check_docs.mjs <${Object.keys(checks).join('|')}> <repository root>`);
    process.exit(2);
  }
  const faults = checks[name](root);
  for (const fault of faults) console.log(fault);
  process.exit(faults.length === 0 ? 0 : 1);
}
