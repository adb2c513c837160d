// The printer search of the printing plugin, run for real: the page's
// network namespace has one LAN interface, on which the device rig's
// printer answers the search. PrinterRig keeps the outcomes and ends the app.
(function () {
  "use strict";

  const device = (action, args) => posBridge.call("DeviceRig", action, args || []);
  const plugin = (action, args) => posBridge.call("VuvaPRNT", action, args || []);
  const report = (name, problem) => posBridge.call("PrinterRig", "report", [name, problem]);

  async function main() {
    let printer;
    try {
      const { portName } = await device("start", [{ onSearchLan: true, macAddress: "00:11:62:26:01:02" }]);
      printer = { portName, macAddress: "00:11:62:26:01:02", modelName: "RAD143 (RAD_O-001)" };
    } catch (e) {
      await report("the printer on the search interface", `failed: ${JSON.stringify(e)}`);
      return posBridge.call("PrinterRig", "finish");
    }
    // Only the LAN has a printer here; "All" runs the other searches too.
    for (const type of ["LAN", "All"]) {
      let problem = null;
      try {
        const found = await plugin("portDiscovery", [type]);
        const fields = (info) => Object.keys(printer).map((k) => [k, info[k]]);
        const matches = Array.isArray(found) && found.length === 1 &&
          Object.keys(found[0]).length === Object.keys(printer).length &&
          JSON.stringify(fields(found[0])) === JSON.stringify(fields(printer));
        if (!matches) {
          problem = `found ${JSON.stringify(found)}, expected ${JSON.stringify([printer])}`;
        }
      } catch (e) {
        problem = `failed: ${JSON.stringify(e)}`;
      }
      await report(`portDiscovery ${type}`, problem);
    }
    await posBridge.call("PrinterRig", "finish");
  }

  window.addEventListener("error", (e) => report("script", `error: ${e.message}`));
  main().catch((e) => report("page", `failed: ${JSON.stringify(e)}`).then(() => posBridge.call("PrinterRig", "finish")));
})();
