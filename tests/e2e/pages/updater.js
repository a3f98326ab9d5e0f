// Drives the updater as the web UI does, against the test's release server (which is also the
// recorder). The query's "mode" picks the road: "refusals" tries every refused release, then
// downloads and installs in two calls, with another verified download held and one under way;
// "download-and-install" installs in one; "check" only checks; "exit" downloads a release that
// arrives at one byte a second, then holds a verified download and leaves another under way for
// the host's end.
const bridge = window.__trellisBridge__;
const server = window.__TRELLIS_TEST__.recorder;
const mode = new URLSearchParams(location.search).get("mode");

async function settle(call) {
  try {
    return { resolved: await call };
  } catch (error) {
    return { rejected: String(error) };
  }
}

async function post(path, value) {
  await fetch(`${server}${path}`, { method: "POST", body: JSON.stringify(value) });
}

// A channel whose messages land in `events`; `finished` settles with the "Finished" message,
// which may arrive after the call's answer.
function channel(events) {
  let finish;
  events.finished = new Promise((resolve) => (finish = resolve));
  return bridge.registerCallback((message) => {
    events.push(message);
    if (message.event === "Finished") finish();
  });
}

async function check(scenario) {
  await post("/scenario", scenario);
  return settle(bridge.invoke("plugin:updater|check"));
}

// Starts downloading the release of `scenario`, and settles once its first data has arrived.
async function underway(scenario) {
  const update = (await check(scenario)).resolved;
  const events = [];
  const started = new Promise((resolve) => {
    const onEvent = bridge.registerCallback((message) => {
      events.push(message);
      if (message.event === "Progress") resolve();
    });
    bridge.invoke("plugin:updater|download", { onEvent, rid: update.rid }).catch(() => {});
  });
  await started;
}

// Downloads the good release and holds the verified file; gives its rid.
async function held() {
  const update = (await check("good")).resolved;
  const events = [];
  const bytesRid = await bridge.invoke("plugin:updater|download", { onEvent: channel(events), rid: update.rid });
  await events.finished;
  return bytesRid;
}

if (mode === "check") {
  await post("/report", { check: await check("good") });
  await post("/done", {});
} else if (mode === "exit") {
  const update = (await check("drip")).resolved;
  const started = performance.now();
  const slow = await settle(bridge.invoke("plugin:updater|download", { onEvent: channel([]), rid: update.rid }));
  const seconds = (performance.now() - started) / 1000;
  const heldRid = await held();
  await underway("drip");
  await post("/report", { slow, seconds, held: typeof heldRid });
} else if (mode === "download-and-install") {
  const update = (await check("good")).resolved;
  await post("/report", { update });
  const events = [];
  await bridge.invoke("plugin:updater|download_and_install", { onEvent: channel(events), rid: update.rid });
} else {
  const results = { older: await check("older"), current: await check("current") };
  for (const scenario of ["other", "bad-global", "changed", "truncated", "longer", "plain-http-url", "rollback",
                          "unversioned"]) {
    const update = (await check(scenario)).resolved;
    const events = [];
    results[scenario] = await settle(
      bridge.invoke("plugin:updater|download_and_install", { onEvent: channel(events), rid: update.rid }));
  }
  results.unknownRid = await settle(bridge.invoke("plugin:updater|download_and_install",
                                                  { onEvent: channel([]), rid: 987654 }));
  const update = (await check("good")).resolved;
  const events = [];
  const bytesRid = await bridge.invoke("plugin:updater|download", { onEvent: channel(events), rid: update.rid });
  await events.finished;
  results.update = update;
  results.download = { events, bytesRid: typeof bytesRid };
  await post("/report", results);
  // The install road leaves none of the other downloads of the run: one held, one under way.
  await held();
  await underway("drip");
  await bridge.invoke("plugin:updater|install", { updateRid: update.rid, bytesRid });
}
