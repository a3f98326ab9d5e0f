// Calls the secret commands as the web UI does, in the step the test chose, and reports what came
// back; the step "kept" then opens a page of another origin with the invoke key. Steps that wait
// for the test between calls report as they go and wait at the recorder's /next.
const bridge = window.__trellisBridge__;
const tricky = 'quote " backslash \\ line\nfeed \u00e9';

async function outcome(call) {
  try {
    return { resolved: await call };
  } catch (error) {
    return { rejected: error };
  }
}

const get = (name) => outcome(bridge.invoke("secret_get", { name }));
const set = (name, value) => outcome(bridge.invoke("secret_set", { name, value }));
const remove = (name) => outcome(bridge.invoke("secret_delete", { name }));
const version = () => outcome(bridge.invoke("plugin:app|version"));
const report = (what) => bridge.invoke("e2e_report", what);
const settings = await bridge.invoke("e2e_settings");
// A call whose outcome is awaited later; `settled` says meanwhile whether it has come.
function watch(call) {
  const watched = { settled: false };
  watched.outcome = call.then((answer) => {
    watched.settled = true;
    return answer;
  });
  return watched;
}
const next = (step) => fetch(`${settings.recorder}/next?step=${step}`);

const steps = {
  async first() {
    return {
      before: await get("token"),
      set: [await set("token", tricky), await set("b", "2"), await set("a", "1"), await set("B", "3"), await set("token", tricky)],
      deleteAbsent: await remove("absent"),
      numberValue: await set("x", 1),
      noArguments: await outcome(bridge.invoke("secret_set", {})),
      binary: await outcome(bridge.invoke("secret_get", new Uint8Array([1]).buffer)),
      nearMisses: await Promise.all(
        ["Secret_get", "secret_get ", "secretget", "secret_Set", "secretdelete"].map((cmd) =>
          outcome(bridge.invoke(cmd, { name: "token", value: "v" })))),
    };
  },
  async kept() {
    return {
      tokenUnchanged: (await get("token")).resolved === tricky,
      a: await get("a"),
      deleteB: await remove("b"),
      b: await get("b"),
    };
  },
  async write() {
    return { a: await get("a"), set: await set("token", "new") };
  },
  async locked() {
    return { get: await get("a"), set: await set("b", "2") };
  },
  // The first get waits at the keyring's unlock prompt; the test ends the host meanwhile.
  async prompt() {
    const waiting = watch(get("a"));
    await report({ asked: true });
    await next(1);
    const answer = await version();
    await report({ versionWhilePrompted: { ...answer, getWaiting: !waiting.settled } });
    return { get: await waiting.outcome };
  },
  async killed() {
    await report({ loaded: await get("a") });
    await next(1);
    await report({ setWhileGone: await set("b", "2") });
    await next(2);
    return { setAgain: await set("b", "2") };
  },
  // The service stops answering after the load; the test ends the host while the second set waits.
  async stalled() {
    await report({ loaded: await get("a") });
    await next(1);
    const waiting = watch(set("b", "3"));
    const behind = watch(set("c", "4"));
    const answer = await version();
    await report({ versionWhileStalled: { ...answer, setWaiting: !waiting.settled } });
    await report({ setWhileStalled: await waiting.outcome });
    return { behind: await behind.outcome };
  },
  async unavailable() {
    return { get: await get("token"), set: await set("x", "1"), delete: await remove("token"), getAgain: await get("x") };
  },
};

await report(await steps[settings.step]());
if (settings.step === "kept") location.href = `${settings.recorder}/remote.html#${settings.key}`;
else await bridge.invoke("e2e_exit");
