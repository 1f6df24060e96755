// The page's stand-in for the local storage: which game a save Ruffle names belongs to and
// under which name it is kept, the game's quota, and what the program is told and handed.
"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const { loadPage, reportingDocument } = require("./page_context.js");

function savesPage() {
  const document = reportingDocument();
  const page = loadPage(["resources/player/bridge.js", "resources/player/saves.js"], {
    document, CustomEvent, URL, TextEncoder, DOMException,
  });
  return { page, document };
}

// The movie 游戏.swf unpacked into /tmp/gamebox-1, as the program hands its address.
const movieUrl = "file:///tmp/gamebox-1/%E6%B8%B8%E6%88%8F.swf";
const movie = "%E6%B8%B8%E6%88%8F.swf";

test("a save Ruffle names is kept under the name that does not change between computers", () => {
  const { page } = savesPage();
  page(`movieSaves.begin(${JSON.stringify(movieUrl)}, {})`);
  page(`movieSaves.begin("file:///tmp/gamebox-1/other.swf", {})`);
  page(`movieSaves.begin(${JSON.stringify(movieUrl)}, {})`);
  const cases = [
    // the movie's own save, the movie's name decoded nowhere: as the address spells it
    [`localhost/tmp/gamebox-1/${movie}/hiscore`, { movie, name: "hiscore" }],
    [`localhost/tmp/gamebox-1/${movie}/a/b`, { movie, name: "a/b" }],
    // another movie played on the page keeps its own saves
    ["localhost/tmp/gamebox-1/other.swf/level", { movie: "other.swf", name: "level" }],
    // folders above the movie's: only the name stays
    ["localhost/tmp/gamebox-1/top", { movie, name: "/top" }],
    ["localhost/tmp/top", { movie, name: "/top" }],
    ["localhost//root", { movie, name: "/root" }],
    // not this page's
    ["localhost/home/user/x", null],
    ["example.com/tmp/gamebox-1/x", null],
    ["", null],
  ];
  for (const [name, place] of cases) {
    assert.deepEqual(page(`movieSaves.place(${JSON.stringify(name)})`), place, name);
  }
});

test("the storage Ruffle uses reads, writes and removes the game's saves", () => {
  const { page, document } = savesPage();
  page(`movieSaves.begin("file:///tmp/gamebox-1/other.swf", {})`);
  page(`movieSaves.begin(${JSON.stringify(movieUrl)}, {"最高分": "100", "/top": "x"})`);
  const own = JSON.stringify(`localhost/tmp/gamebox-1/${movie}/最高分`);
  assert.equal(page(`localStorage[${own}]`), "100");
  assert.equal(page(`localStorage.getItem("localhost/tmp/top")`), "x");
  assert.equal(page(`${own} in localStorage`), true);
  assert.equal(page(`localStorage["localhost/home/user/x"]`), undefined);
  page(`localStorage[${own}] = "200"`);
  page(`delete localStorage["localhost/tmp/top"]`);
  page(`localStorage["localhost/tmp/gamebox-1/other.swf/level"] = "3"`);
  // The program hears once until it takes what changed.
  assert.deepEqual(document.reports, [["saves"]]);
  assert.deepEqual(page("movieSaves.take()"), {
    "游戏.swf": { "最高分": "200", "/top": null },
    "other.swf": { level: "3" },
  });
  assert.deepEqual(page("movieSaves.take()"), {});
  page(`localStorage.removeItem(${own})`);
  assert.deepEqual(document.reports, [["saves"], ["saves"]]);
  assert.equal(page(`localStorage[${own}]`), undefined);
});

test("what the game changed and the program has not taken survives the movie's restart", () => {
  const { page } = savesPage();
  page(`movieSaves.begin(${JSON.stringify(movieUrl)}, {"a": "1", "b": "2"})`);
  page(`localStorage["localhost/tmp/gamebox-1/${movie}/a"] = "9"`);
  page(`delete localStorage["localhost/tmp/gamebox-1/${movie}/b"]`);
  // The program hands over what it keeps, which does not hold the changes yet.
  page(`movieSaves.begin(${JSON.stringify(movieUrl)}, {"a": "1", "b": "2"})`);
  assert.equal(page(`localStorage["localhost/tmp/gamebox-1/${movie}/a"]`), "9");
  assert.equal(page(`localStorage["localhost/tmp/gamebox-1/${movie}/b"]`), undefined);
});

test("a save that takes the game past what is kept is refused, the game's others kept", () => {
  const { page } = savesPage();
  page(`movieSaves.begin(${JSON.stringify(movieUrl)}, {})`);
  page("movieSaves.largestGame = 200");
  const name = (save) => JSON.stringify(`localhost/tmp/gamebox-1/${movie}/${save}`);
  page(`localStorage[${name("small")}] = "x".repeat(50)`);
  assert.throws(() => page(`localStorage[${name("large")}] = "y".repeat(150)`),
                (error) => error.name === "QuotaExceededError");
  // Chinese text counts as the JSON file holds it, three bytes a character.
  assert.throws(() => page(`localStorage[${name("中文")}] = "汉".repeat(40)`),
                (error) => error.name === "QuotaExceededError");
  // Smaller than before is always allowed.
  page(`localStorage[${name("small")}] = "x"`);
  assert.deepEqual(page("movieSaves.take()"), { "游戏.swf": { small: "x" } });
});
