// Each argument masked as velkor masks a node URL (scheme, host and port kept, the rest "***"), one
// a line, for scripts that print a URL they were given. Usage: node redact-url.mjs <url>...
import { redactUrl } from '../lib/url.mjs';

for (const url of process.argv.slice(2)) process.stdout.write(`${redactUrl(url)}\n`);
