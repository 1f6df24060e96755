// Drives the one Ruffle player of the game page for the program (TShockwaveFlash), which calls
// the functions of `gamebox` below; the page answers through pageBridge (bridge.js). The page's
// other parts come before this file (player.html): Ruffle's configuration, the fonts, the canvas,
// the sound, the saves, the warm-up.
"use strict";

const gamebox = {
  player: null,
  serial: 0,
  // Loads and unloads run one after another: an instance still being built when its element is
  // removed would otherwise come to life detached, playing on where nobody can stop it.
  queue: Promise.resolve(),
  volume: 1,
  scale: 1,
  warmed: false,  // the warm-up has begun on this page (see warm)

  createPlayer(ruffle) {
    const player = ruffle.createPlayer();
    player.addEventListener("loadedmetadata", () => {
      const serial = this.serial;
      // Ruffle paints on its next animation frames; two frames on, the first frame is shown.
      requestAnimationFrame(() =>
        requestAnimationFrame(() => {
          if (this.player === player && this.serial === serial) pageBridge.shown(serial);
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
      if (this.player === player) pageBridge.failed(this.serial, "movie");
    });
    observer.observe(player.shadowRoot, { childList: true, subtree: true });
  },

  hasFailed(player) {
    return ruffleCheck.hasPanicked(player);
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
      pageBridge.failed(serial, "movie");
      return;
    }
    this.source = source;
    if (this.player && this.hasFailed(this.player)) this.dropPlayer();
    const ruffle = this.player ? null : ruffleCheck.api();
    if (!this.player && ruffle === null) {
      pageBridge.failed(serial, "ruffle-version");
      return;
    }
    const player = this.player || this.createPlayer(ruffle);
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
      if (this.serial === serial) pageBridge.failed(serial, "movie");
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
      const ruffle = ruffleCheck.api();
      if (ruffle === null) return;
      const player = ruffle.createPlayer();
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
    pageBridge.warmedUp();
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
    const container = ruffleCheck.keysElement(this.player);
    if (!container) return;
    if (this.player.shadowRoot.activeElement === container) container.blur();
    container.focus({ preventScroll: true });
  },
};
