// Opens a frame of `src` covering the window, for the test to click for real, and reports
// {"ready":"frame"} once it has loaded.
export async function coveringFrame(bridge, src) {
  const frame = document.createElement("iframe");
  frame.style.cssText = "position:fixed;inset:0;width:100vw;height:100vh;border:0";
  const loaded = new Promise((resolve) => frame.addEventListener("load", resolve));
  frame.src = src;
  document.body.append(frame);
  await loaded;
  await bridge.invoke("e2e_report", { ready: "frame" });
}
