// A document of another origin, as a frame of the app's page (the window's page never leaves the
// app): it looks for the bridge and posts what a forger could, then reports to the recorder it
// came from.
const where = window === window.top ? "page" : "frame";
let parentBridge = "no parent";
if (where === "frame") {
  try {
    parentBridge = typeof window.parent.__trellisBridge__;
  } catch (error) {
    parentBridge = error.name;
  }
}
const handler = window.webkit?.messageHandlers?.trellis;
const envelope = '{"cmd":"e2e_touch","payload":{}}';
if (handler) {
  for (const message of [envelope, "0".repeat(64) + envelope, "f".repeat(64) + envelope, ["x", envelope]])
    handler.postMessage(message);
}
await fetch("/report", {
  method: "POST",
  body: JSON.stringify({ where, bridge: typeof window.__trellisBridge__, parentBridge, handler: typeof handler }),
});
await fetch("/done", { method: "POST", body: "{}" });
