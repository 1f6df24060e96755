"use strict";

// The installed faces that stand for the font names games give. Each kind lists faces in the
// order they are tried, Latin faces before the Chinese ones where the kind is a Latin one; the
// web engine takes each character from the first face that has it, and ends with its own
// generic family, so text shows whatever is missing. Metric-compatible faces come first for
// the Windows fonts, so that text keeps the width the game was laid out for.
const deviceFonts = {
  kinds: {
    song: ["Noto Serif CJK SC", "AR PL UMing CN", "Noto Sans CJK SC", "serif"],
    hei: ["Noto Sans CJK SC", "WenQuanYi Zen Hei", "Noto Serif CJK SC", "sans-serif"],
    kai: ["AR PL UKai CN", "Noto Serif CJK SC", "AR PL UMing CN", "Noto Sans CJK SC", "serif"],
    sans: ["Liberation Sans", "DejaVu Sans", "Noto Sans CJK SC", "sans-serif"],
    serif: ["Liberation Serif", "DejaVu Serif", "Noto Serif CJK SC", "Noto Sans CJK SC", "serif"],
    mono: ["Liberation Mono", "DejaVu Sans Mono", "Noto Sans Mono CJK SC", "Noto Sans CJK SC",
           "monospace"],
  },
  // Names as the fonts of Windows and Flash spell them, compared without case and blanks.
  // FangSong has no free counterpart; a Song face is the nearest in shape.
  names: {
    song: ["宋体", "simsun", "新宋体", "nsimsun", "仿宋", "fangsong", "仿宋_gb2312",
           "fangsong_gb2312", "宋体-方正超大字符集", "simsun-extb", "华文宋体", "stsong",
           "华文仿宋", "stfangsong", "_明朝"],
    hei: ["黑体", "simhei", "微软雅黑", "microsoftyahei", "微软雅黑ui", "microsoftyaheiui",
          "华文黑体", "stheiti", "华文细黑", "stxihei", "幼圆", "youyuan", "_ゴシック"],
    kai: ["楷体", "kaiti", "楷体_gb2312", "kaiti_gb2312", "华文楷体", "stkaiti"],
    sans: ["_sans", "arial", "tahoma", "verdana", "helvetica", "segoeui", "trebuchetms"],
    serif: ["_serif", "timesnewroman", "times", "georgia"],
    mono: ["_typewriter", "couriernew", "courier", "consolas", "lucidaconsole", "_等幅"],
  },
  // A CSS font family list for a font name. A name the table does not know is tried as an
  // installed family first, as Flash Player drew any font the computer had, then in a sans face.
  familiesFor(name) {
    const kind = this.byName.get(name.replace(/\s+/g, "").toLowerCase());
    return kind ? this.familiesOf(kind) : this.cssFamilies([name, ...this.kinds.sans]);
  },

  familiesOf(kind) {
    return this.cssFamilies(this.kinds[kind]);
  },

  cssFamilies(faces) {
    return faces.map((face) => (this.generic.has(face) ? face : JSON.stringify(face))).join(", ");
  },

  generic: new Set(["serif", "sans-serif", "monospace"]),

  // Ruffle draws each device font's glyphs on a canvas of its own, with the font's name as the
  // family ('64px "宋体"'). Only the page knows which installed face stands for that name, so the
  // family is replaced there: a name the computer lacks would otherwise give the browser's
  // default face, and the generic names ("_sans") nothing at all.
  install() {
    const context = window.OffscreenCanvasRenderingContext2D;
    if (!context) return;
    const property = Object.getOwnPropertyDescriptor(context.prototype, "font");
    if (!property || !property.set) return;
    Object.defineProperty(context.prototype, "font", {
      configurable: true,
      enumerable: property.enumerable,
      get() {
        return property.get.call(this);
      },
      set(value) {
        property.set.call(this, deviceFonts.rewrite(String(value)));
      },
    });
  },

  // '[italic ][bold ]SIZEpx "NAME"' with NAME as Ruffle quotes it (a JSON string).
  rewrite(font) {
    const match = /^((?:italic |bold )*)([0-9.]+px) (".*")$/.exec(font);
    if (match === null) return font;
    let name;
    try {
      name = JSON.parse(match[3]);
    } catch (error) {
      return font;
    }
    return `${match[1]}${match[2]} ${this.familiesFor(name)}`;
  },
};
deviceFonts.byName = new Map(
  Object.entries(deviceFonts.names).flatMap(([kind, names]) => names.map((name) => [name, kind])),
);
deviceFonts.install();
