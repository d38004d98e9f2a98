// The URL masking of the scripts and stand-ins, case for case from the table velkor's own test
// reads (tests/data/url_masking.json), and requests to URLs with user information, whose
// Authorization header is what libcurl sends for them.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { test } from 'node:test';
import { errorLine, fetchUrl, redactUrl, redactUrlOrPath, redactUrls, secretParts } from './url.mjs';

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

test('user information goes as the Authorization header libcurl sends, the request without it', async () => {
  const seen = [];
  const server = createServer((req, res) => {
    seen.push({ url: req.url, authorization: req.headers.authorization ?? null, type: req.headers['content-type'] });
    res.end('ok');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `127.0.0.1:${server.address().port}`;
  const basic = (pair) => `Basic ${Buffer.from(pair, 'latin1').toString('base64')}`;
  try {
    for (const [url, path, authorization] of [
      [`http://${base}/`, '/', null],
      [`http://user:SECRETPW@${base}/?api-key=QSECRET`, '/?api-key=QSECRET', basic('user:SECRETPW')],
      // A user alone goes with an empty password, a password alone with an empty user.
      [`http://user@${base}/`, '/', basic('user:')],
      [`http://user:@${base}/`, '/', basic('user:')],
      [`http://:pw@${base}/v2/KEY`, '/v2/KEY', basic(':pw')],
      // Percent escapes are decoded to their bytes; a "%" without two hex digits stays.
      [`http://us%40er:p%3As%20w@${base}/x?y`, '/x?y', basic('us@er:p:s w')],
      [`http://us%zzer:%C3%A9@${base}/`, '/', basic('us%zzer:\u00c3\u00a9')],
    ]) {
      seen.length = 0;
      const reply = await fetchUrl(url, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: '{}',
      });
      assert.equal(await reply.text(), 'ok', url);
      assert.deepEqual(seen, [{ url: path, authorization, type: 'application/json' }], url);
    }
  } finally {
    server.close();
  }
});
