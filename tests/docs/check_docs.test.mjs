// check_docs.mjs on small trees of its own: each case writes a README.md and pages under docs/, then
// checks the faults each rule reports, so that a checker which lets a fault pass fails here.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';

import { checkLinks, checkParagraphs, checkReadmeLength, slug } from './check_docs.mjs';

const lines = (count, word = 'line') => Array.from({ length: count }, (_, i) => `${word} ${i + 1}`).join('\n');

// A tree of the given files (path → text); the callback gets its root, the tree goes after it.
function withTree(files, check) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'check-docs-'));
  try {
    for (const [file, text] of Object.entries(files)) {
      fs.mkdirSync(path.join(root, path.dirname(file)), { recursive: true });
      fs.writeFileSync(path.join(root, file), text);
    }
    return check(root);
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
}

const linkCases = [
  {
    name: 'links that resolve',
    files: {
      'README.md': [
        '# Top',
        'See [a](docs/a.md), [its part](docs/a.md#the-b-part-two), [here](#top), [a folder](scripts/),',
        '[a script](scripts/run), [web](https://example.com/x.md), [mail](mailto:a@b.c) and [ref].',
        '',
        '[ref]: docs/a.md#second-1',
        '',
        '    [in code](missing.md)',
        '',
        'A span: `[x](missing.md)`.',
      ].join('\n'),
      'docs/a.md': '# A\n\n## The `b` part, two\n\n## Second\n\n## Second\n\nBack [up](../README.md#top).\n',
      'scripts/run': '#!/bin/sh\n',
    },
    faults: [],
  },
  {
    name: 'a missing file',
    files: { 'README.md': 'See [gone](docs/gone.md).\n' },
    faults: ['README.md:1: link docs/gone.md: no file docs/gone.md'],
  },
  {
    name: 'a missing heading, in the page and in another',
    files: {
      'README.md': '# Top\n\n[self](#nowhere)\n',
      'docs/a.md': '# A\n\n[up](../README.md#tops)\n',
    },
    faults: [
      'README.md:3: link #nowhere: no heading #nowhere in README.md',
      'docs/a.md:3: link ../README.md#tops: no heading #tops in README.md',
    ],
  },
  {
    name: 'a heading repeated fewer times than the link counts',
    files: { 'README.md': '# Top\n\n## Part\n\n## Part\n\n[third](#part-2)\n' },
    faults: ['README.md:7: link #part-2: no heading #part-2 in README.md'],
  },
  {
    name: 'a fragment of a file with no headings',
    files: { 'README.md': '[run](scripts/run#usage)\n', 'scripts/run': '#!/bin/sh\n' },
    faults: ['README.md:1: link scripts/run#usage: scripts/run is no page with headings'],
  },
  {
    name: 'a link out of the repository',
    files: { 'README.md': '[out](../elsewhere.md)\n' },
    faults: ['README.md:1: link ../elsewhere.md leaves the repository'],
  },
];

for (const { name, files, faults } of linkCases) {
  test(`links: ${name}`, () => withTree(files, (root) => assert.deepEqual(checkLinks(root), faults)));
}

const paragraphCases = [
  { name: 'ten lines pass', files: { 'README.md': lines(10) }, faults: [] },
  {
    name: 'eleven lines fail, in the README and in a page',
    files: { 'README.md': `# Top\n${lines(11)}\n`, 'docs/deep/a.md': `# A\n\n${lines(11)}\n` },
    faults: [
      'README.md:2: a paragraph of 11 lines (at most 10)',
      'docs/deep/a.md:3: a paragraph of 11 lines (at most 10)',
    ],
  },
  {
    name: 'list items, headings and tables split; code counts for none',
    files: {
      'README.md': [
        `- ${lines(6)}`,
        `- ${lines(6)}`,
        `  - ${lines(6)}`,
        '## Head',
        lines(6),
        '| a | b |',
        '|---|---|',
        ...Array(20).fill('| 1 | 2 |'),
        '',
        '```',
        lines(30),
        '```',
        '',
        lines(30, '    code'),
      ].join('\n'),
    },
    faults: [],
  },
  {
    name: 'a list item that runs on',
    files: { 'README.md': `- ${lines(4)}\n- ${lines(11)}\n` },
    faults: ['README.md:5: a paragraph of 11 lines (at most 10)'],
  },
];

for (const { name, files, faults } of paragraphCases) {
  test(`paragraphs: ${name}`, () => withTree(files, (root) => assert.deepEqual(checkParagraphs(root), faults)));
}

test('readme-length: 170 lines pass, 171 fail', () => {
  withTree({ 'README.md': `${lines(170)}\n` }, (root) => assert.deepEqual(checkReadmeLength(root), []));
  withTree({ 'README.md': `${lines(171)}\n` }, (root) =>
    assert.deepEqual(checkReadmeLength(root), ['README.md: 171 lines (at most 170)']),
  );
});

test('slug: as GitHub makes anchors', () => {
  const cases = [
    ['What it does not do', 'what-it-does-not-do'],
    ['The `.env` file', 'the-env-file'],
    ['Exit status (and signals)', 'exit-status-and-signals'],
    ['[Linked](x.md) part', 'linked-part'],
    ['snake_case & dash-es', 'snake_case--dash-es'],
  ];
  for (const [heading, anchor] of cases) assert.equal(slug(heading), anchor, heading);
});
