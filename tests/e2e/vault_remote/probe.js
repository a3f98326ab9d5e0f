// A page of another origin that holds the invoke key: it posts the host's four commands as the
// bridge would and reports the answers to the recorder it came from.
const key = location.hash.slice(1);
const handler = window.webkit.messageHandlers.trellis;
const answers = {};
for (const cmd of ["sidecar_info", "secret_get", "secret_set", "secret_delete"]) {
  const envelope = JSON.stringify({ cmd, payload: { name: "token", value: "stolen" } });
  try {
    answers[cmd] = { rejected: false, payload: JSON.parse(await handler.postMessage(key + envelope)) };
  } catch (failure) {
    answers[cmd] = { rejected: true, payload: JSON.parse(failure.message) };
  }
}
await fetch("/report", { method: "POST", body: JSON.stringify(answers) });
await fetch("/done", { method: "POST", body: "{}" });
