// What the page learns of the agent, step by step with the test's scripted agent. The hash says
// which road: "#handshake" follows the address through two handshakes and the agent's end,
// "#restart" restarts the host once through the process plug-in, "#idle" does nothing.
const bridge = window.__trellisBridge__;
const { recorder } = window.__TRELLIS_TEST__;
const post = (path, body = {}) => fetch(recorder + path, { method: "POST", body: JSON.stringify(body) });
const signal = (name) => post(`/signal/${name}`);
const awaitFlag = (name) => fetch(`${recorder}/await/${name}`);

const events = [];
let waiting = [];
const handler = bridge.registerCallback((message) => {
  events.push(JSON.stringify(message.payload));
  for (const wake of waiting.splice(0)) wake();
});
const eventCount = (count) =>
  new Promise((resolve) => {
    const check = () => (events.length >= count ? resolve() : waiting.push(check));
    check();
  });
const info = async () => JSON.stringify(await bridge.invoke("sidecar_info"));
const listening = bridge.invoke("plugin:event|listen", { event: "sidecar-ready", target: { kind: "Any" }, handler });

async function handshake() {
  await listening;
  const before = await info();
  await signal("listening");
  await eventCount(1);
  const first = await info();
  await signal("first");
  await eventCount(2);
  const second = await info();
  await signal("second");
  await awaitFlag("ended");
  const afterEnd = await info();
  await post("/record", { before, events, first, second, afterEnd });
  await signal("page-done");
}

async function restart() {
  await listening;
  if ((await info()) === "null") await eventCount(1);
  const take = await (await fetch(`${recorder}/take/restart`, { method: "POST" })).text();
  if (take === "yes") await bridge.invoke("plugin:process|restart");
  else await signal("restarted");
}

const roads = { "#handshake": handshake, "#restart": restart, "#idle": async () => {} };
roads[location.hash]().catch((error) => post("/record", { error: String(error?.message ?? error) }));
