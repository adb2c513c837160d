// The alert-reporting senders against emulated LAN printers of the printer
// rig: nothing on a page reaches them, so the sender rig runs them natively
// on the background runner. Each case sends a job, checks the answer and the
// bytes the printer received, then the alert: none up, or one dialog over
// the app's window that is described and closed with its OK button. The
// printer rig keeps the outcomes and ends the app (rig_cases.js).
(function () {
  "use strict";

  const senders = (action, args) => posBridge.call("SenderRig", action, args || []);
  const rig = (action, args) => posBridge.call("PrinterRig", action, args || []);

  // ESC @ "Hi" LF
  const job = [0x1b, 0x40, 0x48, 0x69, 0x0a];
  const jobHex = "1B 40 48 69 0A";

  const alert = (title, message) => ({
    title,
    message,
    buttons: ["OK"],
    overAppWindow: true,
    modal: true,
    visible: true,
    closed: true,
  });

  // Each case: the printer ("printer": options of a printer of the rig's,
  // "vacant": an address where nothing listens, "none": no port at all),
  // the form, whether the rig opens the port itself, the answer, whether
  // the job must (or must not) reach the printer, and the alert or null.
  const cases = [
    { name: "by name, checked", printer: {}, form: "checked", result: true, printed: true, alert: null },
    { name: "by name, status only", printer: {}, form: "statusOnly", result: true, printed: true, alert: null },
    {
      name: "by name, checked, offline",
      printer: { offline: true },
      form: "checked",
      result: false,
      printed: false,
      alert: alert("Printer Error", "Printer is offline (BeginCheckedBlock)"),
    },
    {
      name: "by name, nobody listens",
      vacant: true,
      form: "checked",
      result: false,
      alert: alert("Fail to Open Port", ""),
    },
    {
      name: "by name, status only, nobody listens",
      vacant: true,
      form: "statusOnly",
      result: false,
      alert: alert("Fail to Open Port", ""),
    },
    { name: "a port opened by the caller, checked", printer: {}, ownPort: true, form: "checked", result: true, printed: true, alert: null },
    {
      name: "a port opened by the caller, status only",
      printer: {},
      ownPort: true,
      form: "statusOnly",
      result: true,
      printed: true,
      alert: null,
    },
    {
      name: "a port opened by the caller, checked, offline",
      printer: { offline: true },
      ownPort: true,
      form: "checked",
      result: false,
      printed: false,
      alert: alert("Printer Error", "Printer is offline (BeginCheckedBlock)"),
    },
    {
      name: "no port of the caller's",
      none: true,
      ownPort: true,
      form: "checked",
      result: false,
      alert: alert("Fail to Open Port", ""),
    },
  ];

  // Objects compared whatever the order of their keys.
  const canonical = (v) =>
    v && typeof v === "object" && !Array.isArray(v)
      ? Object.fromEntries(Object.keys(v).sort().map((k) => [k, canonical(v[k])]))
      : v;
  const same = (a, b) => JSON.stringify(canonical(a)) === JSON.stringify(canonical(b));

  async function run(c) {
    let portName = null;
    if (c.printer) portName = (await rig("start", [c.printer])).portName;
    if (c.vacant) portName = await rig("vacant");
    const sent = await senders("send", [{ form: c.form, portName, ownPort: !!c.ownPort, job }]);
    const problems = [];
    if (sent.result !== c.result) problems.push(`answered ${sent.result}, expected ${c.result}`);
    if (c.printer) {
      const record = await rig("record", [portName]);
      if (` ${record.hex} `.includes(` ${jobHex} `) !== c.printed) problems.push(`the printer received ${record.hex}`);
    }
    // The alert is handed to the main queue before the answer, so by now
    // it is up if there is one.
    if (c.alert === null) {
      const up = await senders("dialogs");
      if (up.length !== 0) problems.push(`dialogs up: ${JSON.stringify(up)}`);
    } else {
      const pressed = await senders("pressOK");
      if (!same(pressed, c.alert)) problems.push(`alert ${JSON.stringify(pressed)}, expected ${JSON.stringify(c.alert)}`);
      const left = await senders("dialogs");
      if (left.length !== 0) problems.push(`dialogs left: ${JSON.stringify(left)}`);
    }
    return problems.length ? problems.join("; ") : null;
  }

  runRigCases(cases, run);
})();
