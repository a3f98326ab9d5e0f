// Synthetic clicks on links, and what the opener's link handler made of each: whether the click
// was cancelled; the test sees which URLs the desktop was asked to open. Also the dialog
// replacements, whose calls the host refuses.
import { report } from "./report.js";

// Runs after the opener's handler, which the shell added first; keeps the page where it is.
let cancelled = null;
window.addEventListener("click", (event) => {
  cancelled = event.defaultPrevented;
  event.preventDefault();
});

const opened = (url) => [url];
const cases = [
  { name: "target _blank, https", href: "https://example.test/a", target: "_blank", expect: opened("https://example.test/a") },
  { name: "no target, https", href: "https://example.test/b", expect: [] },
  { name: "Ctrl, https", href: "https://example.test/c", init: { ctrlKey: true }, expect: opened("https://example.test/c") },
  { name: "Shift, http", href: "http://example.test/d", init: { shiftKey: true }, expect: opened("http://example.test/d") },
  { name: "target _blank, mailto", href: "mailto:someone@example.test", target: "_blank", expect: opened("mailto:someone@example.test") },
  { name: "Ctrl, tel", href: "tel:+15550100", init: { ctrlKey: true }, expect: opened("tel:+15550100") },
  { name: "Alt, target _blank", href: "https://example.test/e", target: "_blank", init: { altKey: true }, expect: [] },
  { name: "Meta, target _blank", href: "https://example.test/f", target: "_blank", init: { metaKey: true }, expect: [] },
  { name: "middle button, target _blank", href: "https://example.test/g", target: "_blank", init: { button: 1 }, expect: [] },
  { name: "javascript:, target _blank", href: "javascript:void 0", target: "_blank", expect: [] },
  { name: "file:, target _blank", href: "file:///etc/hosts", target: "_blank", expect: [] },
  { name: "file:, Ctrl", href: "file:///etc/hosts", init: { ctrlKey: true }, expect: [] },
  { name: "no href, target _blank", target: "_blank", expect: [] },
  { name: "already prevented, target _blank", href: "https://example.test/h", target: "_blank", prevent: true, expect: [] },
  { name: "inside a shadow root, target _blank", href: "https://example.test/i", target: "_blank", shadow: true, expect: opened("https://example.test/i") },
];

function makeLink(c) {
  const link = document.createElement("a");
  if (c.href !== undefined) link.href = c.href;
  if (c.target) link.target = c.target;
  const label = document.createElement("span");
  label.textContent = c.name;
  link.append(label);
  if (c.prevent) link.addEventListener("click", (event) => event.preventDefault());
  if (c.shadow) {
    const host = document.createElement("div");
    host.attachShadow({ mode: "open" }).append(link);
    document.body.append(host);
  } else {
    document.body.append(link);
  }
  return label;
}

const failures = [];
for (const c of cases) {
  const clicked = makeLink(c);
  cancelled = null;
  const init = { bubbles: true, cancelable: true, composed: true, button: 0, ...c.init };
  clicked.dispatchEvent(new MouseEvent("click", init));
  const expectCancelled = c.expect.length > 0 || c.prevent === true;
  if (cancelled !== expectCancelled) failures.push({ name: c.name, cancelled });
}

const alertResult = window.alert("hello");
const confirmResult = window.confirm(42);
const dialogs = {
  alertReturned: alertResult === undefined,
  confirmReturnedPromise: confirmResult instanceof Promise,
  confirmAnswer: await confirmResult.then(String, (error) => `refused: ${error}`),
};

// The host handles a page's calls in order: once this is answered, every link sent has been.
await window.__trellisBridge__.invoke("plugin:app|version");
await report({ checked: cases.length, failures, dialogs, opened: cases.flatMap((c) => c.expect) });
