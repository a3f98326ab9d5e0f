// Waits for the test's release of step `step` (the recorder's /next). A navigation that starts
// loading and is stopped may take the page's requests down with it: ask again.
export async function released(recorder, step) {
  for (;;) {
    try {
      return await fetch(`${recorder}/next?step=${step}`);
    } catch (error) {}
  }
}
