// Puts an external link over the placeholder page, where the test clicks it, and tells the test
// that it is in place.
document.addEventListener("DOMContentLoaded", async () => {
  const link = document.createElement("a");
  link.href = "https://example.test/from-the-placeholder?via=click#top";
  link.target = "_blank";
  link.textContent = "external";
  link.style.cssText = "position:fixed;left:0;top:0;width:120px;height:120px;display:block;z-index:2147483647;background:#c00";
  document.body.append(link);
  await fetch(`${window.__TRELLIS_TEST__.recorder}/done`, { method: "POST", body: "{}" });
});
