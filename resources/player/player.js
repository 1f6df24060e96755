// Drives the one Ruffle player of the game page for the program (TShockwaveFlash), which calls
// the functions of `gamebox` below. The page answers through its title, the one channel a page
// has to the program without a web channel: "shown N" once movie N shows its first frame,
// "failed N" when it could not be started, "saves N" when a game changed its saves (movieSaves).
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
  // deviceFonts below maps to installed faces.
  deviceFontRenderer: "canvas",
};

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

// Ruffle asks for the gamepads at every frame, and the web engine then reads the computer's
// gamepads sixty times a second for as long as the page lives, even while no game plays. Ruffle
// turns no gamepad button into a key here (it is given no mapping), so it is given no gamepads.
if (navigator.getGamepads) navigator.getGamepads = () => [];

// Ruffle makes an audio context for every movie. This web engine keeps a few MiB of every
// audio output it ever opened until the program ends, so memory grew with every game played.
// All movies share one context instead, each behind an output of its own that is cut when the
// movie goes.
//
// Between movies the context is suspended: running, it keeps the web engine's audio service
// busy (3 % of a core on the game list, with nothing to play). The next movie resumes it. Ruffle
// holds a new movie back for 200 ms when it finds its context not "running" (time for the
// context to resume by itself), so a context that this page is resuming says "running" already:
// the movie starts at once, and its first sound waits the few milliseconds the resume takes.
const sharedAudio = {
  context: null,
  output: null,
  resting: false,  // suspended by this page (or about to be)

  open(NativeAudioContext, options) {
    if (this.context === null) this.context = new NativeAudioContext(options);
    const context = this.context;
    this.cut();
    this.wake();
    const output = context.createGain();
    output.connect(context.destination);
    this.output = output;
    return new Proxy(context, {
      get(target, name) {
        if (name === "destination") return output;
        if (name === "state") return sharedAudio.state();
        if (name === "close") {
          return () => {
            output.disconnect();
            return Promise.resolve();
          };
        }
        const value = Reflect.get(target, name, target);
        return typeof value === "function" ? value.bind(target) : value;
      },
      set(target, name, value) {
        return Reflect.set(target, name, value, target);
      },
    });
  },

  // The context's state as a movie should see it: one being resumed counts as running.
  state() {
    const state = this.context.state;
    return state === "suspended" && !this.resting ? "running" : state;
  },

  // Silences the movie that plays.
  cut() {
    if (this.output !== null) this.output.disconnect();
    this.output = null;
  },

  // No movie plays: silent, and the sound output stopped.
  rest() {
    this.cut();
    if (this.context === null || this.resting) return;
    this.resting = true;
    this.context.suspend().catch(() => {});
  },

  // Called in the order of rest: a suspension still under way is followed by this resumption.
  wake() {
    if (!this.resting) return;
    this.resting = false;
    this.context.resume().catch((error) => console.error(error));
  },
};
{
  const NativeAudioContext = window.AudioContext;
  const SharedAudioContext = function AudioContext(options) {
    return sharedAudio.open(NativeAudioContext, options);
  };
  SharedAudioContext.prototype = NativeAudioContext.prototype;
  window.AudioContext = SharedAudioContext;
}

// A game's saved data (its Flash shared objects). Ruffle keeps them in the page's local storage,
// named "localhost/PATH/NAME": PATH is the movie's own path (the temp folder's, then the movie's
// file name) unless the game names a folder above it. The program keeps the saves instead, by
// game and apart from where the movie was unpacked: the page stands in for the local storage,
// has the game's saves handed over with each movie (load), and keeps what the game changes
// until the program takes it (takeSaves), which the title "saves N" asks it to do.
//
// A save is kept under its name alone when it is the movie's own, and under "/NAME" when the
// game named a folder above the movie: the folders above change from one computer to the next.
//
// The program keeps at most largestGame bytes of a game (its saves' file, GameSaves::kLargestGame).
// A save that would take the game past that is refused here, at once: the storage throws, so the
// game's flush() fails as it did in Flash Player on a full quota, and the game's other saves,
// made in the same frame, are kept all the same.
const jsonBytes = (text) =>
  /^[\x20\x21\x23-\x5b\x5d-\x7e]*$/.test(text)
    ? text.length + 2
    : new TextEncoder().encode(JSON.stringify(text)).length;
