// The page side of native calls.
//
//   posBridge.call(service, action, args)        -> Promise of the message
//   posBridge.exec(success, fail, service, action, args)
//       for calls whose callback stays open (events): success and fail run
//       once per result until a result that does not keep the callback.
// `args` is an array (left out, no arguments). A call whose arguments are
// no array, or cannot be written as JSON (a cyclic object, nesting too deep
// for the script engine), fails at once and is never sent.
//
// A call goes to the native side as one JSON text, its callback id first:
//   window.webkit.messageHandlers.posBridge.postMessage(JSON.stringify({callbackId, service, action, args}));
// the native side answers every call, errors included, by calling
// posBridge.nativeCallback with the result's JSON text:
// {callbackId, status, message, keepCallback}.
(function () {
  "use strict";

  const Status = Object.freeze({
    NO_RESULT: 0, OK: 1, CLASS_NOT_FOUND: 2, INVALID_ACTION: 3, JSON_EXCEPTION: 4, ERROR: 9,
  });

  const callbacks = new Map();
  // Ids stay unique across page loads, so a result meant for a callback of
  // an earlier load never reaches a new one.
  const session = Math.random().toString(36).slice(2, 10);
  let nextId = 1;

  function handler() {
    const handlers = window.webkit && window.webkit.messageHandlers;
    return handlers ? handlers.posBridge : undefined;
  }

  function later(fn, ...values) {
    if (typeof fn === "function") setTimeout(() => fn(...values), 0);
  }

  function exec(success, fail, service, action, args) {
    const callbackId = `${service}.${session}.${nextId++}`;
    const target = handler();
    if (!target) {
      later(fail, "The native bridge is not available", Status.ERROR);
      return callbackId;
    }
    const list = args === undefined ? [] : args;
    if (!Array.isArray(list)) {
      later(fail, `The arguments of ${service}.${action} must be an array`, Status.ERROR);
      return callbackId;
    }
    let text;
    try {
      text = JSON.stringify({ callbackId, service, action, args: list });
    } catch (e) {
      later(fail, `The arguments of ${service}.${action} cannot be sent: ${(e && e.message) || e}`, Status.ERROR);
      return callbackId;
    }
    callbacks.set(callbackId, { success, fail });
    try {
      target.postMessage(text);
    } catch (e) {
      callbacks.delete(callbackId);
      later(fail, `The call could not be sent: ${e}`, Status.ERROR);
    }
    return callbackId;
  }

  function call(service, action, args) {
    return new Promise((resolve, reject) => {
      exec(resolve, (message, status) => reject({ message, status }), service, action, args);
    });
  }

  function nativeCallback(payloadText) {
    let result;
    try {
      result = JSON.parse(payloadText);
    } catch (e) {
      console.error(`posBridge: a result that is not JSON: ${e}`);
      return;
    }
    const entry = callbacks.get(result.callbackId);
    if (!entry) return;
    if (!result.keepCallback) callbacks.delete(result.callbackId);
    try {
      if (result.status === Status.OK) {
        if (entry.success) entry.success(result.message);
      } else if (result.status !== Status.NO_RESULT) {
        if (entry.fail) entry.fail(result.message, result.status);
      }
    } catch (e) {
      console.error(`posBridge: the callback of ${result.callbackId} failed: ${(e && e.stack) || e}`);
    }
  }

  Object.defineProperty(window, "posBridge", {
    value: Object.freeze({ Status, exec, call, nativeCallback }),
    writable: false,
    configurable: false,
  });
})();
