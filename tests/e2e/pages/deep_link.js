// Tells the test, in order, that it is listening (with the current link) and then every link
// event it hears with the current link after it. The link mondrevix://focus makes it ask for the
// focus of window main and of a window that does not exist; mondrevix://restart restarts the host.
const bridge = window.__trellisBridge__;
const { recorder } = window.__TRELLIS_TEST__;
let sent = Promise.resolve();

function tell(record) {
  sent = sent.then(() => fetch(`${recorder}/record`, { method: "POST", body: JSON.stringify(record) }));
  return sent;
}

const handler = bridge.registerCallback(async ({ payload }) => {
  const current = bridge.invoke("plugin:deep-link|get_current");
  await tell({ event: payload, current: await current });
  if (payload[0] === "mondrevix://focus") {
    const answer = (label) => bridge.invoke("plugin:window|set_focus", { label }).catch((error) => ({ rejected: error }));
    await tell({ main: await answer("main"), missing: await answer("settings") });
  }
  if (payload[0] === "mondrevix://restart") await bridge.invoke("plugin:process|restart");
});
await bridge.invoke("plugin:event|listen", { event: "deep-link://new-url", target: { kind: "Any" }, handler });
await tell({ ready: true, current: await bridge.invoke("plugin:deep-link|get_current") });