const entryBytes = (name, value) => jsonBytes(name) + jsonBytes(value) + 2;
const movieSaves = {
  largestGame: 16 * 1024 * 1024,
  bytes: 0,           // what the file of the movie that plays would take, near enough
  folder: null,       // the movie's folder as Ruffle writes it, without the first "/"
  movie: null,        // the file name of the movie that plays, as its address spells it
  movies: new Set(),  // every movie played on this page, so spelt
  entries: {},        // the saves of the movie that plays, by their kept names
  changes: new Map(), // movie file name (decoded) -> Map(kept name -> value, or null: removed)
  notices: 0,
  noticed: false,

  begin(url, entries) {
    const path = new URL(url).pathname.replace(/^\/+/, "");
    const cut = path.lastIndexOf("/");
    this.folder = path.slice(0, cut);
    this.movie = path.slice(cut + 1);
    this.movies.add(this.movie);
    this.entries = entries || {};
    // What the game changed on this page and the program has not taken yet is newer than what
    // the program handed over (a movie started again at once, as a switch of screen mode does).
    const pending = this.changes.get(decodeURIComponent(this.movie));
    if (pending) {
      for (const [name, value] of pending) {
        if (value === null) {
          delete this.entries[name];
        } else {
          this.entries[name] = value;
        }
      }
    }
    // The file's frame: {"entries":{...},"format":1,"movie":"NAME"}.
    this.bytes = 40 + jsonBytes(decodeURIComponent(this.movie));
    for (const [name, value] of Object.entries(this.entries)) {
      if (typeof value === "string") this.bytes += entryBytes(name, value);
    }
  },

  // The movie (its address's spelling) and kept name of the save Ruffle names; null for a name
  // that is not one of this page's movies' saves.
  place(name) {
    if (this.folder === null || !name.startsWith("localhost/")) return null;
    const path = name.slice("localhost/".length);
    if (path.startsWith(this.folder + "/")) {
      const rest = path.slice(this.folder.length + 1);
      const slash = rest.indexOf("/");
      if (slash > 0 && this.movies.has(rest.slice(0, slash))) {
        return { movie: rest.slice(0, slash), name: rest.slice(slash + 1) };
      }
      return { movie: this.movie, name: "/" + rest };
    }
    // A folder above the movie's, the root included: only the save's name stays.
    if (path.startsWith("/")) return { movie: this.movie, name: path };
    const parts = path.split("/");
    const above = this.folder.split("/");
    let same = 0;
    while (same < parts.length - 1 && same < above.length && parts[same] === above[same]) same++;
    if (same === 0) return null;
    return { movie: this.movie, name: "/" + parts.slice(same).join("/") };
  },

  get(name) {
    const place = this.place(name);
    if (place === null || place.movie !== this.movie) return null;
    const value = this.entries[place.name];
    return typeof value === "string" ? value : null;
  },

  set(name, value) {
    const place = this.place(name);
    if (place === null) return;
    if (place.movie === this.movie) {
      const old = this.entries[place.name];
      const before = typeof old === "string" ? entryBytes(place.name, old) : 0;
      const after = value === null ? 0 : entryBytes(place.name, value);
      if (after > before && this.bytes - before + after > this.largestGame) {
        throw new DOMException("the game's saves would pass what is kept", "QuotaExceededError");
      }
      this.bytes += after - before;
      if (value === null) {
        delete this.entries[place.name];
      } else {
        this.entries[place.name] = value;
      }
    }
    const movie = decodeURIComponent(place.movie);
    if (!this.changes.has(movie)) this.changes.set(movie, new Map());
    this.changes.get(movie).set(place.name, value);
    if (!this.noticed) {
      this.noticed = true;
      document.title = "saves " + ++this.notices;
    }
  },

  // What changed since the program last asked: {movie: {name: value or null}}.
  take() {
    const taken = {};
    for (const [movie, changes] of this.changes) taken[movie] = Object.fromEntries(changes);
    this.changes.clear();
    this.noticed = false;
    return taken;
  },
};
// Ruffle reads and writes the storage by name, as storage["NAME"] (delete removes); a page's own
// script would call getItem and the rest.
{
  const methods = {
    getItem: (name) => movieSaves.get(String(name)),
    setItem: (name, value) => movieSaves.set(String(name), String(value)),
    removeItem: (name) => movieSaves.set(String(name), null),
    key: () => null,
    clear: () => {},
    length: 0,
  };
  const gameStorage = new Proxy(Object.create(null), {
    get(target, name) {
      if (typeof name !== "string") return undefined;
      if (Object.prototype.hasOwnProperty.call(methods, name)) return methods[name];
      const value = movieSaves.get(name);
      return value === null ? undefined : value;
    },
    set(target, name, value) {
      if (typeof name === "string") movieSaves.set(name, String(value));
      return true;
    },
    deleteProperty(target, name) {
      if (typeof name === "string") movieSaves.set(name, null);
      return true;
    },
    has(target, name) {
      return typeof name === "string" && movieSaves.get(name) !== null;
    },
  });
  Object.defineProperty(window, "localStorage", { configurable: true, get: () => gameStorage });
}

