// The start page: a few buttons that call the plugins and log the answers.
(function () {
  "use strict";

  const log = document.getElementById("log");
  function show(text, failed) {
    const item = document.createElement("li");
    item.textContent = text;  // never markup: answers are data
    if (failed) item.className = "failed";
    log.prepend(item);
    console.log(text);
  }
  function describe(value) {
    return typeof value === "string" ? value : JSON.stringify(value);
  }
  async function run(label, service, action, args, word = describe) {
    try {
      show(`${label}: ${word(await posBridge.call(service, action, args))}`, false);
    } catch (e) {
      show(`${label} failed (${e.status}): ${describe(e.message)}`, true);
    }
  }
  const port = () => document.getElementById("port-name").value;
  const emulation = () => document.getElementById("emulation").value;
  const on = (id, fn) => document.getElementById(id).addEventListener("click", fn);

  const yesNo = (answer) => (answer === 1 ? "yes" : answer === 0 ? "no" : describe(answer));
  const askTablet = () => run("Tablet", "IsTablet", "isTabletDevice", [], yesNo);

  on("is-tablet", askTablet);
  on("discover", () => run("Printers", "VuvaPRNT", "portDiscovery", ["All"]));
  on("status", () => run("Status", "VuvaPRNT", "checkStatus", [port(), emulation()]));
  on("print-text", () =>
    run("Print", "VuvaPRNT", "printRawText", [port(), emulation(), { text: "Hello from the POS\n", cutReceipt: true }]));
  on("drawer", () => run("Drawer", "VuvaPRNT", "openCashDrawer", [port(), emulation()]));

  askTablet();
})();
