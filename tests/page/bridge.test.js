// The page's reports to the program: what the page sends, and what of it the program's side
// (in its own script world) hands on to the program's object.
"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const { loadPage, reportingDocument } = require("./page_context.js");

test("the page's reports reach the program's object as typed calls, in order", () => {
  const document = reportingDocument();
  const calls = [];
  let open = null;
  // The program's side, with a channel that opens when the test says so.
  const world = loadPage(["src/platform/player_bridge.js"], {
    document, openChannel: (opened) => (open = opened),
  });
  const program = {
    shown: (...args) => calls.push(["shown", ...args]),
    failed: (...args) => calls.push(["failed", ...args]),
    savesChanged: (...args) => calls.push(["savesChanged", ...args]),
    warmedUp: (...args) => calls.push(["warmedUp", ...args]),
  };
  world("bridgeWorld.install(document, openChannel)");
  const page = loadPage(["resources/player/bridge.js"], { document, CustomEvent });
  // Made before the channel is open: they wait for it.
  page("pageBridge.warmedUp()");
  page("pageBridge.shown(1)");
  assert.deepEqual(calls, []);
  open(program);
  page(`pageBridge.failed(2, "movie")`);
  page(`pageBridge.failed(3, "ruffle-version")`);
  page("pageBridge.savesChanged()");
  assert.deepEqual(calls, [
    ["warmedUp"], ["shown", 1], ["failed", 2, "movie"], ["failed", 3, "ruffle-version"],
    ["savesChanged"],
  ]);
  assert.equal(page("pageBridge.last"), "failed 3");
});

test("anything but a report of a known kind with arguments of its types goes nowhere", () => {
  const world = loadPage(["src/platform/player_bridge.js"]);
  const call = (detail) => world(`bridgeWorld.call(${JSON.stringify(detail)})`);
  assert.deepEqual(call('["shown",7]'), ["shown", 7]);
  for (const detail of [
    '["shown","7"]', '["shown",-1]', '["shown",1.5]', '["shown"]', '["shown",1,2]',
    '["failed",1]', '["failed",1,"other"]', '["failed",1,{"x":1}]', '["saves",1]',
    '["toString"]', '["constructor",1]', '{"0":"shown","1":1}', '"shown 1"', "not json", "",
    "[]", "null",
  ]) {
    assert.equal(call(detail), null, detail);
  }
  assert.equal(world("bridgeWorld.call(undefined)"), null);
});
