// The first request for three.core.js in a fresh process, through the handler or from memory.
const url = location.search === "?raw" ? "/raw/three.core.js" : "/three.core.js";
const start = performance.now();
const response = await fetch(url, { cache: "no-store" });
await response.arrayBuffer();
document.title = "result:" + (performance.now() - start);
