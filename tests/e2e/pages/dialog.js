// Opens the file chooser once for each of the test's option sets (window.__DIALOGS__), one after
// the other; while each is open it asks the host for its version. Reports what each gave.
import { report } from "./report.js";

const bridge = window.__trellisBridge__;
const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error: String(error) }));
const results = [];
for (const options of window.__DIALOGS__) {
  let open = true;
  const chosen = settle(bridge.invoke("plugin:dialog|open", { options }));
  chosen.then(() => (open = false));
  const version = await bridge.invoke("plugin:app|version");
  results.push({ versionWhileOpen: open ? version : null, answer: await chosen });
}
await report(results);
