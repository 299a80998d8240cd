// Times V8's RegExp.test on one pattern and text, as a browser or Node.js matches them: the
// pattern in the case-insensitive, non-Unicode ECMAScript dialect (octal escapes in classes).
// Usage: node v8_pattern_times.js PATTERN_FILE TEXT_FILE
// Prints the seconds per call and the result, after a warm-up that lets V8 compile the pattern
// to machine code.
'use strict';
const fs = require('fs');

const [patternFile, textFile] = process.argv.slice(2);
const pattern = fs.readFileSync(patternFile, 'utf8');
const text = fs.readFileSync(textFile, 'utf8');
const regexp = new RegExp(pattern, 'i');

const now = () => Number(process.hrtime.bigint()) / 1e9;
let matched = false;
const start = now();
for (let i = 0; i < 5 && now() - start < 1; ++i) {
    matched = regexp.test(text);
}
let calls = 0;
const timed = now();
let elapsed = 0;
do {
    matched = regexp.test(text);
    ++calls;
    elapsed = now() - timed;
} while (elapsed < 0.3);
console.log(`${elapsed / calls} ${matched ? 'match' : 'no match'}`);
