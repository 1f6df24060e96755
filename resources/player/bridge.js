// What the page tells the program (TShockwaveFlash, through its PlayerBridge): a movie shows its
// first frame, a movie cannot be played (and why), a game changed its saves, the warm-up is over.
// The program's object lives in a script world of its own (player_bridge.js, built into the program), where neither this
// page's scripts nor anything a game brings can call it; a report crosses to that world as a DOM
// event carrying JSON, which is all the two worlds share.
"use strict";

const pageBridge = {
  event: "gamebox-report",
  // The last report about a movie, "shown N" or "failed N": what the program last heard.
  last: "",

  send(kind, ...args) {
    document.dispatchEvent(new CustomEvent(this.event, { detail: JSON.stringify([kind, ...args]) }));
  },

  shown(serial) {
    this.last = `shown ${serial}`;
    this.send("shown", serial);
  },

  // reason: "movie" (Ruffle cannot play it) or "ruffle-version" (not the Ruffle the page is for).
  failed(serial, reason) {
    this.last = `failed ${serial}`;
    this.send("failed", serial, reason);
  },

  savesChanged() {
    this.send("saves");
  },

  warmedUp() {
    this.send("warm");
  },
};
