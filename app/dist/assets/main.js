// The placeholder home: waits for the agent behind the launch overlay, then shows what the
// host told the page.
import { agentAddress, checkHealth, discoverAgent } from "./agent.js";
import { invoke, listen, messageOf } from "./host.js";

const show = (id, text) => {
  document.getElementById(id).textContent = text;
};

async function showVersion() {
  try {
    show("host-version", await invoke("plugin:app|version"));
  } catch (error) {
    show("host-version", `unknown (${messageOf(error)})`);
  }
}

async function followDeepLinks() {
  try {
    await listen("deep-link://new-url", (urls) => show("deep-link", Array.isArray(urls) ? urls.at(-1) : String(urls)));
  } catch (error) {
    show("deep-link", `not followed (${messageOf(error)})`);
  }
}

async function waitForAgent() {
  agentAddress().then(
    ({ port }) => show("agent-address", `127.0.0.1:${port}`),
    (error) => show("agent-address", messageOf(error)),
  );
  const healthy = await checkHealth();
  show("agent-health", healthy ? "answering" : "not answering");
  const overlay = document.getElementById("launch-overlay");
  const logo = overlay.querySelector(".logo-reveal");
  // The overlay leaves once the logo's reveal has ended too, and does not come back.
  await Promise.all(logo.getAnimations().map((animation) => animation.finished));
  overlay.hidden = true;
}

discoverAgent();
showVersion();
followDeepLinks();
waitForAgent();
