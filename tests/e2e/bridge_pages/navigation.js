// Tries every way a page has of taking the window elsewhere, one at a time: after each try the
// test releases the next once it has seen where the try went (the desktop's handler, or the
// host's refusal). At the end the page, still the window's page, reports.
import { coveringFrame } from "./covering_frame.js";
import { released } from "./released.js";

const bridge = window.__trellisBridge__;
const { recorder } = await bridge.invoke("e2e_settings");
const away = "https://example.test";

function submit(method, action) {
  const form = document.createElement("form");
  form.method = method;
  form.action = action;
  const field = document.createElement("input");
  field.name = "x";
  field.value = "1";
  form.append(field);
  document.body.append(form);
  form.submit();
}

function clickLink(href) {
  const link = document.createElement("a");
  link.href = href;
  document.body.append(link);
  link.click();
}

function refresh(url) {
  const meta = document.createElement("meta");
  meta.httpEquiv = "refresh";
  meta.content = `0;url=${url}`;
  document.head.append(meta);
}

// A frame of the loopback origin covering the window, whose link targets the top; the test
// clicks it for real once the page says the frame is there.
const frameWithTopLink = () => coveringFrame(bridge, `${recorder}/top_link.html`);

const tries = [
  ["link", () => clickLink(`${away}/link`)],
  ["location", () => { location.href = `${away}/location`; }],
  ["replace", () => location.replace(`${away}/replace`)],
  ["form-get", () => submit("get", `${away}/form-get`)],
  ["form-post", () => submit("post", `${away}/form-post`)],
  ["meta-refresh", () => refresh(`${away}/meta-refresh`)],
  ["redirect", () => { location.href = `${recorder}/redirect?to=${encodeURIComponent(`${away}/redirect`)}`; }],
  ["mailto", () => { location.href = "mailto:someone@example.test"; }],
  ["loopback", () => { location.href = `${recorder}/remote.html`; }],
  ["other-scheme", () => { location.href = "mondrevix://elsewhere/x?secret=1"; }],
  ["frame-top", frameWithTopLink],
];

for (const [index, [name, attempt]] of tries.entries()) {
  await bridge.invoke("e2e_report", { trying: name });
  await attempt();
  await released(recorder, index + 1);
}
await bridge.invoke("e2e_report", { stillHere: location.href, tried: tries.length });
await fetch(`${recorder}/done`, { method: "POST", body: "{}" });
