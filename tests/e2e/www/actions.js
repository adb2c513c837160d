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
  // The hex of a text of ASCII characters, and pieces of hex joined.
  const ascii = (s) => Array.from(s, (ch) => ch.charCodeAt(0).toString(16).toUpperCase().padStart(2, "0")).join(" ");
  const join = (...pieces) => pieces.filter((p) => p !== "").join(" ");

  // The layouts' commands, written out from the Vuva Line command tables.
  const init = "1B 40", codePage1252 = "1B 1D 74 20", left = "1B 1D 61 30", center = "1B 1D 61 31";
  const fontA = "1B 1E 46 00", fontB = "1B 1E 46 01", feed1 = "1B 61 01", feed2 = "1B 61 02", lf = "0A", tab = "09";
  const double = "1B 57 01 1B 68 01", single = "1B 57 00 1B 68 00", fullCut = "0A 1B 64 32";
  const itemTabs = "1B 44 07 29 00", totalTabs = "1B 44 07 22 00";
  const headings = join(ascii("Qty."), tab, ascii("Description"), tab, ascii("Amount"), lf);
  const slip = ascii("The string isn't formatted correctly\nRemember to send a stringified JSON");
  const emptyReceipt = join(init, codePage1252, "1B 52 00", left, fontA, lf, lf, feed1, lf, left, itemTabs, headings,
                            feed1, ascii("Total"), totalTabs, "09 09", double, single, feed1, left, "1B 49 20", feed1,
                            feed2, partialCut);
  // A receipt with every part: items of 30, 31 and 60 characters, one
  // without an amount and one that is no item, an inverted notice and a QR
  // code of the transaction.
  const d30 = "Caf\u00e9 au lait, large, with milk";
  const d30hex = join(ascii("Caf"), "E9", ascii(" au lait, large, with milk"));
  const fullReceipt = JSON.stringify({
    header: { company_name: "Vuva Shop", company_street: "1 Main St", company_country: "\u00d6sterreich",
              seller: "\u0141ukasz", date: "2024-01-02", time: "10:30", alignment: "Center", divider: true },
    body: {
      product_list: [
        { quantity: 1, description: d30, amount: "10.00" },
        { quantity: 2, description: `${d30}4`, amount: 2.5 },
        { quantity: "3", description: d30 + d30, amount: 3 },
        { quantity: 1, description: "no amount" },
        "not an item",
      ],
      subtotal: "15.50", tax: "1.55", total: "17.05", divider: 1,
    },
    footer: { phone: "555", fax: "556", email: "a@b.c", alignment: "center",
              notice: { invert: true, title: "Notice", text: "Keep it" } },
    transaction_id: "T123", barcode: true, barcode_type: "QR", barcode_cell_size: 5, international: "UK", font: "B",
  });
  const dashes = ascii("-".repeat(48));
  const fullReceiptHex = join(
    init, codePage1252, "1B 52 03", center, fontB,
    double, ascii("Vuva Shop"), single, feed1,
    ascii("1 Main St"), lf, "D6", ascii("sterreich"), lf, feed1, "3F", ascii("ukasz"), lf,
    left, ascii("2024-01-02"), ascii(" ".repeat(33)), ascii("10:30"), lf, dashes, lf,
    itemTabs, headings,
    ascii("1"), tab, d30hex, tab, ascii("10.00"), feed1,
    ascii("2"), tab, d30hex, tab, ascii("2.5"), feed1, tab, ascii("4"), feed1,
    ascii("3"), tab, d30hex, tab, ascii("3"), feed1, tab, d30hex, feed1, feed1,
    feed1,
    ascii("Subtotal"), "09 09", ascii("15.50"), lf,
    ascii("Tax"), "09 09", ascii("1.55"), lf,
    ascii("Total"), totalTabs, "09 09", double, ascii("17.05"), single, feed1, dashes, lf,
    center, "1B 49 20",
    ascii("Tel. 555"), lf, ascii("Fax. 556"), lf, ascii("Email. a@b.c"), lf, feed1,
    "1B 34", ascii("Notice"), "1B 35", feed1, ascii("Keep it"), feed2,
    center,
    "1B 1D 79 53 30 02", "1B 1D 79 53 31 00", "1B 1D 79 53 32 05", "1B 1D 79 44 31 00 04 00", ascii("T123"),
    "1B 1D 79 50", feed1, ascii("T123"), lf,
    partialCut);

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
    {
      name: "printRawData without a connection",
      action: "printRawData",
      rest: ["Hi"],
      reply: failure("Not connected: Please connect to the printer before sending commands."),
    },
    // Connected: the page connects to the case's printer, calls the action
    // without a port name and disconnects.
    { name: "printRawData connected", connected: true, action: "printRawData", rest: ["\u00e9"], reply: success, received: "E9" },
    {
      name: "printRawData connected, ? for what Windows-1252 cannot hold",
      connected: true,
      action: "printRawData",
      rest: ["\u0141"],
      reply: success,
      received: "3F",
    },
    {
      name: "printData with no arguments",
      connected: true,
      action: "printData",
      rest: [],
      reply: success,
      received: "1B 40 1B 1D 74 20 1B 52 00 1B 1D 61 31 1B 1E 46 00 1B 49 20 0A 1B 64 33",
    },
    { name: "hardReset", connected: true, action: "hardReset", rest: [], reply: success, received: "1B 3F 0A 00" },
    {
      name: "setToDefaultSettings",
      connected: true,
      action: "setToDefaultSettings",
      rest: [],
      reply: success,
      received: "1B 1D 23 2A 30 30 30 30 30 0A 00 1B 1D 23 57 30 30 30 30 30 0A 00",
    },
    { name: "an empty receipt", connected: true, action: "printReceipt", rest: ["{}"], reply: success, received: emptyReceipt },
    { name: "a full receipt", connected: true, action: "printReceipt", rest: [fullReceipt], reply: success, received: fullReceiptHex },
    {
      name: "a ticket that is no JSON prints the slip",
      connected: true,
      action: "printTicket",
      rest: ["{receipt"],
      reply: success,
      received: join(init, slip, feed1, fullCut),
    },
  ];

  // Connects to a printer and resolves with the connect's answer (its first
  // result; the events that follow on the same callback are not looked at).
  function connect(portName) {
    return new Promise((resolve) => {
      let answered = false;
      const take = (ok) => (message) => {
        if (answered) return;
        answered = true;
        resolve({ ok, message });
      };
      posBridge.exec(take(true), take(false), "VuvaPRNT", "connect", [portName, "VuvaLine"]);
    });
  }

  async function run(c) {
    if (!c.printer && !c.connected) {
      const reply = await settle(posBridge.call("VuvaPRNT", c.action, c.rest));
      return JSON.stringify(reply) === JSON.stringify(c.reply)
        ? null : `answered ${JSON.stringify(reply)}, expected ${JSON.stringify(c.reply)}`;
    }
    if (c.connected) c.printer = {};
    const { portName } = await rig("start", [c.printer]);
    if (c.connected) {
      const answer = await connect(portName);
      if (!answer.ok || answer.message !== "Printer Connected") return `connect answered ${JSON.stringify(answer)}`;
    }
    const rest = JSON.parse(JSON.stringify(c.rest));
    if (c.vacantUri) {
      // An address where nothing listens, on the rig's network.
      const vacant = (await rig("vacant")).replace(/^TCP:/, "");
      rest[1].uri = `http://${vacant}:9/logo.png`;
    }
    const args = c.connected ? rest : [portName].concat(rest);
    const reply = await settle(posBridge.call("VuvaPRNT", c.action, args));
    const problems = [];
    if (c.connected) {
      const disconnected = await settle(posBridge.call("VuvaPRNT", "disconnect"));
      if (!disconnected.ok) problems.push(`disconnect answered ${JSON.stringify(disconnected)}`);
    }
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
