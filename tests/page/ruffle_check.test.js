// The page plays only under the Ruffle it is written for, as its API reports its version.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const test = require("node:test");
const { loadPage } = require("./page_context.js");

const quiet = { error() {}, log() {} };

function checkPage(version) {
  const RufflePlayer = version === undefined ? undefined : { newest: () => ({ version }) };
  return loadPage(["resources/player/ruffle_check.js"], {
    console: quiet, RufflePlayer, pinnedRuffle: "0.6.0",
  });
}

test("only the pinned version, whatever its build date, is the page's Ruffle", () => {
  const page = checkPage();
  const cases = [
    ["0.6.0+2026-09-06", true], ["0.6.0", true],
    ["0.6.1+2026-09-06", false], ["0.5.0+2025-01-01", false], ["0.6.0-nightly.2026.9.6", false],
    ["10.6.0", false], ["", false],
  ];
  for (const [version, fits] of cases) {
    assert.equal(page(`ruffleCheck.fits(${JSON.stringify(version)}, "0.6.0")`), fits, version);
  }
  assert.equal(page(`ruffleCheck.fits(undefined, "0.6.0")`), false);
});

test("Ruffle's API is used only when it is the pinned Ruffle", () => {
  assert.equal(checkPage("0.6.0+2026-09-06")("ruffleCheck.api() !== null"), true);
  assert.equal(checkPage("0.7.0+2027-01-01")("ruffleCheck.api()"), null);
  assert.equal(checkPage(undefined)("ruffleCheck.api()"), null);
});

// The build's player folder, when the test is given one: the page it ships is written for the
// Ruffle it ships (a pin that is a range, or a Ruffle updated without the pin, plays nothing).
test("the built page's pin is the built Ruffle's version", { skip: !process.env.PLAYER_DIR }, () => {
  const dir = process.env.PLAYER_DIR;
  const page = loadPage([path.join(dir, "ruffle_pin.js")]);
  const ruffle = fs.readFileSync(path.join(dir, "ruffle", "ruffle.js"), "utf8");
  const version = /versionNumber:"([^"]+)"/.exec(ruffle);
  assert.ok(version, "Ruffle names its version");
  assert.equal(page("pinnedRuffle"), version[1]);
});
