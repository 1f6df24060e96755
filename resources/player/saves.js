"use strict";

// A game's saved data (its Flash shared objects). Ruffle keeps them in the page's local storage,
// named "localhost/PATH/NAME": PATH is the movie's own path (the temp folder's, then the movie's
// file name) unless the game names a folder above it. The program keeps the saves instead, by
// game and apart from where the movie was unpacked: the page stands in for the local storage,
// has the game's saves handed over with each movie (load), and keeps what the game changes
// until the program takes it (takeSaves), which pageBridge.savesChanged asks it to do.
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
      pageBridge.savesChanged();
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
