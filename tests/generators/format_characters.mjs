// Unicode's format characters (general category Cf) as Node.js reads /\p{Cf}/u: the ranges of code
// points, which the output guard escapes.
// Run from tests/: node generators/format_characters.mjs > data/format_characters.json
const hex = (c) => c.toString(16).padStart(4, '0');
const ranges = [];
let first = -1;
for (let c = 0; c <= 0x110000; c++) {
    const format = c < 0x110000 && /\p{Cf}/u.test(String.fromCodePoint(c));
    if (format && first < 0) first = c;
    if (!format && first >= 0) {
        ranges.push([hex(first), hex(c - 1)]);
        first = -1;
    }
}
const out = {
    about: [
        'The code points of general category Cf, as first and last of each range (hex), from',
        `Node.js ${process.version} (Unicode ${process.versions.unicode}); written by`,
        'tests/generators/format_characters.mjs, read by tools/velkor/base/text_test.cpp.',
    ],
    ranges,
};
// One range a line.
const text = JSON.stringify(out, null, 2).replace(/\[\n\s+("[0-9a-f]+"),\n\s+("[0-9a-f]+")\n\s+\]/g, '[$1, $2]');
process.stdout.write(text + '\n');
