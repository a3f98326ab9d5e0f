// Fetches three.core.js through the real handler and, as the baseline, the same bytes served
// uncompressed from memory, in batches that alternate; the marks around each batch let the bench
// read the main thread's time. Wall times go to the title for the bench to read.
const ROUNDS = 15;
const BATCH = 8;

async function get(url) {
  const response = await fetch(url, { cache: "no-store" });
  return (await response.arrayBuffer()).byteLength;
}

const wall = { served: [], raw: [] };
const bytes = {};
for (let round = -1; round < ROUNDS; round++) {
  for (const way of round % 2 ? ["raw", "served"] : ["served", "raw"]) {
    const url = way === "served" ? "/three.core.js" : "/raw/three.core.js";
    await get(`/mark/begin-${way}`);
    const start = performance.now();
    for (let i = 0; i < BATCH; i++) bytes[way] = await get(`${url}?${round}-${i}`);
    const ms = (performance.now() - start) / BATCH;
    await get(`/mark/end-${way}`);
    if (round >= 0) wall[way].push(ms);
  }
}
document.title = "result:" + JSON.stringify({ wall, bytes, batch: BATCH });
