// Calls the secret commands as the web UI does, in the step the test chose, and reports what came
// back; the step "kept" then opens a page of another origin with the invoke key.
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
  async unavailable() {
    return { get: await get("token"), set: await set("x", "1"), delete: await remove("token"), getAgain: await get("x") };
  },
};

const settings = await bridge.invoke("e2e_settings");
await bridge.invoke("e2e_report", await steps[settings.step]());
if (settings.step === "kept") location.href = `${settings.recorder}/remote.html#${settings.key}`;
else await bridge.invoke("e2e_exit");
