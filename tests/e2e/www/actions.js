// The printing plugin's print actions besides "print" against emulated LAN
// printers of the printer rig: each case starts a printer, calls an action
// with its port name, and checks the answer and what the printer received,
// byte for byte, or, for the raster actions, dot for dot through the raster
// rig, which converts the same text or image itself and plays the raster
// back. The printer rig keeps the outcomes and ends the app (rig_cases.js).
(function () {
  "use strict";

  const rig = (action, args) => posBridge.call("PrinterRig", action, args || []);
  const raster = (action, args) => posBridge.call("RasterRig", action, args || []);

  async function settle(promise) {
    try {
      return { ok: true, value: await promise };
    } catch (e) {
      return { ok: false, status: e.status, message: e.message };
    }
  }

  const success = { ok: true, value: "Success!" };
  const failure = (message) => ({ ok: false, status: 9, message });

  // Vuva Line: the document's start, and a partial cut with feed.
  const vuvaStart = "1B 40";
  const partialCut = "0A 1B 64 33";

  // A one-shot job arrives in a checked block: the block's begin ends with
  // the print end counter's arm, and its end starts with the counter's clear
  // after a raster end (Vuva) or before the counter's request (ESC/POS).
  const blockArm = "1B 1D 03 03 00 00";
  const blockEnds = {
    vuva: "1B 2A 72 42 1B 1D 03 04 00 00 17 17",
    escpos: "1B 1D 03 04 00 00 1B 1D 03 01 00 00",
  };

  // The job's bytes inside the checked block of a record, or null when the
  // record holds no whole block.
  function jobOf(hex, printer) {
    const begin = ` ${hex} `.indexOf(` ${blockArm} `);
    const end = ` ${hex} `.lastIndexOf(` ${blockEnds[printer]} `);
    if (begin < 0 || end < begin) return null;
    return hex.slice(begin + blockArm.length + 1, Math.max(begin + blockArm.length + 1, end - 1));
  }

  // A 40 x 20 PNG: a checkerboard of black and grey ramps.
  const smallPng =
    "data:image/png;base64," +
    "iVBORw0KGgoAAAANSUhEUgAAACgAAAAUCAIAAABwJOjsAAAArUlEQVR42mNgQAUKCgrq6uq6uromJiZWVlZosklJSRkZGfn5+aWl" +
    "pTU1NWiyixcvXrVq1YYNG7Zv375371402SdPnrx+/frjx48/fvz4//8/w6jFI8JiNjY2Xl5eYWFhKSkpNNWOjo7u7u5+fn6hoaHR" +
    "0dFosk1NTZ2dnf39/dOmTZszZw6a7JEjR06dOnXx4sXr16/fu3ePAROMWjz8LR7Nx6MWj5ZcoxYPLYsBTLBTq3VYMy8AAAAASUVO" +
    "RK5CYII=";
  const receiptText = "Vuva Shop\n1 x Coffee      2.50\n2 x Cake        7.00\nTotal \u20ac      9.50\n\u0141\u00f3d\u017a";

  // Each case: the printer (rig options, or "vacant" for an address where
  // nothing listens), the action and its arguments after the port name, the
  // answer, and what the printer received: "received" (the job inside the
  // checked block), "raster" (the job is the document's start, a raster the
  // rig compares with its source, and "end"), or "nothing" (not even a
  // connection).
  const cases = [
    {
      name: "printRawText: a false cutReceipt still cuts",
      printer: {},
      action: "printRawText",
      rest: ["VuvaLine", { text: "Hi", cutReceipt: false }],
      reply: success,
      received: `${vuvaStart} 48 69 ${partialCut}`,
    },
    {
      name: "printRawText: Windows-1252, ? for what it cannot hold",
      printer: {},
      action: "printRawText",
      rest: ["VuvaLine", { text: "\u00e9\u20ac\u0141" }],
      reply: success,
      received: `${vuvaStart} E9 80 3F`,
    },
    {
      name: "openCashDrawer in EscPos pulses both drawers",
      printer: { printer: "escpos" },
      action: "openCashDrawer",
      rest: ["EscPos"],
      reply: success,
      received: "1B 40 1D 50 B4 B4 1C 43 31 1B 70 30 64 64 1B 70 31 64 64",
    },
    {
      name: "printRasterReceipt prints the text as drawn",
      printer: {},
      action: "printRasterReceipt",
      rest: ["VuvaLine", { text: receiptText, fontSize: 22.9, paperWidth: 400 }],
      reply: success,
      raster: { source: { text: receiptText, fontSize: 22, paperWidth: 400 }, end: "" },
    },
    {
      name: "printRasterData prints a data: PNG",
      printer: {},
      action: "printRasterData",
      rest: ["VuvaLine", { uri: smallPng, paperWidth: 120.7, cutReceipt: true }],
      reply: success,
      raster: { source: { uri: smallPng, paperWidth: 120 }, end: partialCut },
    },
    {
      name: "printRasterData prints a bundle image",
      printer: {},
      action: "printRasterData",
      rest: ["VuvaLine", { uri: "app://bundle/actions_logo.png" }],
      reply: success,
      raster: { source: { uri: "app://bundle/actions_logo.png", paperWidth: 576 }, end: "" },
    },
    {
      name: "printRasterData of a file outside the bundle writes nothing",
      printer: {},
      action: "printRasterData",
      rest: ["VuvaLine", { uri: "file:///etc/hostname", cutReceipt: true }],
      reply: failure("Image Error: file:///etc/hostname: not a regular file inside the bundle"),
      nothing: true,
    },
    {
      name: "printRasterData from a closed port writes nothing",
      printer: {},
      action: "printRasterData",
      vacantUri: true,
      rest: ["VuvaLine", { cutReceipt: true }],
      replyStarts: "Image Error: http://",
      nothing: true,
    },
    {
      name: "a paper width of 1e30 is a Parameter Error",
      printer: {},
      action: "printRasterReceipt",
      rest: ["VuvaLine", { text: "Hi", paperWidth: "1e30" }],
      reply: failure("Parameter Error: paperWidth 1e30 is out of range"),
      nothing: true,
    },
  ];

  async function run(c) {
    const { portName } = await rig("start", [c.printer]);
    const rest = JSON.parse(JSON.stringify(c.rest));
    if (c.vacantUri) {
      // An address where nothing listens, on the rig's network.
      const vacant = (await rig("vacant")).replace(/^TCP:/, "");
      rest[1].uri = `http://${vacant}:9/logo.png`;
    }
    const reply = await settle(posBridge.call("VuvaPRNT", c.action, [portName].concat(rest)));
    const problems = [];
    if (c.reply && JSON.stringify(reply) !== JSON.stringify(c.reply)) {
      problems.push(`answered ${JSON.stringify(reply)}, expected ${JSON.stringify(c.reply)}`);
    }
    if (c.replyStarts && (reply.ok || !String(reply.message).startsWith(c.replyStarts))) {
      problems.push(`answered ${JSON.stringify(reply)}, expected an error starting ${c.replyStarts}`);
    }
    const record = await rig("record", [portName]);
    const job = c.nothing ? null : jobOf(record.hex, c.printer.printer || "vuva");
    if (!c.nothing && job === null) problems.push(`received ${record.hex}, no checked block`);
    if (c.received !== undefined && job !== null && job !== c.received) {
      problems.push(`received the job ${job}, expected ${c.received}`);
    }
    if (c.nothing && (record.connections !== 0 || record.hex !== "")) {
      problems.push(`received ${record.hex} on ${record.connections} connections, expected nothing`);
    }
    if (c.raster && job !== null) {
      const start = `${vuvaStart} `;
      const end = c.raster.end ? ` ${c.raster.end}` : "";
      if (!job.startsWith(start) || !job.endsWith(end)) {
        problems.push(`received the job ${job.slice(0, 60)}...${job.slice(-30)}, not framed by ${start}and${end}`);
      } else {
        const body = job.slice(start.length, job.length - end.length);
        const { problem } = await raster("compare", [body, c.raster.source]);
        if (problem) problems.push(`the raster: ${problem}`);
      }
    }
    return problems.length ? problems.join("; ") : null;
  }

  runRigCases(cases, run);
})();
