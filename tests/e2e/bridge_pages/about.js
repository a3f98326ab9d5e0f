// Puts about: documents in the window's top, one try per visit: the page's own about:blank and
// about:srcdoc, then a loopback frame's top.location = "about:blank" on a real click by the test.
// The host brings the window back to this page, at the route it had, which reports where it is
// and goes on. Last, it reports what frames of about:blank and about:srcdoc show.
import { coveringFrame } from "./covering_frame.js";

const bridge = window.__trellisBridge__;
const { recorder } = await bridge.invoke("e2e_settings");

// A frame of the loopback origin covering the window; a click in it sends the top to about:blank.
const frameSendingTheTopAway = () => coveringFrame(bridge, `${recorder}/top_blank.html`);

function frameShowing(attributes) {
  const frame = Object.assign(document.createElement("iframe"), attributes);
  const loaded = new Promise((resolve) => frame.addEventListener("load", resolve));
  document.body.append(frame);
  return loaded.then(() => frame.contentDocument);
}

const tries = [
  ["blank", () => { location.href = "about:blank"; }],
  ["srcdoc", () => { location.href = "about:srcdoc"; }],
  ["frame-top", frameSendingTheTopAway],
];
const done = Number(new URLSearchParams(location.search).get("tried") ?? 0);
if (done > 0) await bridge.invoke("e2e_report", { back: location.href, after: tries[done - 1][0] });
if (done < tries.length) {
  // A route of the page's own: the window comes back to it.
  history.replaceState(null, "", `?tried=${done + 1}`);
  await bridge.invoke("e2e_report", { trying: tries[done][0] });
  await tries[done][1]();
} else {
  const srcdoc = await frameShowing({ srcdoc: "<p>kept</p>" });
  const blank = await frameShowing({ src: "about:blank" });
  await bridge.invoke("e2e_report", { frames: { srcdoc: srcdoc.body.textContent, blank: blank.URL } });
  await fetch(`${recorder}/done`, { method: "POST", body: "{}" });
}
