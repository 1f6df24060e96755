// Counts the frames a page shows: animation frames in which Ruffle drew anything (its canvas
// renderer, or WebGL where the web engine has a graphics card). Ruffle draws a frame when the
// movie has advanced one, so while the page keeps up, the count grows at the movie's frame rate;
// where the frames cannot be put on screen in time, the page gets fewer animation frames and the
// count falls behind. Loaded into the player's page by play_bench and into the Chromium page of
// run_play_bench.sh alike. window.frameCounter.read() gives the counts so far.
"use strict";

if (!window.frameCounter) {
  window.frameCounter = {
    drawn: false,
    frames: 0,    // animation frames with drawing in them
    ticks: 0,     // animation frames in all
    kinds: new Set(),  // how Ruffle drew: "2d" (its canvas renderer) or "webgl"
    read() {
      const player = document.querySelector("ruffle-player");
      let rate = null;
      try {
        rate = player ? player.ruffle().metadata.frameRate : null;
      } catch (error) {
        rate = null;
      }
      return { frames: this.frames, ticks: this.ticks, rate: rate, at: performance.now(),
               drawing: [...this.kinds].sort().join("+") };
    },
  };
  const mark = (prototype, names, kind) => {
    if (!prototype) return;
    for (const name of names) {
      const original = prototype[name];
      if (typeof original !== "function") continue;
      prototype[name] = function marked(...args) {
        window.frameCounter.drawn = true;
        window.frameCounter.kinds.add(kind);
        return original.apply(this, args);
      };
    }
  };
  mark(window.CanvasRenderingContext2D && CanvasRenderingContext2D.prototype,
       ["fillRect", "clearRect", "drawImage", "fill"], "2d");
  mark(window.WebGLRenderingContext && WebGLRenderingContext.prototype,
       ["drawElements", "drawArrays", "clear"], "webgl");
  mark(window.WebGL2RenderingContext && WebGL2RenderingContext.prototype,
       ["drawElements", "drawArrays", "clear"], "webgl");
  const tick = () => {
    const counter = window.frameCounter;
    counter.ticks++;
    if (counter.drawn) counter.frames++;
    counter.drawn = false;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}
