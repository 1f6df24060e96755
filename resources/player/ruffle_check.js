// The page is written for one Ruffle, the one the program ships (pinnedRuffle, from the npm
// package's pin): besides its API it reads the ids of Ruffle's own elements, its error screen
// (#panic) and the element that takes the keys (#container), which another Ruffle may change.
// Under any other Ruffle the page plays nothing and tells the program so.
"use strict";

const ruffleCheck = {
  // Ruffle's version as its API gives it: "0.6.0+2026-09-06", the build's date after the "+".
  fits(version, pinned) {
    return typeof version === "string" && version.split("+")[0] === pinned;
  },

  // Ruffle's API when it is the pinned Ruffle; null otherwise.
  api() {
    const source = window.RufflePlayer && typeof window.RufflePlayer.newest === "function"
      ? window.RufflePlayer.newest()
      : null;
    if (source && this.fits(source.version, pinnedRuffle)) return source;
    console.error(`Ruffle ${source ? source.version : "(none)"} is not the Ruffle ${pinnedRuffle} ` +
                  "this page is written for");
    return null;
  },

  // Ruffle's error screen has taken the player's place.
  hasPanicked(player) {
    return player.shadowRoot.querySelector("#panic") !== null;
  },

  // The element inside the player that has the keys while it has the focus; null if none.
  keysElement(player) {
    return player.shadowRoot ? player.shadowRoot.getElementById("container") : null;
  },
};
