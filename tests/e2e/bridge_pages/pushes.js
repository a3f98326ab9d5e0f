// Listens to "sidecar-ready" while the host sends it from another thread, at several rates, and
// meanwhile tries to take the window to a page of the loopback origin that would catch pushes
// with a bridge of its own; the test releases the next rate once it has seen the host refuse that
// page. Then, for the test's memory check, takes 20,000 and 100,000 events in batches, waiting
// for the test's release before each.
import { released } from "./released.js";

const bridge = window.__trellisBridge__;
const { recorder } = await bridge.invoke("e2e_settings");

let heard = 0;
let onHeard = null;
let floodDone = null;
async function listen(event, callback) {
  await bridge.invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler: bridge.registerCallback(callback) });
}
await listen("sidecar-ready", () => { heard++; onHeard?.(); });
await listen("e2e-flood-done", () => floodDone());

// Resolves once the page has heard the flood's end, which the host sends after its events.
async function flood(count, pause) {
  const done = new Promise((resolve) => { floodDone = resolve; });
  await bridge.invoke("e2e_flood", { count, pause_us: pause });
  await done;
}

const rates = [];
for (const [step, pause] of [[1, 0], [2, 20], [3, 200]]) {
  const before = heard;
  const first = new Promise((resolve) => { onHeard = resolve; });
  const flooded = flood(5000, pause);
  await first;
  onHeard = null;
  location.href = `${recorder}/catcher.html`;
  await flooded;
  rates.push({ pause, heard: heard - before });
  await released(recorder, step);
}
await bridge.invoke("e2e_report", { rates });

// Batches keep the host's queue short, so what stays behind is what the events leave, not the
// peak of a backlog that the allocator keeps.
for (const [step, count] of [[4, 20000], [5, 100000]]) {
  await released(recorder, step);
  const before = heard;
  for (let sent = 0; sent < count; sent += 1000) await flood(1000, 0);
  await bridge.invoke("e2e_report", { flooded: count, heard: heard - before });
}
await fetch(`${recorder}/done`, { method: "POST", body: "{}" });
