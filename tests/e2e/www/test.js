// Drives every bridge path once and tells the recorder plugin what arrived.
(function () {
  "use strict";

  const problems = [];
  window.spliced = false;

  async function settle(promise) {
    try {
      return { ok: true, value: await promise };
    } catch (e) {
      return { ok: false, status: e.status, message: e.message };
    }
  }
  const record = (name, value) => posBridge.call("Recorder", "record", [name, value]);

  function keptCallback() {
    return new Promise((resolve) => {
      const seen = [];
      posBridge.exec((message) => {
        seen.push(message);
        if (message === "done") setTimeout(() => resolve(seen), 300);  // late extras would show up
      }, (message) => { seen.push({ failed: message }); resolve(seen); }, "Recorder", "events", []);
    });
  }

  // Loads from outside the bundle (a loopback listener of the recorder)
  // must fail without reaching it.
  async function loadFromOutside() {
    const origin = await posBridge.call("Recorder", "listen", []);
    const image = await new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve("loaded");
      img.onerror = () => resolve("error");
      img.src = `${origin}/pixel.gif`;
    });
    let fetched;
    try {
      await fetch(`${origin}/data.json`);
      fetched = "loaded";
    } catch (e) {
      fetched = "error";
    }
    return { image, fetch: fetched };
  }

  async function tryToLeave() {
    try {
      window.location.href = "https://leave.invalid/";
    } catch (e) {
      problems.push(`navigation threw: ${e}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 500));
    return document.getElementById("state") !== null;
  }

  async function roundTrips(count) {
    const start = performance.now();
    for (let i = 0; i < count; i++) {
      const reply = await posBridge.call("Recorder", "echo", [i]);
      if (reply[0] !== i) problems.push(`echo ${i} came back as ${JSON.stringify(reply)}`);
    }
    return { count, meanMicros: Math.round(((performance.now() - start) * 1000) / count) };
  }

  async function main() {
    const tablet = await settle(posBridge.call("IsTablet", "isTabletDevice", []));
    await record("firstReply", true);
    console.log(`isTabletDevice answered ${JSON.stringify(tablet)}`);
    await record("isTablet", tablet);

    const awkward = [
      "</script><script>window.spliced = true</script>", "line\u2028sep", "para\u2029sep",
      "quote\" back\\slash 'apos' `tick` ${x}", "emoji \u{1F9FE} receipt", "nul\u0000end", "<!-- -->",
      "\u00e9\u20ac\u00a5", "",
    ];
    await record("echo", await settle(posBridge.call("Recorder", "echoAwkward", awkward)));
    await record("spliced", window.spliced);

    await record("printer", await settle(posBridge.call("VuvaPRNT", "print", [])));
    await record("unknownAction", await settle(posBridge.call("IsTablet", "nope", [])));
    await record("unknownPlugin", await settle(posBridge.call("Nobody", "isTabletDevice", [])));
    await record("events", await keptCallback());
    await record("outsideLoads", await loadFromOutside());
    await record("bundleFetch", await fetch("bundle.json").then((r) => r.json()).catch((e) => `failed: ${e}`));
    await record("timer", await settle(posBridge.call("Recorder", "timer", [])));
    await record("stillHere", await tryToLeave());
    await record("roundTrips", await roundTrips(200));

    console.log(`page done, ${problems.length} problems`);
    await posBridge.call("Recorder", "finish", [problems]);
  }

  window.addEventListener("error", (e) => problems.push(`script error: ${e.message}`));
  main().catch((e) => {
    console.error(`test page failed: ${(e && e.stack) || JSON.stringify(e)}`);
    posBridge.call("Recorder", "finish", [problems.concat([`test page failed: ${JSON.stringify(e)}`])]);
  });
})();
