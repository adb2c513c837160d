// The printing plugin's "print" action against emulated LAN printers: each
// case starts a printer through the rig, prints, and checks the answer and
// the bytes the printer received. The rig reports and ends the app
// (rig_cases.js).
(function () {
  "use strict";

  const rig = (action, args) => posBridge.call("PrinterRig", action, args || []);

  const success = { ok: true, value: "Success!" };
  const failure = (message) => ({ ok: false, status: 9, message });
  const hi = [{ append: "Hi\n" }];
  const hiHex = "48 69 0A";

  // The document frame of each language around "Hi\n".
  const vuvaJob = `1B 40 ${hiHex}`;
  // Raster only: the text itself prints nothing.
  const graphicJob = "1B 2A 72 41 1B 2A 72 50 30 00 1B 2A 72 45 31 00 1B 2A 72 42";
  const escPosJob = `1B 40 1D 50 B4 B4 1C 43 31 ${hiHex}`;
  const escPosMobileJob = `1B 40 1C 43 31 ${hiHex}`;

  // A receipt line long enough that the printer goes offline in its middle.
  const longLine = "0123456789".repeat(20) + "\n";

  // Each case: how to reach a printer ("printer": rig options, "vacant": an
  // address without one, or a port name value of its own), the arguments
  // after the port name, the answer, and the hex the printer must (or must
  // not) have received.
  const cases = [
    {
      name: "the interpreter fixture",
      printer: {},
      rest: ["VuvaLine", [{ appendInternational: "UK" }, { appendEncoding: "Windows-1252" }, { append: "\u20ac5\n" },
                          { appendCutPaper: null }]],
      reply: success,
      received: "1B 40 1B 52 03 80 35 0A 0A 1B 64 33",
    },
    { name: "emulation VuvaPRNT", printer: { printer: "portable" }, rest: ["VuvaPRNT", hi], reply: success, received: vuvaJob },
    { name: "emulation VuvaPRNTL", printer: { printer: "portable" }, rest: ["VuvaPRNTL", hi], reply: success, received: vuvaJob },
    { name: "emulation VuvaLine", printer: {}, rest: ["VuvaLine", hi], reply: success, received: vuvaJob },
    { name: "emulation VuvaGraphic", printer: {}, rest: ["VuvaGraphic", hi], reply: success, received: graphicJob },
    { name: "emulation EscPos", printer: { printer: "escpos" }, rest: ["EscPos", hi], reply: success, received: escPosJob },
    {
      name: "emulation EscPosMobile",
      printer: { printer: "portable" },
      rest: ["EscPosMobile", hi],
      reply: success,
      received: escPosMobileJob,
    },
    { name: "emulation VuvaDotImpact", printer: {}, rest: ["VuvaDotImpact", hi], reply: success, received: vuvaJob },
    { name: "an unknown emulation name", printer: {}, rest: ["vuvaline", hi], reply: success, received: vuvaJob },
    {
      name: "offline",
      printer: { offline: true },
      rest: ["VuvaLine", hi],
      reply: failure("Printer Error: Printer is offline (BeginCheckedBlock)"),
      notReceived: hiHex,
    },
    {
      name: "offline in the middle of the job",
      printer: { offlineAfterBytes: 60 },
      rest: ["VuvaLine", [{ append: longLine }]],
      reply: failure("Printer Error: Printer is offline (EndCheckedBlock)"),
    },
    { name: "no listener", vacant: true, rest: ["VuvaLine", hi], reply: failure("Fail to Open Port: ") },
    { name: "a numeric port name", portName: 9100, rest: ["VuvaLine", hi], reply: failure("Fail to Open Port: ") },
    {
      name: "no port name",
      portName: null,
      rest: ["VuvaLine", hi],
      reply: failure("Not connected: Please connect to the printer before sending commands."),
    },
    {
      name: "a character outside US-ASCII",
      printer: {},
      rest: ["VuvaLine", [{ append: "Caf\u00e9\n" }]],
      reply: success,
      received: "1B 40 43 61 66 3F 0A",
    },
    {
      name: "a lone surrogate",
      printer: {},
      rest: ["VuvaLine", [{ append: "A\ud800B\n" }]],
      reply: success,
      received: "1B 40 41 3F 42 0A",
    },
  ];

  async function run(c) {
    let portName = c.portName;
    if (c.printer) portName = (await rig("start", [c.printer])).portName;
    if (c.vacant) portName = await rig("vacant");
    const reply = await settle(posBridge.call("VuvaPRNT", "print", [portName].concat(c.rest)));
    const problems = [];
    if (JSON.stringify(reply) !== JSON.stringify(c.reply)) {
      problems.push(`answered ${JSON.stringify(reply)}, expected ${JSON.stringify(c.reply)}`);
    }
    if (c.printer) {
      const record = await rig("record", [portName]);
      if (c.received && !` ${record.hex} `.includes(` ${c.received} `)) {
        problems.push(`received ${record.hex}, without ${c.received}`);
      }
      if (c.notReceived && ` ${record.hex} `.includes(` ${c.notReceived} `)) {
        problems.push(`received ${record.hex}, with ${c.notReceived}`);
      }
    }
    return problems.length ? problems.join("; ") : null;
  }

  runRigCases(cases, run);
})();
