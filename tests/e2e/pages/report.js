// Sends what a page observed to the test's recorder, then tells it that the page is done.
export async function report(results) {
  const { recorder } = window.__TRELLIS_TEST__;
  await fetch(`${recorder}/report`, { method: "POST", body: JSON.stringify(results) });
  await fetch(`${recorder}/done`, { method: "POST", body: "{}" });
}
