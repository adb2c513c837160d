// The printing plugin's connection actions against emulated LAN printers of
// the device rig: the status check, the printer search's exact types, and a
// device monitor whose events reach the page on the connect's callback while
// the rig changes the printer. PrinterRig keeps the outcomes and ends the
// app.
(function () {
  "use strict";

  const device = (action, args) => posBridge.call("DeviceRig", action, args || []);
  const plugin = (action, args) => posBridge.call("VuvaPRNT", action, args || []);
  const report = (name, problem) => posBridge.call("PrinterRig", "report", [name, problem]);

  // Long enough for a loaded machine; the cases wait for an event, never for
  // this bound.
  const kBound = 20000;
  // What "no event comes" is watched for: two polling rounds.
  const kQuiet = 2000;

  async function settle(promise) {
    try {
      return { ok: true, value: await promise };
    } catch (e) {
      return { ok: false, status: e.status, message: e.message };
    }
  }

  // JSON text with the keys of every object in order, so that two
  // dictionaries compare by their entries alone.
  const canonical = (v) => JSON.stringify(v, (k, x) =>
    x && typeof x === "object" && !Array.isArray(x)
      ? Object.fromEntries(Object.keys(x).sort().map((key) => [key, x[key]])) : x);
  const same = (a, b) => canonical(a) === canonical(b);
  const expectSame = (problems, what, got, expected) => {
    if (!same(got, expected)) problems.push(`${what}: ${JSON.stringify(got)}, expected ${JSON.stringify(expected)}`);
  };

  // A connect and everything that arrives on its callback: the answer first,
  // then the events.
  class Channel {
    constructor(args) {
      this.results = [];
      this.listeners = [];
      const take = (ok) => (message) => {
        this.results.push(ok ? { ok, message } : { ok, message });
        for (const l of this.listeners.slice()) l();
      };
      posBridge.exec(take(true), take(false), "VuvaPRNT", "connect", args);
    }
    events() {
      return this.results.slice(1).map((r) => r.message);
    }
    names() {
      return this.events().map((e) => e.dataType);
    }
    // Resolves once pred holds of the results; rejects after the bound.
    until(pred, what) {
      return new Promise((resolve, reject) => {
        const check = () => {
          if (!pred(this)) return false;
          this.listeners = this.listeners.filter((l) => l !== check);
          clearTimeout(timer);
          resolve();
          return true;
        };
        const timer = setTimeout(() => {
          this.listeners = this.listeners.filter((l) => l !== check);
          reject({ message: `no ${what} within ${kBound} ms; got ${JSON.stringify(this.results)}` });
        }, kBound);
        if (!check()) this.listeners.push(check);
      });
    }
    answer() {
      return this.until((c) => c.results.length >= 1, "answer").then(() => this.results[0]);
    }
    eventCount(n) {
      return this.until((c) => c.events().length >= n, `${n} events`);
    }
  }

  const printerFirst = ["printerOnline", "printerPaperReady", "printerCoverClose", "cashDrawerClose"];
  const quiet = () => new Promise((resolve) => setTimeout(resolve, kQuiet));

  const cases = [
    {
      name: "the search types have their exact case",
      run: async (problems) => {
        expectSame(problems, "lan", await settle(plugin("portDiscovery", ["lan"])), { ok: true, value: [] });
        expectSame(problems, "Wifi", await settle(plugin("portDiscovery", ["Wifi"])), { ok: true, value: [] });
      },
    },
    {
      name: "checkStatus where nothing listens names the port",
      run: async (problems) => {
        const vacant = await device("vacant");
        expectSame(problems, "reply", await settle(plugin("checkStatus", [vacant, "VuvaLine"])),
                   { ok: false, status: 9, message: `Fail to Open Port: ${vacant}` });
        expectSame(problems, "no name", await settle(plugin("checkStatus", [])),
                   { ok: false, status: 9, message: "Fail to Open Port: no port name" });
      },
    },
    {
      name: "checkStatus reads the cover and a firmware text that is no UTF-8",
      run: async (problems) => {
        // "RAD", C3 FF, "143 Ver1.0"
        const { portName } = await device("start", [{ firmwareHex: "52 41 44 C3 FF 31 34 33 20 56 65 72 31 2E 30" }]);
        const closed = await settle(plugin("checkStatus", [portName, "VuvaLine"]));
        expectSame(problems, "cover closed", closed, {
          ok: true,
          value: {
            FirmwareVersion: "1.0", ModelName: "RAD\ufffd\ufffd143 ", coverOpen: false, cutterError: false,
            offline: false, overTemp: false, receiptPaperEmpty: false,
          },
        });
        await device("set", [portName, { coverOpen: true }]);
        // An open cover takes the printer offline, and an offline printer is
        // not asked for its firmware.
        const open = await settle(plugin("checkStatus", [portName, "VuvaLine"]));
        expectSame(problems, "cover open", open, {
          ok: true,
          value: { coverOpen: true, cutterError: false, offline: true, overTemp: false, receiptPaperEmpty: false },
        });
        await device("stop", [portName]);
      },
    },
    {
      name: "a connect with the reader is answered, then every change arrives once and in order",
      run: async (problems) => {
        const { portName } = await device("start", [{}]);
        const channel = new Channel([portName, "VuvaLine", true]);
        expectSame(problems, "answer", await channel.answer(), { ok: true, message: "Printer Connected" });
        // The first round: the printer task's four in order, the reader's
        // task beside it.
        await channel.eventCount(5);
        const first = channel.names();
        expectSame(problems, "first round, printer", first.filter((n) => n !== "barcodeReaderConnect"), printerFirst);
        expectSame(problems, "first round, reader", first.filter((n) => n === "barcodeReaderConnect"),
                   ["barcodeReaderConnect"]);

        // Each change and the events it must bring; an open cover and an empty
        // roll also take the printer offline.
        const steps = [
          [{ coverOpen: true }, ["printerOffline", "printerCoverOpen"]],
          [{ coverOpen: false }, ["printerOnline", "printerCoverClose"]],
          [{ paperEmpty: true }, ["printerOffline", "printerPaperEmpty"]],
          [{ paperNearEmpty: true }, []],
          [{ paperEmpty: false }, ["printerOnline", "printerPaperNearEmpty"]],
          [{ paperNearEmpty: false }, ["printerPaperReady"]],
          [{ drawerSwitch: true }, ["cashDrawerOpen"]],
          [{ drawerSwitch: false }, ["cashDrawerClose"]],
          [{ offline: true }, ["printerOffline"]],
          [{ offline: false }, ["printerOnline"]],
        ];
        const expected = first.slice();
        for (const [state, brings] of steps) {
          await device("set", [portName, state]);
          expected.push(...brings);
          await channel.eventCount(expected.length);
        }
        await device("scan", [portName, "AB\r\n"]);
        expected.push("barcodeDataReceive");
        await channel.eventCount(expected.length);
        const scanned = channel.events()[expected.length - 1];
        expectSame(problems, "scan", scanned, { dataType: "barcodeDataReceive", data: "AB" });

        // A print without a port name goes through the monitor's port.
        const printed = await settle(plugin("print", [null, "VuvaLine", [{ append: "Hi\n" }]]));
        expectSame(problems, "print", printed, { ok: true, value: "Success!" });
        const { hex } = await device("received", [portName]);
        if (!` ${hex} `.includes(" 1B 40 48 69 0A ")) problems.push(`the printer received ${hex}`);

        // The printer goes away: it becomes unreachable, and so does the reader.
        await device("stop", [portName]);
        await channel.until((c) => c.names().includes("printerImpossible") &&
                                   c.names().includes("barcodeReaderImpossible"), "unreachable printer");
        const names = channel.names();
        expectSame(problems, "events", names.filter((n) => n !== "barcodeReaderImpossible"),
                   expected.concat(["printerImpossible"]));
        expectSame(problems, "reader unreachable", names.filter((n) => n === "barcodeReaderImpossible"),
                   ["barcodeReaderImpossible"]);
        if (!channel.results.every((r) => r.ok)) problems.push(`an error arrived: ${JSON.stringify(channel.results)}`);
        expectSame(problems, "disconnect", await settle(plugin("disconnect")), { ok: true, value: "Printer Disconnected!" });
      },
    },
    {
      name: "after a disconnect no event comes",
      run: async (problems) => {
        const { portName } = await device("start", [{}]);
        const channel = new Channel([portName, "VuvaLine"]);
        expectSame(problems, "answer", await channel.answer(), { ok: true, message: "Printer Connected" });
        await channel.eventCount(printerFirst.length);
        expectSame(problems, "first round", channel.names(), printerFirst);
        expectSame(problems, "disconnect", await settle(plugin("disconnect")), { ok: true, value: "Printer Disconnected!" });
        const seen = channel.results.length;
        await device("set", [portName, { coverOpen: true }]);
        await quiet();
        expectSame(problems, "events after the disconnect", channel.results.slice(seen), []);
        await device("stop", [portName]);
      },
    },
  ];

  async function main() {
    for (const c of cases) {
      const problems = [];
      try {
        await c.run(problems);
      } catch (e) {
        problems.push(`failed: ${JSON.stringify(e)}`);
      }
      await report(c.name, problems.length ? problems.join("; ") : null);
    }
    await posBridge.call("PrinterRig", "finish");
  }

  window.addEventListener("error", (e) => report("script", `error: ${e.message}`));
  main().catch((e) => report("page", `failed: ${JSON.stringify(e)}`).then(() => posBridge.call("PrinterRig", "finish")));
})();
