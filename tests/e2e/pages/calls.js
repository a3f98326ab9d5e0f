// Sends the test's calls (window.__CALLS__, each a command and its arguments) to the host one
// after the other and reports how each settled.
import { report } from "./report.js";

const results = [];
for (const { cmd, args } of window.__CALLS__) {
  try {
    results.push({ value: await window.__trellisBridge__.invoke(cmd, args) });
  } catch (error) {
    results.push({ error: String(error) });
  }
}
await report(results);
