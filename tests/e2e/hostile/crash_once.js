// On its first load the page leaves a call waiting and crashes its own
// process (posting a 30,000-deep array past the bridge does it). The app
// loads it again; the second load finds the first one's call dropped.
(async () => {
  "use strict";
  const loads = await posBridge.call("Recorder", "loads", []);
  if (loads === 1) {
    posBridge.exec(null, null, "Recorder", "hold", []);
    await posBridge.call("Recorder", "echo", []);  // the hold has arrived
    window.webkit.messageHandlers.posBridge.postMessage(hostile.nested(30000));
    return;
  }
  hostile.expect("loads", loads, 2);
  const held = await posBridge.call("Recorder", "releaseHeld", []);
  hostile.expect("calls held by the first load", held.length, 1);
  await hostile.finish([
    "The page ended; loading the start page again (1 of 3 within a minute)",
    ...held.map((id) => `Result dropped: no call waits on callback ${id}`),
  ]);
})().catch((e) => hostile.problems.push(`crash page failed: ${(e && e.stack) || JSON.stringify(e)}`) && hostile.finish());
