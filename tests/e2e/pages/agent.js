// What the page learns of the agent, step by step with the test's scripted agent. The hash says
// which road: "#handshake" follows the address through two handshakes and the agent's end,
// "#restart" starts and kills a child through the shell plug-in, then restarts the host once
// through the process plug-in; "#idle" does nothing.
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

// Starts the agent program through "plugin:shell|spawn" (after three refusals by the scope),
// hears its first line, fails to kill a process it did not start, kills its own and hears the end.
async function spawnAndKill() {
  const events = [];
  let heard, ended;
  const firstLine = new Promise((resolve) => (heard = resolve));
  const end = new Promise((resolve) => (ended = resolve));
  const onEvent = bridge.registerCallback((message) => {
    events.push(message);
    if (message.event === "Stdout") heard();
    if (message.event === "Terminated") ended();
  });
  const spawn = (program, args, sidecar) => bridge.invoke("plugin:shell|spawn", { program, args, sidecar, onEvent });
  const refusal = (promise) => promise.then(() => "started", (error) => String(error?.message ?? error));
  const refused = [
    await refusal(spawn("binaries/other", ["--port", "0"], true)),
    await refusal(spawn("binaries/mondrevix-agent", ["--port", "0"], false)),
    await refusal(spawn("binaries/mondrevix-agent", ["--port", "0x"], true)),
  ];
  const pid = await spawn("binaries/mondrevix-agent", ["--port", "0", "dropped"], true);
  await firstLine;
  const stranger = await refusal(bridge.invoke("plugin:shell|kill", { pid: 1 }));
  await bridge.invoke("plugin:shell|kill", { pid });
  await end;
  await post("/record", { refused, pid, stranger, events });
}

// The first host spawns and kills a child, then restarts through the process plug-in when the
// test says so; the host started anew says that it runs.
async function restart() {
  await listening;
  if ((await info()) === "null") await eventCount(1);
  const take = await (await fetch(`${recorder}/take/restart`, { method: "POST" })).text();
  if (take !== "yes") return signal("restarted");
  await spawnAndKill();
  await signal("spawned");
  await awaitFlag("restart");
  await bridge.invoke("plugin:process|restart");
}

const roads = { "#handshake": handshake, "#restart": restart, "#idle": async () => {} };
roads[location.hash]().catch((error) => post("/record", { error: String(error?.message ?? error) }));
