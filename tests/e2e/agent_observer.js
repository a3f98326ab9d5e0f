// Watches the placeholder page until it has checked the agent's health, then records what it
// shows: the agent's address and its health.
document.addEventListener("DOMContentLoaded", () => {
  const { recorder } = window.__TRELLIS_TEST__;
  const health = document.getElementById("agent-health");
  const report = async () => {
    const shown = { address: document.getElementById("agent-address").textContent, health: health.textContent };
    await fetch(`${recorder}/record`, { method: "POST", body: JSON.stringify(shown) });
    await fetch(`${recorder}/signal/observed`, { method: "POST", body: "" });
  };
  new MutationObserver((_, observer) => {
    if (health.textContent === "checking") return;
    observer.disconnect();
    report();
  }).observe(health, { childList: true, characterData: true, subtree: true });
});
