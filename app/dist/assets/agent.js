// Finding the local agent and calling it with its bearer token.
import { inHost, invoke, listen, messageOf } from "./host.js";

const HEALTH_RETRIES = 20;
const RETRY_DELAY_MS = 500;

let address = null;
const waiting = [];

function learn(info) {
  address = { port: info.port, token: info.token };
  for (const resolve of waiting.splice(0)) resolve(address);
}

// Every "sidecar-ready" event replaces the address; the host's answer to one `sidecar_info`
// counts only when it is not null and no event came first.
export async function discoverAgent() {
  if (!inHost()) return;
  let eventArrived = false;
  try {
    await listen("sidecar-ready", (info) => {
      eventArrived = true;
      learn(info);
    });
  } catch (error) {
    console.error(`cannot listen to "sidecar-ready": ${messageOf(error)}`);
  }
  try {
    const info = await invoke("sidecar_info");
    if (info !== null && !eventArrived) learn(info);
  } catch (error) {
    console.error(`sidecar_info failed: ${messageOf(error)}`);
  }
}

// Settles once the address is known, however long that takes; outside the host it fails at once.
export function agentAddress() {
  if (!inHost()) return Promise.reject(new Error("the agent is reachable only from the desktop host"));
  if (address) return Promise.resolve(address);
  return new Promise((resolve) => waiting.push(resolve));
}

export async function callAgent(path, init = {}) {
  const { port, token } = await agentAddress();
  const headers = { ...init.headers, authorization: `Bearer ${token}`, "content-type": "application/json" };
  return fetch(`http://127.0.0.1:${port}${path}`, { ...init, headers });
}

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// One try and up to 20 retries 500 ms apart; true once "/health" answers with success.
export async function checkHealth() {
  for (let attempt = 0; attempt <= HEALTH_RETRIES; attempt++) {
    if (attempt > 0) await delay(RETRY_DELAY_MS);
    try {
      if ((await callAgent("/health")).ok) return true;
    } catch {
      // The agent may not listen yet: the next try tells.
    }
  }
  return false;
}
