// Opens the file chooser once for each of the test's option sets (window.__DIALOGS__), one after
// the other; while each is open it asks the host for its version. Reports what each gave.
import { report } from "./report.js";

const bridge = window.__trellisBridge__;
const results = [];
for (const options of window.__DIALOGS__) {
  let open = true;
  const chosen = bridge.invoke("plugin:dialog|open", { options }).then(
    (value) => ((open = false), { value }),
    (error) => ((open = false), { error: String(error) }),
  );
  const version = await bridge.invoke("plugin:app|version");
  results.push({ versionWhileOpen: open ? version : null, answer: await chosen });
}
await report(results);
