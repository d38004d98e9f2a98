// The URL masking of the scripts and stand-ins, case for case as velkor masks (the same table as
// its own).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorLine, redactUrl, redactUrls } from './url.mjs';

test('a URL keeps its scheme, host and port, and the rest is masked', () => {
  for (const [url, expected] of [
    ['http://127.0.0.1:8899/', 'http://127.0.0.1:8899/'],
    ['http://127.0.0.1:37285/', 'http://127.0.0.1:37285/'],
    ['http://user:SECRETPW@127.0.0.1:37285/?api-key=QSECRET', 'http://***@127.0.0.1:37285/?***'],
    ['https://api.devnet.example', 'https://api.devnet.example'],
    ['http://[::1]:8899/', 'http://[::1]:8899/'],
    ['https://user:secret@node.example/rpc', 'https://***@node.example/***'],
    ['https://token@node.example', 'https://***@node.example'],
    ['https://node.example/v2/KEY', 'https://node.example/***'],
    ['https://node.example/KEY/', 'https://node.example/***'],
    ['https://node.example/?api-key=abc', 'https://node.example/?***'],
    ['https://node.example?api-key=abc', 'https://node.example?***'],
    ['https://u:p@node.example:8443/v1?k=v&x=y#frag', 'https://***@node.example:8443/***?***#***'],
    ['https://node.example/path?', 'https://node.example/***?'],
    ['https://node.example/#', 'https://node.example/#'],
    ['https://node.example/#a?b', 'https://node.example/#***'],
    ['https://node.example#KEY', 'https://node.example#***'],
    ['https://node.example\\KEY', 'https://node.example/***'],
    ['https://user:p@ss@node.example/', 'https://***@node.example/'],
    ['https://user:p/ss@node.example/', 'https://***'],
    ['https://user:p?ss@node.example/', 'https://***'],
    ['https://user:p#ss@node.example/', 'https://***'],
    ['https://user:p\\ss@node.example/', 'https://***'],
    ['https://user:8899/ss@node.example:8443/rpc', 'https://***'],
    ['https://node.example/a@b', 'https://***'],
    ['https://node.example/?mail=a@b', 'https://***'],
    ['user:pw@node.example:80/x?y', '***@node.example:80/***?***'],
    ['user:p/w@node.example', '***'],
    ['not a url', 'not a url'],
    ['node.example/a://b?k', 'node.example/***?***'],
    ['https://', 'https://'],
    ['', ''],
  ]) {
    assert.equal(redactUrl(url), expected, url);
    assert.equal(redactUrl(redactUrl(url)), redactUrl(url), url);
  }
});

test('each URL inside a text is masked and the rest is left', () => {
  for (const [text, expected] of [
    ['', ''],
    ['no url at all: host/v2/KEY, user:pw@node', 'no url at all: host/v2/KEY, user:pw@node'],
    ['https://u:PW@node.example/v2/KEY is refused', 'https://***@node.example/*** is refused'],
    [
      'not expected: https://u:PW@node.example/v2/KEY?api-key=K\nRun with --help\n',
      'not expected: https://***@node.example/***?***\nRun with --help\n',
    ],
    [
      'at http://node.example:8899/ and https://node.example/KEY#f, twice',
      'at http://node.example:8899/ and https://node.example/***#*** twice',
    ],
    [
      'a: http://a.example/K1 b: http://b.example/K2\tc: http://c.example/K3\r\n',
      'a: http://a.example/*** b: http://b.example/***\tc: http://c.example/***\r\n',
    ],
    ['integer: "https://u:PW@node.example/KEY"', 'integer: "https://***@node.example/***"'],
    ["'https://node.example/?api-key=K' given", "'https://node.example/?***' given"],
    ['--solana-rpc=https://u:PW@node.example/KEY', '--solana-rpc=https://***@node.example/***'],
    ['--https://u:PW@node.example/KEY', '--https://***@node.example/***'],
    ['(git+ssh://u:PW@node.example/KEY)', '(git+ssh://***@node.example/***'],
    ['x https://user:p/ss@node.example/ y', 'x https://*** y'],
    ['x https://user:p@ss:w@node.example/K y', 'x https://***@node.example/*** y'],
    ['https://user:p ss@node.example/K', 'https://user:p ss@node.example/K'],
    ['a ://u:PW@node.example/KEY', 'a ://u:PW@node.example/KEY'],
    ['1://x/KEY', '1://x/KEY'],
    [
      'Request cannot be constructed from a URL that includes credentials: http://user:SECRETPW@127.0.0.1:37285/?api-key=QSECRET',
      'Request cannot be constructed from a URL that includes credentials: http://***@127.0.0.1:37285/?***',
    ],
  ]) {
    assert.equal(redactUrls(text), expected, text);
    assert.equal(redactUrls(redactUrls(text)), redactUrls(text), text);
  }
});

test('an error is one masked line of its message and causes', () => {
  const error = new TypeError('fetch failed at http://u:PW@127.0.0.1:1/KEY', {
    cause: new Error('connect ECONNREFUSED 127.0.0.1:1\nmore'),
  });
  assert.equal(errorLine(error), 'fetch failed at http://***@127.0.0.1:1/***: connect ECONNREFUSED 127.0.0.1:1 more');
  assert.equal(errorLine('plain'), 'plain');
});
