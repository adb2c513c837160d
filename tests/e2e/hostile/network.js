// Every way a page can reach out, against a loopback listener of the
// recorder: none may get a connection or a datagram there. Each refused
// navigation is waited for by its log line; what the page only hints at
// (preconnects, prefetches) comes first, so it has had every chance to go
// out by the time the recorder counts, at the end.
(async () => {
  "use strict";
  const { problems, finish } = hostile;
  const call = (action, args) => posBridge.call("Recorder", action, args);
  const refused = (uri) => call("waitForLog", [`Navigation outside the bundle refused: ${uri}`, 1]);

  const origin = await call("listen", []);
  const origins = [origin, origin.replace("http:", "https:")];

  for (const o of origins) {
    for (const rel of ["preconnect", "dns-prefetch", "prefetch", "preload"]) {
      const link = document.createElement("link");
      link.rel = rel;
      link.href = `${o}/${rel}`;
      if (rel === "preload") link.as = "fetch";
      document.head.append(link);
    }
  }

  const target = document.getElementById("target");
  const box = target.getBoundingClientRect();
  for (const o of origins) {
    // Links, followed by script and by a click of the mouse.
    const scripted = document.createElement("a");
    scripted.href = `${o}/script-click`;
    document.body.append(scripted);
    scripted.click();
    await refused(`${o}/script-click`);

    target.href = `${o}/mouse-click`;
    await call("click", [box.left + box.width / 2, box.top + box.height / 2]);
    await refused(`${o}/mouse-click`);

    // Forms, both ways.
    for (const method of ["get", "post"]) {
      const form = document.createElement("form");
      form.method = method;
      form.action = `${o}/form-${method}`;
      const field = document.createElement("input");
      field.name = "field";
      field.value = "1";
      form.append(field);
      document.body.append(form);
      form.submit();
      await refused(`${o}/form-${method}`);
    }

    window.location = `${o}/location`;
    await refused(`${o}/location`);

    const frame = document.createElement("iframe");
    frame.src = `${o}/frame`;
    document.body.append(frame);
    await refused(`${o}/frame`);

    // A new window, from script and from a click.
    if (window.open(`${o}/open`) !== null) problems.push("window.open gave a window");
    target.href = `${o}/new-window`;
    target.target = "_blank";
    await call("click", [box.left + box.width / 2, box.top + box.height / 2]);
    target.removeAttribute("target");
    await call("waitForLog", [`refused: ${o}/new-window`, 1]);  // as a window or as a navigation

    // Loads that are no navigation.
    await new Promise((resolve) => {
      const socket = new WebSocket(o.replace("http", "ws"));
      socket.onerror = socket.onclose = () => resolve();
    });
    navigator.sendBeacon(`${o}/beacon`, "x");
  }

  await finish();
})().catch((e) => hostile.problems.push(`network page failed: ${(e && e.stack) || JSON.stringify(e)}`) && hostile.finish());
