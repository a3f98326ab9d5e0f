// A page of another origin that holds the invoke key: it posts the host's four commands as the
// bridge would and reports the answers to the recorder it came from.
const key = location.hash.slice(1);
const handler = window.webkit.messageHandlers.trellis;
const answers = {};
let id = 1;
for (const cmd of ["sidecar_info", "secret_get", "secret_set", "secret_delete"]) {
  const envelope = JSON.stringify({ cmd, callback: id, error: id + 1, payload: { name: "token", value: "stolen" } });
  const answer = JSON.parse(await handler.postMessage(key + envelope));
  answers[cmd] = { rejected: answer.id === id + 1, payload: answer.payload };
  id += 2;
}
await fetch("/report", { method: "POST", body: JSON.stringify(answers) });
await fetch("/done", { method: "POST", body: "{}" });
