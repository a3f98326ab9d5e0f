// What the page's security policy lets through: scripts only from the page itself,
// connections to 127.0.0.1 at any port but not to hosts that the policy does not list.
import { report } from "./report.js";

const { recorder, alternate } = window.__TRELLIS_TEST__;
const violations = [];
document.addEventListener("securitypolicyviolation", (event) => {
  violations.push({ directive: event.effectiveDirective, blocked: event.blockedURI });
});

function loadScript(src) {
  return new Promise((resolve) => {
    const script = document.createElement("script");
    script.src = src;
    script.onload = () => resolve("loaded");
    script.onerror = () => resolve("refused");
    document.head.append(script);
  });
}

const connect = (url) => fetch(url).then((response) => response.status, () => "refused");

const unlisted = new URL(recorder);
unlisted.hostname = "localhost";

const results = {
  ownScript: await loadScript("/own.js"),
  foreignScript: await loadScript(`${recorder}/foreign.js`),
  foreignScriptRan: window.foreignScriptRan === true,
  loopback: await connect(`${recorder}/loopback`),
  loopbackOtherPort: await connect(`${alternate}/loopback`),
  unlistedHost: await connect(`${unlisted.origin}/unlisted`),
};
// Violation events are queued tasks: let them arrive before reporting.
await new Promise((resolve) => setTimeout(resolve, 0));
results.violations = violations.map((v) => v.directive).sort();
await report(results);
