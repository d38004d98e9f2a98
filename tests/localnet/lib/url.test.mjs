// The URL masking of the scripts and stand-ins, case for case from the table velkor's own test
// reads (tests/data/url_masking.json).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { errorLine, redactUrl, redactUrlOrPath, redactUrls, secretParts } from './url.mjs';

const table = JSON.parse(readFileSync(new URL('../../data/url_masking.json', import.meta.url), 'utf8'));
const shown = { url: redactUrl, argument: redactUrlOrPath, text: (text) => redactUrls(text) };

test('each case of the shared table shows as run-local shows it', () => {
  assert.ok(table.cases.length > 100);
  for (const { as, input, velkor, runLocal = velkor } of table.cases) {
    const show = shown[as];
    assert.ok(show, `a use of the table: ${as}`);
    assert.equal(show(input), runLocal, `${as}: ${input}`);
    assert.equal(show(runLocal), runLocal, `${as}: ${input}, masked again`);
  }
});

test('the secret parts of a URL are masked wherever they show, all past the scheme of one refused', () => {
  for (const [url, parts] of [
    [
      'https://user:SECRETPW@node.example/v2/APIKEY?api-key=QSECRET#F',
      ['api-key=QSECRET', 'user:SECRETPW', '/v2/APIKEY', 'SECRETPW'],
    ],
    ['http://127.0.0.1:8899/', []],
    ['https://user:SECRETPW', ['user:SECRETPW']],
    ['user:SECRET@127.0.0.1:badport', ['user:SECRET@127.0.0.1:badport']],
  ])
    assert.deepEqual(secretParts(url), parts, url);
  const url = 'https://user:SECRETPW';
  assert.equal(
    errorLine(new TypeError('Invalid URL', { cause: new Error('user:SECRETPW is no host') }), url),
    'Invalid URL: *** is no host',
  );
  assert.equal(
    redactUrls('{"message":"bad key /v2/APIKEY"}', 'https://node.example/v2/APIKEY'),
    '{"message":"bad key ***"}',
  );
});

test('an error is one masked line of its message and causes', () => {
  const error = new TypeError('fetch failed at http://u:PW@127.0.0.1:1/KEY', {
    cause: new Error('connect ECONNREFUSED 127.0.0.1:1\nmore'),
  });
  assert.equal(errorLine(error), 'fetch failed at http://***@127.0.0.1:1/***: connect ECONNREFUSED 127.0.0.1:1 more');
  assert.equal(errorLine('plain'), 'plain');
});
