// The type of each kind of asset as a page's fetch() sees it, and whether the engine compiles a
// module straight from the answer, which it does only for the WebAssembly type.
import { report } from "./report.js";

const types = {};
for (const path of ["/own.js", "/types.css", "/mark.svg", "/empty.wasm"]) {
  const response = await fetch(path);
  types[path] = { header: response.headers.get("content-type"), blob: (await response.blob()).type };
}
const streamed = await WebAssembly.compileStreaming(fetch("/empty.wasm")).then(
  (module) => module instanceof WebAssembly.Module,
  (error) => `${error.name}: ${error.message}`,
);
await report({ types, streamed });