// What the page does before its first game so that the game starts sooner.
const warmUp = {
  frameCount: 2,
  // The size Ruffle draws device text's glyphs at, and characters common in games' texts.
  fontSizes: ["64px", "bold 64px"],
  characters:
    " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz:.,!?%/-+()" +
    "游戏开始结束重新再玩暂停继续返回菜单帮助说明操作方法选择难度简单普通困难关卡第级分数得最高" +
    "记录时间生命体力金币奖励胜利失败过成功按键空格方向左右上下鼠标点击移动跳跃射击发子弹吃" +
    "的一是不了人我在有他这中大来个到说们为你出也年就要以会着去过可里后小么心多天能好都没" +
    "起还发事只作当想看无手十用主行方又如前所本见头面同三已从动两长请将把被让进入退确定取消",

  // Ruffle asks for its frames with requestAnimationFrame, and a hidden page gets none (and its
  // timers wait a second each): while this lasts, a message the page sends itself stands for the
  // next frame. done settles after count frames.
  frames(count) {
    const own = Object.getOwnPropertyDescriptor(window, "requestAnimationFrame");
    const channel = new MessageChannel();
    let callbacks = [];
    let framesRun = 0;
    let settle = null;
    const done = new Promise((resolve) => (settle = resolve));
    channel.port1.onmessage = () => {
      const due = callbacks;
      callbacks = [];
      const now = performance.now();
      for (const callback of due) {
        try {
          callback(now);
        } catch (error) {
          console.error(error);
        }
      }
      if (++framesRun >= count) settle();
    };
    window.requestAnimationFrame = (callback) => {
      if (callbacks.length === 0) channel.port2.postMessage(null);
      callbacks.push(callback);
      return 0;
    };
    return {
      done,
      end() {
        callbacks = [];
        channel.port1.close();
        if (own) {
          Object.defineProperty(window, "requestAnimationFrame", own);
        } else {
          delete window.requestAnimationFrame;
        }
      },
    };
  },

  // The web engine opens a face, and each glyph of it, the first time text needs them: in the
  // first game that took 40-50 ms of its first frame. One face list at a time, so that a game
  // asked for meanwhile waits for one at most.
  fontsLeft: [],
  fonts() {
    const context = new OffscreenCanvas(8, 8).getContext("2d");
    if (context === null) return;
    this.fontsLeft = Object.keys(deviceFonts.kinds).flatMap((kind) =>
      this.fontSizes.map((size) => `${size} ${deviceFonts.familiesOf(kind)}`),
    );
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      const font = this.fontsLeft.shift();
      if (font === undefined) {
        channel.port1.close();
        return;
      }
      context.font = font;
      for (const character of this.characters) context.measureText(character);
      channel.port2.postMessage(null);
    };
    channel.port2.postMessage(null);
  },

  stopFonts() {
    this.fontsLeft = [];
  },
};

