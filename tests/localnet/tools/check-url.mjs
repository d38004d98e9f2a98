// Whether each argument is a node URL the tools send requests to, by the rule velkor's client
// follows (lib/http-request.mjs's schemeProblem): status 0 when all are, else one line on standard
// error for each that is not, the URL masked as velkor masks it and why ('127.0.0.1:8899: no
// scheme: a node URL starts with "http:" or "https:"'), and status 1. For scripts that refuse such
// a URL before they start anything. Usage: node check-url.mjs <url>...
import { schemeProblem } from '../lib/http-request.mjs';
import { redactUrl } from '../lib/url.mjs';

const refused = process.argv.slice(2).filter((url) => {
  const problem = schemeProblem(url);
  if (problem !== null) process.stderr.write(`${redactUrl(url)}: ${problem}\n`);
  return problem !== null;
});
process.exit(refused.length === 0 ? 0 : 1);
