// What the printing pages share: settle(promise) gives a call's outcome as
// one value, and runRigCases(cases, run) runs run(c) for each
// case in turn (it answers a problem text, or null when the case held),
// reports each outcome to "PrinterRig", and has the rig end the app after
// the last one. A case that throws is reported with what it threw; an error
// of the page's script is reported as a case of its own.
(function () {
  "use strict";

  const rig = (action, args) => posBridge.call("PrinterRig", action, args || []);

  // A call's outcome as one value: {ok: true, value} or {ok: false, status,
  // message}.
  window.settle = async function (promise) {
    try {
      return { ok: true, value: await promise };
    } catch (e) {
      return { ok: false, status: e.status, message: e.message };
    }
  };

  window.runRigCases = function (cases, run) {
    async function main() {
      for (const c of cases) {
        let problem;
        try {
          problem = await run(c);
        } catch (e) {
          problem = `failed: ${JSON.stringify(e)}`;
        }
        await rig("report", [c.name, problem]);
      }
      await rig("finish");
    }
    window.addEventListener("error", (e) => rig("report", ["script", `error: ${e.message}`]));
    main().catch((e) => rig("report", ["page", `failed: ${JSON.stringify(e)}`]).then(() => rig("finish")));
  };
})();
