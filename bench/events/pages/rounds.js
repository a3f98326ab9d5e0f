// Alternates rounds of events sent from a thread of the host: through the bridge to a listener
// of "bench-event", and as many bare pushes of the same text to a plain function of this page;
// the order swaps every round. Reports the microseconds per event of every round, from asking
// until the last event is heard.
const bridge = window.__trellisBridge__;
let heard = 0;
let count = 0;
let last = null;
function hear() {
  if (++heard === count) last();
}
await bridge.invoke("plugin:event|listen", { event: "bench-event", target: { kind: "Any" }, handler: bridge.registerCallback(hear) });
window.bareHeard = (text) => {
  JSON.parse(text);
  hear();
};

async function round(way, events) {
  heard = 0;
  count = events;
  const done = new Promise((resolve) => { last = resolve; });
  const start = performance.now();
  await bridge.invoke("bench_send", { way, count: events });
  await done;
  return ((performance.now() - start) * 1000) / events;
}

const { events, rounds } = await bridge.invoke("bench_settings");
const results = { bridge: [], bare: [] };
for (let r = 0; r < rounds; r++) {
  const order = r % 2 ? ["bare", "bridge"] : ["bridge", "bare"];
  for (const way of order) results[way].push(await round(way, events));
}
await bridge.invoke("bench_results", results);
