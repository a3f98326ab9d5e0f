// Two pages of the app, ?p=a and ?p=b, walked a -> b -> Back -> Forward. Each time a page is shown
// it listens and goes on; after Back and after Forward it must hear an event sent then. A page
// restored from a cache would run none of this and the walk would stop.
const bridge = window.__trellisBridge__;
const step = Number(sessionStorage.getItem("step") ?? 0);
sessionStorage.setItem("step", String(step + 1));

let heard;
const ping = new Promise((resolve) => { heard = resolve; });
await bridge.invoke("plugin:event|listen", { event: "e2e-ping", target: { kind: "Any" }, handler: bridge.registerCallback(heard) });

if (step === 0) location.href = "/history.html?p=b";
else if (step === 1) history.back();
else {
  await bridge.invoke("e2e_emit", { value: step });
  const where = step === 2 ? "back" : "forward";
  await bridge.invoke("e2e_report", { [where]: (await ping).payload === step, page: location.search });
  if (step === 2) history.forward();
}
