// Runs after the inline script of the SVG document that loads it, and says whether that ran.
// Leaves something in the web view's storage for the test to find on disk.
localStorage.setItem("probe", "svg");
window.__trellisBridge__.invoke("e2e_report", { svg: true, inlineRan: window.inlineRan === true });
