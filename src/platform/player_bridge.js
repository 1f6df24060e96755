// The program's side of the page, in a script world of its own (the program installs it there
// with Qt's qwebchannel.js): it takes the page's reports (bridge.js) and hands each to the
// program's bridge object. Only reports of the known kinds with arguments of the right types go
// on; anything else dispatched under the same name is dropped.
"use strict";

const bridgeWorld = {
  reasons: new Set(["movie", "ruffle-version"]),

  // The call on the program's object a report stands for, [method, ...arguments]; null for
  // anything that is not a report.
  call(detail) {
    if (typeof detail !== "string") return null;
    let message;
    try {
      message = JSON.parse(detail);
    } catch (error) {
      return null;
    }
    if (!Array.isArray(message)) return null;
    const [kind, ...args] = message;
    const serial = args[0];
    const isSerial = Number.isSafeInteger(serial) && serial >= 0;
    if (kind === "shown" && args.length === 1 && isSerial) return ["shown", serial];
    if (kind === "failed" && args.length === 2 && isSerial && this.reasons.has(args[1])) {
      return ["failed", serial, args[1]];
    }
    if (kind === "saves" && args.length === 0) return ["savesChanged"];
    if (kind === "warm" && args.length === 0) return ["warmedUp"];
    return null;
  },

  // Reports made before the channel is open wait for it.
  install(document, openChannel) {
    let program = null;
    const waiting = [];
    document.addEventListener("gamebox-report", (event) => {
      const call = this.call(event.detail);
      if (call === null) return;
      if (program === null) {
        waiting.push(call);
      } else {
        program[call[0]](...call.slice(1));
      }
    });
    openChannel((object) => {
      program = object;
      for (const call of waiting.splice(0)) program[call[0]](...call.slice(1));
    });
  },
};

if (typeof QWebChannel === "function" && typeof qt === "object") {
  bridgeWorld.install(document, (opened) => {
    new QWebChannel(qt.webChannelTransport, (channel) => opened(channel.objects.program));
  });
}
