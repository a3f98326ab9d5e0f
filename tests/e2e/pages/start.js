// Opens the page that the test asked for.
location.replace(window.__TRELLIS_TEST__.page);
