// Fetches the large asset through the real handler and, as the baseline, the same bytes served
// uncompressed from memory, in alternation; the times go to the title for the bench to read.
const ROUNDS = 40;

async function time(url) {
  const start = performance.now();
  const response = await fetch(url, { cache: "no-store" });
  const bytes = (await response.arrayBuffer()).byteLength;
  return { ms: performance.now() - start, bytes };
}

const served = [];
const raw = [];
let bytes = { served: 0, raw: 0 };
for (let round = -2; round < ROUNDS; round++) {
  const a = await time(`/large.js?${round}`);
  const b = await time(`/raw/large.js?${round}`);
  bytes = { served: a.bytes, raw: b.bytes };
  if (round < 0) continue; // warm-up
  served.push(a.ms);
  raw.push(b.ms);
}
document.title = "result:" + JSON.stringify({ served, raw, bytes });
