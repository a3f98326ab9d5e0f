// A stand-in for the shell's bridge, for the placeholder page: it answers the page's calls,
// sends every call to the recorder, announces the recorder's second port as the agent, and
// reports what the page shows once its launch overlay has gone.
const test = window.__TRELLIS_TEST__;
const agent = { port: Number(new URL(test.alternate).port), token: "ab".repeat(32) };
const handlers = new Map();
let nextId = 1;
const record = (path, body) => fetch(test.recorder + path, { method: "POST", body: JSON.stringify(body) });
const emit = (event, payload) => {
  for (const [id, listener] of handlers)
    if (listener.event === event) listener.callback({ event, id, payload });
};

window.__trellisBridge__ = {
  registerCallback(callback) {
    const id = nextId++;
    handlers.set(id, { callback });
    return id;
  },
  invoke(cmd, args) {
    record("/invoke", { cmd, args });
    switch (cmd) {
      case "plugin:event|listen":
        handlers.get(args.handler).event = args.event;
        if (args.event === "deep-link://new-url") queueMicrotask(() => emit(args.event, ["mondrevix://fork/abcd1234"]));
        return Promise.resolve(args.handler);
      case "sidecar_info":
        // The event comes first, so this later answer, pointing nowhere, must not be taken.
        emit("sidecar-ready", agent);
        return Promise.resolve({ port: 9, token: "cd".repeat(32) });
      case "plugin:app|version":
        return Promise.resolve("0.16.8");
      default:
        return Promise.reject(`unexpected command ${cmd}`);
    }
  },
};

document.addEventListener("DOMContentLoaded", () => {
  const overlay = document.getElementById("launch-overlay");
  const shownAtStart = overlay.hidden ? null : overlay.textContent.trim();
  const text = (id) => document.getElementById(id).textContent;
  new MutationObserver(async (_, observer) => {
    if (!overlay.hidden) return;
    observer.disconnect();
    await record("/report", {
      overlay: shownAtStart,
      address: text("agent-address"),
      health: text("agent-health"),
      version: text("host-version"),
      deepLink: text("deep-link"),
    });
    await record("/done", {});
  }).observe(overlay, { attributes: true });
});
