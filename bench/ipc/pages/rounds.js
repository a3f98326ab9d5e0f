// Alternates rounds of sequential awaited calls: a trivial granted command through the bridge,
// and as many bare messages to a plain handler of this web view; the order swaps every round.
// Reports the microseconds per call of every round.
const bridge = window.__trellisBridge__;
const bare = window.webkit.messageHandlers.bare;
const ways = {
  bridge: () => bridge.invoke("plugin:app|version"),
  bare: () => bare.postMessage("ping"),
};

async function round(calls, call) {
  const start = performance.now();
  for (let i = 0; i < calls; i++) await call();
  return ((performance.now() - start) * 1000) / calls;
}

(async () => {
  const { calls, rounds } = await bridge.invoke("bench_settings");
  const results = { bridge: [], bare: [] };
  for (let r = 0; r < rounds; r++) {
    const order = r % 2 ? ["bare", "bridge"] : ["bridge", "bare"];
    for (const way of order) results[way].push(await round(calls, ways[way]));
  }
  await bridge.invoke("bench_results", results);
})();
