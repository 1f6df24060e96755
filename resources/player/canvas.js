"use strict";

// Where the web engine draws without a graphics card, Ruffle draws on a 2D canvas, and draws each
// character of a text with drawImage from a part of its glyph atlas (a canvas of its own). In this
// web engine every drawImage costs about 0.13 ms and a message to the program (a few dozen
// characters on screen took half the processor), where filling a rectangle with a pattern of the
// same canvas costs 0.006 ms and is drawn with the rest of the frame. So a draw of a part of a
// canvas is done that way: the same pixels (the pattern is placed so that the part lands on the
// rectangle), the same smoothing, filter, transparency and compositing. A pattern holds the
// canvas as it was when made, so each canvas counts its changes and its pattern is made anew
// after one. Whole-canvas draws stay as they are: at the edges of a scaled image drawImage
// repeats the last pixels, which a pattern cannot do.
const canvasParts = {
  changes: Symbol("changes"),
  patterns: new WeakMap(),  // canvas -> { pattern, changes }

  install() {
    const prototype = window.CanvasRenderingContext2D && CanvasRenderingContext2D.prototype;
    if (!prototype || typeof prototype.createPattern !== "function") return;
    const changes = this.changes;
    const changed = (canvas) => {
      canvas[changes] = (canvas[changes] || 0) + 1;
    };
    for (const name of ["clearRect", "fillRect", "strokeRect", "fill", "stroke", "fillText",
                        "strokeText", "putImageData", "reset"]) {
      const draw = prototype[name];
      if (typeof draw !== "function") continue;
      prototype[name] = function drawn(...args) {
        changed(this.canvas);
        return draw.apply(this, args);
      };
    }
    const drawImage = prototype.drawImage;
    prototype.drawImage = function drawImage9(...args) {
      changed(this.canvas);
      if (args.length === 9 && args[0] instanceof HTMLCanvasElement &&
          canvasParts.fill(this, ...args)) {
        return undefined;
      }
      return drawImage.apply(this, args);
    };
    // A canvas given a new size is cleared.
    for (const name of ["width", "height"]) {
      const property = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, name);
      if (!property || !property.set) continue;
      Object.defineProperty(HTMLCanvasElement.prototype, name, {
        configurable: true,
        enumerable: property.enumerable,
        get() {
          return property.get.call(this);
        },
        set(value) {
          changed(this);
          property.set.call(this, value);
        },
      });
    }
  },

  // Draws the part (sx, sy, sw, sh) of canvas source on (dx, dy, dw, dh) of context; false where
  // drawImage should (an empty or mirrored part, an empty canvas).
  fill(context, source, sx, sy, sw, sh, dx, dy, dw, dh) {
    if (!(sw > 0 && sh > 0 && dw > 0 && dh > 0) || source.width === 0 || source.height === 0) {
      return false;
    }
    const count = source[this.changes] || 0;
    let entry = this.patterns.get(source);
    if (entry === undefined || entry.changes !== count) {
      const pattern = context.createPattern(source, "no-repeat");
      if (pattern === null) return false;
      entry = { pattern, changes: count };
      this.patterns.set(source, entry);
    }
    const kx = dw / sw;
    const ky = dh / sh;
    entry.pattern.setTransform(new DOMMatrix([kx, 0, 0, ky, dx - sx * kx, dy - sy * ky]));
    const style = context.fillStyle;
    context.fillStyle = entry.pattern;
    context.fillRect(dx, dy, dw, dh);
    context.fillStyle = style;
    return true;
  },
};
canvasParts.install();
