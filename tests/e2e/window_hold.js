// Holds the page at its start until the test lets it go, then tells the test once the page has
// painted. A synchronous request stops the page's process, so nothing of the page is drawn.
const { recorder } = window.__TRELLIS_TEST__;
const hold = new XMLHttpRequest();
hold.open("GET", `${recorder}/hold`, false);
try {
  hold.send();
} catch {
  // The test has ended.
}
addEventListener("load", () =>
  requestAnimationFrame(() =>
    requestAnimationFrame(() => fetch(`${recorder}/done`, { method: "POST", body: "{}" })),
  ),
);
