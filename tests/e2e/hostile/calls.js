// Calls that break naive bridges: each gets an answer, and the main process
// stays within its memory while it refuses what is too large.
(async () => {
  "use strict";
  const { answered, expect, expectError, nested, postRaw, finish, problems } = hostile;
  const echo = (what, args) => answered(what, posBridge.call("Recorder", "echo", args));
  const MiB = 1024 * 1024;

  // A text cut inside a character pair still reaches the plugin.
  expect("lone surrogates", await echo("lone surrogates", ["cut \ud83e", "\udcfe low", "pair \ud83e\uddfe"]),
         { ok: true, value: ["cut \ufffd", "\ufffd low", "pair \ud83e\uddfe"] });
  const rawSurrogate = await answered("a lone surrogate in a posted text", postRaw(
      (id) => `{"callbackId":"${id}","service":"Recorder","action":"echo","args":["cut \ud83e"]}`));
  expect("a lone surrogate in a posted text", rawSurrogate, { ok: true, value: ["cut \ufffd"] });

  // What cannot be written as JSON fails at once on the page.
  const cyclic = { name: "loop" };
  cyclic.self = cyclic;
  expectError("cyclic object", await echo("cyclic object", [cyclic]), "cannot be sent");
  expectError("60,000 levels", await echo("60,000 levels", [nested(60000)]), "cannot be sent");
  // What the page can write but the native side will not read deep.
  expectError("30,000 levels", await echo("30,000 levels", [nested(30000)]), "nested deeper than 256 levels");
  expectError("60,000 levels posted as text", await answered("60,000 levels posted as text", postRaw(
      (id) => `{"callbackId":"${id}","service":"Recorder","action":"echo","args":${"[".repeat(60000)}${"]".repeat(60000)}}`)),
      "nested deeper than 256 levels");

  // Arguments that are no list.
  for (const args of ["solo", { 0: "a" }, 5, null]) {
    expectError(`arguments ${JSON.stringify(args)}`, await echo(`arguments ${JSON.stringify(args)}`, args), "must be an array");
  }
  expectError("arguments no list, posted as text", await answered("arguments no list, posted as text", postRaw(
      (id) => `{"callbackId":"${id}","service":"Recorder","action":"echo","args":"solo"}`)), "args must be a list");
  expectError("a message that is no text", await answered("a message that is no text", postRaw(
      (id) => ({ callbackId: id, service: "Recorder", action: "echo", args: [] }))), "must be a JSON text");

  // A message above the limit is refused before it is read.
  const before = await posBridge.call("Recorder", "resetPeakMemory", []);
  expectError("a 48 MiB message", await echo("a 48 MiB message", ["x".repeat(48 * MiB)]), "larger than 33554432 bytes");
  const afterMessage = await posBridge.call("Recorder", "memory", []);
  const messageGrowth = (afterMessage.peak - before.now) / 1024;
  console.log(`a 48 MiB message raised the main process's peak by ${messageGrowth.toFixed(0)} MiB`);
  if (messageGrowth > 200) problems.push(`a 48 MiB message raised the peak by ${messageGrowth.toFixed(0)} MiB`);

  // A large bundle file is streamed, not held whole.
  const size = 200 * MiB;
  await posBridge.call("Recorder", "makeFile", ["large.bin", size]);
  const start = await posBridge.call("Recorder", "resetPeakMemory", []);
  let received = 0;
  try {
    const reader = (await fetch("large.bin")).body.getReader();
    for (let part = await reader.read(); !part.done; part = await reader.read()) received += part.value.length;
  } catch (e) {
    problems.push(`large.bin: ${e}`);
  }
  expect("large.bin bytes", received, size);
  const afterFile = await posBridge.call("Recorder", "memory", []);
  const fileGrowth = (afterFile.peak - start.now) / 1024;
  console.log(`a 200 MiB file raised the main process's peak by ${fileGrowth.toFixed(0)} MiB`);
  if (fileGrowth > 50) problems.push(`a 200 MiB file raised the peak by ${fileGrowth.toFixed(0)} MiB`);

  // The folder's hidden files are not served; its page's files are.
  const load = (name) => fetch(name).then((r) => r.json()).then((v) => v.from, (e) => "refused");
  expect("a visible file", await load("visible.json"), "the bundle");
  expect("a dotfile", await load(".secret.json"), "refused");
  expect("a file in a dot folder", await load(".hidden/inside.json"), "refused");

  await finish();
})().catch((e) => hostile.problems.push(`calls page failed: ${(e && e.stack) || JSON.stringify(e)}`) && hostile.finish());
