// Whether a no_proxy list would take a node URL out of the proxy, as velkor reads it: status 0 when
// the list names the host of one of the URLs (of those a request goes to: http:// and https://
// URLs), else 1. For scripts that add their own addresses to no_proxy and must not change how a
// given URL is sent.
// Usage: node no-proxy-names.mjs <no_proxy list> [<url>...]
import { hostOfUrl, noProxyNames } from '../lib/http-request.mjs';

const [list, ...urls] = process.argv.slice(2);
const named = urls.some((url) => {
  const host = hostOfUrl(url);
  return host !== null && noProxyNames(list, host);
});
process.exit(named ? 0 : 1);
