// Tells the agent bench when the page knows the agent's address: by the event "sidecar-ready" or
// the answer of `sidecar_info`, whichever comes first. The bench counts a connection to its port.
(() => {
  let told = false;
  const tell = () => {
    if (told) return;
    told = true;
    fetch(`${window.__TRELLIS_TEST__.recorder}/ready`, { mode: "no-cors" }).catch(() => {});
  };
  const start = () => {
    const bridge = window.__trellisBridge__;
    const handler = bridge.registerCallback(tell);
    bridge
      .invoke("plugin:event|listen", { event: "sidecar-ready", target: { kind: "Any" }, handler })
      .then(() => bridge.invoke("sidecar_info"))
      .then((info) => info !== null && tell());
  };
  if (window.__trellisBridge__) start();
  else document.addEventListener("DOMContentLoaded", start);
})();
