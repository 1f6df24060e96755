// What Ruffle is told before it starts: how it plays, and with which renderer.
"use strict";

window.RufflePlayer = window.RufflePlayer || {};
window.RufflePlayer.config = {
  autoplay: "on",
  // The program switches sound on and off itself; no overlay asks the user for a click.
  unmuteOverlay: "hidden",
  splashScreen: false,
  // The right button belongs to the program's own menu.
  contextMenu: "off",
  letterbox: "on",
  scale: "showAll",
  quality: "high",
  polyfills: false,
  // A game's links reach the program (see TShockwaveFlash), which opens web addresses the user
  // clicked for in the browser and refuses the rest; the page itself never leaves the game.
  // Script access stays off: no javascript: address and no call into the page.
  openUrlMode: "allow",
  allowScriptAccess: false,
  showSwfDownload: false,
  warnOnUnsupportedContent: false,
  logLevel: "error",
  // Device text (text fields that name a font instead of carrying its glyphs) is drawn with the
  // computer's fonts, as Flash Player drew it; Ruffle's own font has no Chinese. Ruffle draws the
  // generic names ("_sans") in a Latin face of its own, whatever the page sets up (it reads its
  // defaultFonts only when it draws device text itself), so the program hands the page movies
  // with those names spelt with a capital (swf::RespellGenericFonts): names like any other, which
  // deviceFonts (fonts.js) maps to installed faces.
  deviceFontRenderer: "canvas",
};

// Ruffle tries two kinds of WebGL with every new movie before it settles for a 2D canvas. Where
// the web engine has no WebGL (drawing with the processor, it refuses it), the canvas comes first:
// a launch and a switch of screen mode start without the two failures.
{
  const probe = document.createElement("canvas");
  const gl = probe.getContext("webgl2") || probe.getContext("webgl");
  if (gl === null) {
    window.RufflePlayer.config.preferredRenderer = "canvas";
  } else {
    const lose = gl.getExtension("WEBGL_lose_context");
    if (lose) lose.loseContext();
  }
}
