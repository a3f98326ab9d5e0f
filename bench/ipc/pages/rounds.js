// Alternates rounds of calls: a trivial granted command through the bridge, and as many bare
// messages to a plain handler of this web view; the order swaps every round. First rounds of
// sequential awaited calls, then rounds of all calls at once awaited together. Reports the
// microseconds per call of every round.
const bridge = window.__trellisBridge__;
const bare = window.webkit.messageHandlers.bare;
const ways = {
  bridge: () => bridge.invoke("plugin:app|version"),
  bare: () => bare.postMessage("ping"),
};

async function sequential(calls, call) {
  const start = performance.now();
  for (let i = 0; i < calls; i++) await call();
  return ((performance.now() - start) * 1000) / calls;
}

async function concurrent(calls, call) {
  const start = performance.now();
  const pending = [];
  for (let i = 0; i < calls; i++) pending.push(call());
  await Promise.all(pending);
  return ((performance.now() - start) * 1000) / calls;
}

(async () => {
  const settings = await bridge.invoke("bench_settings");
  const results = { bridge: [], bare: [], bridge_concurrent: [], bare_concurrent: [] };
  const order = (r) => (r % 2 ? ["bare", "bridge"] : ["bridge", "bare"]);
  const kinds = [
    { run: sequential, suffix: "", ...settings.sequential },
    { run: concurrent, suffix: "_concurrent", ...settings.concurrent },
  ];
  for (const kind of kinds)
    for (let r = 0; r < kind.rounds; r++)
      for (const way of order(r)) results[way + kind.suffix].push(await kind.run(kind.calls, ways[way]));
  await bridge.invoke("bench_results", results);
})();
