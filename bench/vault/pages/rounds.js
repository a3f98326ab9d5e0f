// Alternates rounds of sequential awaited calls: secret_get of a kept secret, and as many calls of
// plugin:app|version; the order swaps every round. Reports the microseconds per call of every round.
const bridge = window.__trellisBridge__;
const ways = {
  secret: () => bridge.invoke("secret_get", { name: "token" }),
  version: () => bridge.invoke("plugin:app|version"),
};

async function round(calls, call) {
  const start = performance.now();
  for (let i = 0; i < calls; i++) await call();
  return ((performance.now() - start) * 1000) / calls;
}

const { calls, rounds } = await bridge.invoke("bench_settings");
const results = { secret: [], version: [] };
for (let r = 0; r < rounds; r++) {
  const order = r % 2 ? ["version", "secret"] : ["secret", "version"];
  for (const way of order) results[way].push(await round(calls, ways[way]));
}
await bridge.invoke("bench_results", results);
