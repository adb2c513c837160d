// What the hostile pages share: their list of problems, settling a call,
// and telling the recorder plugin how the page went.
const hostile = (() => {
  "use strict";

  const problems = [];
  window.addEventListener("error", (e) => problems.push(`script error: ${e.message}`));

  async function settle(promise) {
    try {
      return { ok: true, value: await promise };
    } catch (e) {
      return { ok: false, status: e.status, message: e.message };
    }
  }

  // Settles a call; a call left unanswered for `seconds` is a problem (the
  // guard only ends a wait that would otherwise last for ever).
  async function answered(what, promise, seconds = 30) {
    let timer;
    const guard = new Promise((resolve) => {
      timer = setTimeout(() => resolve({ unanswered: true }), seconds * 1000);
    });
    const result = await Promise.race([settle(promise), guard]);
    clearTimeout(timer);
    if (result.unanswered) problems.push(`${what}: no answer`);
    return result;
  }

  function expect(what, got, wanted) {
    const [g, w] = [JSON.stringify(got), JSON.stringify(wanted)];
    if (g !== w) problems.push(`${what}: got ${g}, expected ${w}`);
  }

  // An error answer whose message holds `fragment`.
  function expectError(what, result, fragment) {
    if (result.ok || typeof result.message !== "string" || !result.message.includes(fragment)) {
      problems.push(`${what}: got ${JSON.stringify(result)}, expected an error with "${fragment}"`);
    }
  }

  function nested(depth) {
    let value = [];
    for (let i = 0; i < depth; i++) value = [value];
    return value;
  }

  // A call posted past the bridge, with a callback the bridge knows: the
  // callback id comes from a call that the recorder holds unanswered.
  function postRaw(message) {
    return new Promise((resolve, reject) => {
      const callbackId = posBridge.exec(resolve, (text, status) => reject({ message: text, status }),
                                        "Recorder", "hold", []);
      window.webkit.messageHandlers.posBridge.postMessage(message(callbackId));
    });
  }

  function finish(expectedLogLines = []) {
    return posBridge.call("Recorder", "finishHostile", [problems, expectedLogLines]);
  }

  return { problems, settle, answered, expect, expectError, nested, postRaw, finish };
})();
