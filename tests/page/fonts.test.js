// The faces that stand for the font names games give, as Ruffle asks for them on its canvas.
"use strict";

const assert = require("node:assert/strict");
const test = require("node:test");
const { loadPage } = require("./page_context.js");

const page = loadPage(["resources/player/fonts.js"]);
const families = (kind) => page(`deviceFonts.familiesOf(${JSON.stringify(kind)})`);

test("font names games give find the installed faces of their kind", () => {
  const cases = [
    ["宋体", "song"], ["SimSun", "song"], ["仿宋_GB2312", "song"], ["新宋体", "song"],
    ["黑体", "hei"], ["Microsoft YaHei", "hei"], ["微软雅黑", "hei"], ["幼圆", "hei"],
    ["楷体_GB2312", "kai"], ["华文楷体", "kai"],
    ["_sans", "sans"], ["_SANS", "sans"], ["Arial", "sans"], ["Trebuchet MS", "sans"],
    ["_serif", "serif"], ["Times New Roman", "serif"],
    ["_typewriter", "mono"], ["Courier New", "mono"], ["_等幅", "mono"],
  ];
  for (const [name, kind] of cases) {
    assert.equal(page(`deviceFonts.familiesFor(${JSON.stringify(name)})`), families(kind), name);
  }
  assert.equal(families("hei"),
               '"Noto Sans CJK SC", "WenQuanYi Zen Hei", "Noto Serif CJK SC", sans-serif');
});

test("a name the table does not know is tried as installed, then in a sans face", () => {
  assert.equal(page(`deviceFonts.familiesFor("方正姚体")`), `"方正姚体", ${families("sans")}`);
  assert.equal(page(`deviceFonts.familiesFor('Odd "Name"')`),
               `"Odd \\"Name\\"", ${families("sans")}`);
});

test("Ruffle's canvas fonts get the families; anything else stays as it is", () => {
  const cases = [
    ['64px "宋体"', `64px ${families("song")}`],
    ['bold 64px "_SANS"', `bold 64px ${families("sans")}`],
    ['italic bold 12.5px "楷体"', `italic bold 12.5px ${families("kai")}`],
    ["10px sans-serif", "10px sans-serif"],
    ['64px "unterminated', '64px "unterminated'],
    ['64px "bad \\x escape"', '64px "bad \\x escape"'],
  ];
  for (const [font, expected] of cases) {
    assert.equal(page(`deviceFonts.rewrite(${JSON.stringify(font)})`), expected, font);
  }
});
