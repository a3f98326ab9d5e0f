// Parses each case's input with the web view's own URL object and reports every component.
import { report } from "./report.js";

const fields = ["href", "protocol", "username", "password", "host", "hostname", "port", "pathname", "search", "hash"];
const results = window.__URL_CASES__.map(({ input }) => {
  try {
    const url = new URL(input);
    return { input, ...Object.fromEntries(fields.map((field) => [field, url[field]])) };
  } catch {
    return { input, failure: true };
  }
});
await report(results);
