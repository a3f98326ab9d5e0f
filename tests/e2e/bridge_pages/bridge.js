// Uses the bridge as the web UI does and reports what came back; then opens a frame of the
// recorder's origin, which must reach nothing. With a test page set, goes there instead.
const bridge = window.__trellisBridge__;
const tricky = 'quote " backslash \\ separator \u2028 </script><script>window.scriptRan = true</script>';

async function failure(call) {
  try {
    return { resolved: await call };
  } catch (error) {
    return { rejected: error };
  }
}

function nextEvent(name, trigger) {
  return new Promise((resolve, reject) => {
    const handler = bridge.registerCallback(resolve);
    bridge.invoke("plugin:event|listen", { event: name, target: { kind: "Any" }, handler }).then(trigger).catch(reject);
  });
}

function stream(count) {
  return new Promise((resolve, reject) => {
    const received = [];
    const channel = bridge.registerCallback((message) => {
      received.push(message);
      if (received.length === count) resolve(received);
    });
    bridge.invoke("e2e_stream", { onEvent: channel, count }).catch(reject);
  });
}

function frameLoaded(src) {
  return new Promise((resolve) => {
    const frame = document.createElement("iframe");
    frame.addEventListener("load", resolve);
    frame.src = src;
    document.body.append(frame);
  });
}

async function checkBridge(recorder) {
  const event = await nextEvent("e2e-ping", () => bridge.invoke("e2e_emit", { value: tricky }));
  const streamed = await stream(500);
  await bridge.invoke("e2e_report", {
    members: Object.keys(bridge),
    version: await bridge.invoke("plugin:app|version"),
    earlyVersion: await window.earlyVersion,
    maximize: await failure(bridge.invoke("plugin:window|maximize")),
    unknown: await failure(bridge.invoke("no_such_command")),
    dropped: await failure(bridge.invoke("e2e_drop")),
    echoed: (await bridge.invoke("e2e_echo", { value: tricky })) === tricky,
    bytes: await bridge.invoke("e2e_echo", new Uint8Array([0, 1, 254, 255]).buffer),
    unsendable: (await failure(bridge.invoke("e2e_echo", { value: 1n }))).rejected instanceof TypeError,
    event: event.event === "e2e-ping" && event.payload === tricky,
    streamedInOrder: streamed.every((message, index) => message === index),
    scriptRan: window.scriptRan === true,
  });
  // The frame ends the recorder once it has reported.
  await frameLoaded(`${recorder}/frame.html`);
}

const { recorder, page } = await bridge.invoke("e2e_settings");
if (page) location.replace(page);
else await checkBridge(recorder);
