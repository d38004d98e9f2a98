// Reading 429 storms out of a node's record: each storm is a run of 429 answers and the request
// that finally got through, with the pauses between them.
//! The storms in a record: [{count, limited (the methods held back), gaps (ms between consecutive
//! tries), after (method answered)}].
export function storms(records) {
  const requests = records.filter((r) => r.kind === 'request');
  const out = [];
  for (let i = 0; i < requests.length; i++) {
    if (requests[i].answered !== 429) continue;
    let j = i;
    while (j < requests.length && requests[j].answered === 429) j += 1;
    const tries = requests.slice(i, Math.min(j + 1, requests.length));
    const times = tries.map((r) => Date.parse(r.time));
    out.push({
      count: j - i,
      limited: requests.slice(i, j).map((r) => r.limited),
      gaps: times.slice(1).map((t, k) => t - times[k]),
      after: requests[j]?.method ?? null,
    });
    i = j;
  }
  return out;
}