// The smallest movie Ruffle plays: an uncompressed header (FWS, version 10, 20 bytes long), a
// stage of half a pixel square, 12 frames a second, one frame; then ShowFrame and End.
const emptyMovie = [70, 87, 83, 10, 20, 0, 0, 0, 48, 10, 0, 160, 0, 12, 1, 0, 64, 0, 0, 0];

const gamebox = {
  player: null,
  serial: 0,
  // Loads and unloads run one after another: an instance still being built when its element is
  // removed would otherwise come to life detached, playing on where nobody can stop it.
  queue: Promise.resolve(),
  volume: 1,
  scale: 1,
  warmed: false,  // the warm-up has begun on this page (see warm)

  report(state, serial) {
    document.title = state + " " + serial;
  },

  createPlayer() {
    const player = window.RufflePlayer.newest().createPlayer();
    player.addEventListener("loadedmetadata", () => {
      const serial = this.serial;
      // Ruffle paints on its next animation frames; two frames on, the first frame is shown.
      requestAnimationFrame(() =>
        requestAnimationFrame(() => {
          if (this.player === player && this.serial === serial) this.report("shown", serial);
        }),
      );
    });
    document.body.appendChild(player);
    this.player = player;
    this.watchForFailure(player);
    this.applyScale();
    return player;
  },

  // A movie Ruffle cannot play puts its error screen in the player's place, and that player
  // stays on it whatever it is given next. The screen is Ruffle's, in English, about where it
  // runs: it stays out of sight, and the program tells the user what went wrong in Chinese.
  watchForFailure(player) {
    const observer = new MutationObserver(() => {
      if (!this.hasFailed(player)) return;
      observer.disconnect();
      player.style.visibility = "hidden";
      if (this.player === player) this.report("failed", this.serial);
    });
    observer.observe(player.shadowRoot, { childList: true, subtree: true });
  },

  hasFailed(player) {
    return player.shadowRoot.querySelector("#panic") !== null;
  },

  enqueue(task) {
    this.queue = this.queue.then(task).catch((error) => console.error(error));
  },

  // Loads the movie whose file is at url (replacing what plays) as movie number serial, with its
  // saves; its bytes come from the program at source.
  // fullScreen: whether the game's own full-screen request reaches the program.
  load(url, serial, quality, fullScreen, saves, source) {
    this.enqueue(() => this.loadNow(url, serial, quality, fullScreen, saves, source));
  },

  source: null,  // where the movie that plays came from

  async loadNow(url, serial, quality, fullScreen, saves, source) {
    this.endWarm();
    warmUp.stopFonts();
    this.serial = serial;
    const name = decodeURIComponent(new URL(url).pathname.split("/").pop());
    movieSaves.begin(this.dataUrl(name), saves);
    let data;
    try {
      data = await this.movieBytes(source);
    } catch (error) {
      // The file went before the program read it: what played goes, as with a movie Ruffle
      // cannot read.
      if (this.player) this.dropPlayer();
      this.report("failed", serial);
      return;
    }
    this.source = source;
    if (this.player && this.hasFailed(this.player)) this.dropPlayer();
    const player = this.player || this.createPlayer();
    try {
      // A game's relative addresses start from its own folder, as with the Flash control (and
      // not from this page's).
      const base = new URL(".", url).href;
      await player.ruffle().load({
        data: data,
        swfFileName: name,
        base: base,
        quality: quality,
        allowFullscreen: fullScreen,
      });
    } catch (error) {
      if (this.serial === serial) this.report("failed", serial);
      return;
    }
    // The volume reaches only a running instance, and load() has just made a new one.
    player.ruffle().volume = this.volume;
    this.focus();
  },

  // The movie's bytes from the program (its own scheme, see MovieSchemeHandler). The web engine's
  // fetch reaches no scheme of a program's own before Qt 6.6, so Ruffle is handed the bytes and
  // not the address; XMLHttpRequest reaches it.
  movieBytes(source) {
    return new Promise((resolve, reject) => {
      const request = new XMLHttpRequest();
      request.open("GET", source);
      request.responseType = "arraybuffer";
      request.onload = () => {
        if (request.status === 200 && request.response) {
          resolve(new Uint8Array(request.response));
        } else {
          reject(new Error(`the movie did not come: ${request.status}`));
        }
      };
      request.onerror = () => reject(new Error("the movie did not come"));
      request.send();
    });
  },

  // The address Ruffle gives a movie handed over as data, which its saves are named after: this
  // page's folder and the file's name, spelt as Ruffle spells a segment of a path.
  dataUrl(name) {
    let segment = "";
    for (const byte of new TextEncoder().encode(name)) {
      const character = String.fromCharCode(byte);
      segment += byte > 0x20 && byte < 0x7f && !' "#<>?`{}/%\\'.includes(character)
        ? character
        : "%" + byte.toString(16).toUpperCase().padStart(2, "0");
    }
    const page = window.location.href.split(/[?#]/)[0];
    return page.slice(0, page.lastIndexOf("/") + 1) + segment;
  },

  // Ruffle compiles its WebAssembly module when its first player starts, which takes longer than
  // the rest of a launch put together. An empty movie played out of sight while the user is still
  // choosing a game has it compiled before the first game; the module is kept for every later
  // player of the page. A few frames of it (warmUp.frames) run the code of a frame too, and the
  // faces of device text are opened (warmUp.fonts). A game asked for meanwhile ends it at once.
  warm() {
    this.enqueue(async () => {
      if (this.player || this.warmed) return;
      this.warmed = true;
      const player = window.RufflePlayer.newest().createPlayer();
      player.style.cssText =
        "position: absolute; width: 1px; height: 1px; opacity: 0; pointer-events: none";
      document.body.appendChild(player);
      const frames = warmUp.frames(warmUp.frameCount);
      this.warming = { player, frames };
      try {
        await player.ruffle().load({ data: new Uint8Array(emptyMovie), allowFullscreen: false });
      } catch (error) {
        this.endWarm();
        return;
      }
      warmUp.fonts();
      frames.done.then(() => this.endWarm());
    });
  },

  warming: null,  // { player, frames } while the warm-up plays

  endWarm() {
    if (this.warming === null) return;
    const { player, frames } = this.warming;
    this.warming = null;
    frames.end();
    player.remove();
    sharedAudio.rest();
  },

  takeSaves() {
    return movieSaves.take();
  },

  // The page is about to go: the movie ends now, not in its turn, and what it saved on its way
  // out is handed over with the rest.
  retire() {
    if (this.player) this.dropPlayer();
    sharedAudio.rest();
    return movieSaves.take();
  },

  // Removing the element ends its instance: the movie and its sound stop.
  dropPlayer() {
    this.player.remove();
    this.player = null;
  },

  unload() {
    this.enqueue(() => {
      if (this.player) this.dropPlayer();
      sharedAudio.rest();
    });
  },

  play() {
    if (this.player) this.player.ruffle().resume();
  },

  setVolume(volume) {
    this.volume = volume;
    if (this.player) this.player.ruffle().volume = volume;
  },

  volumeOfMovie() {
    return this.player ? this.player.ruffle().volume : null;
  },

  setScale(scale) {
    this.scale = scale;
    this.applyScale();
  },

  applyScale() {
    if (this.player) this.player.style.transform = this.scale === 1 ? "" : `scale(${this.scale})`;
  },

  setBackground(colour) {
    document.documentElement.style.background = colour;
    document.body.style.background = colour;
  },

  // Ruffle hands keys to the movie once the focus comes into its container (where a click puts
  // it). Focusing the player element itself would put it in Ruffle's hidden text field for
  // on-screen keyboards instead, and the game would not see a key until clicked. A new movie
  // must see the focus come in again, even where it already was.
  focus() {
    if (!this.player) return;
    const container = this.player.shadowRoot && this.player.shadowRoot.getElementById("container");
    if (!container) return;
    if (this.player.shadowRoot.activeElement === container) container.blur();
    container.focus({ preventScroll: true });
  },
};
