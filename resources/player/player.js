// Drives the one Ruffle player of the game page for the program (TShockwaveFlash), which calls
// the functions of `gamebox` below. The page answers through its title, the one channel a page
// has to the program without a web channel: "shown N" once movie N shows its first frame,
// "failed N" when it could not be started.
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
  // A game's links would lead out of the player; the program is no browser.
  openUrlMode: "deny",
  allowScriptAccess: false,
  showSwfDownload: false,
  warnOnUnsupportedContent: false,
  logLevel: "error",
};

// Ruffle makes an audio context for every movie. This web engine keeps a few MiB of every
// audio output it ever opened until the program ends, so memory grew with every game played.
// All movies share one context instead, each behind an output of its own that is cut when the
// movie goes.
const sharedAudio = {
  context: null,
  output: null,

  open(NativeAudioContext, options) {
    if (this.context === null) this.context = new NativeAudioContext(options);
    const context = this.context;
    this.cut();
    const output = context.createGain();
    output.connect(context.destination);
    this.output = output;
    return new Proxy(context, {
      get(target, name) {
        if (name === "destination") return output;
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

  // Silences the movie that plays.
  cut() {
    if (this.output !== null) this.output.disconnect();
    this.output = null;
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

const gamebox = {
  player: null,
  serial: 0,
  // Loads and unloads run one after another: an instance still being built when its element is
  // removed would otherwise come to life detached, playing on where nobody can stop it.
  queue: Promise.resolve(),
  volume: 1,
  scale: 1,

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
  // stays on it whatever it is given next.
  watchForFailure(player) {
    const observer = new MutationObserver(() => {
      if (!this.hasFailed(player)) return;
      observer.disconnect();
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

  // Loads the movie at url (replacing what plays) as movie number serial.
  load(url, serial, quality) {
    this.enqueue(() => this.loadNow(url, serial, quality));
  },

  async loadNow(url, serial, quality) {
    this.serial = serial;
    if (this.player && this.hasFailed(this.player)) this.dropPlayer();
    const player = this.player || this.createPlayer();
    try {
      // A game's relative addresses start from its own folder, as with the Flash control (and
      // not from this page's).
      const base = new URL(".", url).href;
      await player.ruffle().load({ url: url, base: base, quality: quality });
    } catch (error) {
      if (this.serial === serial) this.report("failed", serial);
      return;
    }
    // The volume reaches only a running instance, and load() has just made a new one.
    player.ruffle().volume = this.volume;
    this.focus();
  },

  // Removing the element ends its instance: the movie and its sound stop.
  dropPlayer() {
    this.player.remove();
    this.player = null;
  },

  unload() {
    this.enqueue(() => {
      if (this.player) this.dropPlayer();
      sharedAudio.cut();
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
