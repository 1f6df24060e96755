"use strict";

// Movies name the generic fonts "_sans", "_serif" and "_typewriter". Ruffle draws those in a
// Latin face of its own, whatever the page sets up (its default fonts are not consulted when
// fonts are drawn on a canvas), so Chinese text in them would show nothing. Spelled in capitals
// they are names like any other, which deviceFonts maps to installed faces. The names keep their
// length, so no offset in the movie moves; only whole names are changed, where the file holds a
// font name: font definitions, text fields' HTML, and the strings of the movie's scripts.
const genericFonts = {
  // Each name as it stands in the file and as it is respelled.
  patterns: ["_sans", "_serif", "_typewriter"].map((name) => ({
    from: new TextEncoder().encode(name),
    to: new TextEncoder().encode(name.toUpperCase()),
  })),

  // The movie's bytes with the generic names respelled; the bytes as they came when the movie is
  // not one this can read (Ruffle then reports what is wrong with it, as before).
  async rewrite(bytes) {
    try {
      const movie = await this.uncompressed(bytes);
      if (movie === null) return bytes;
      const rectBits = movie[8] >> 3;
      const firstTag = 8 + Math.ceil((5 + 4 * rectBits) / 8) + 4;
      this.walkTags(movie, firstTag, movie.length);
      return movie;
    } catch (error) {
      return bytes;
    }
  },

  // The movie as an FWS: as it is, CWS inflated (zlib), ZWS unpacked (LZMA); null for anything
  // else.
  async uncompressed(bytes) {
    const signature = String.fromCharCode(bytes[0], bytes[1], bytes[2]);
    if (signature === "FWS") return bytes.slice();
    let body;
    if (signature === "CWS") {
      const stream = new Blob([bytes.subarray(8)])
        .stream()
        .pipeThrough(new DecompressionStream("deflate"));
      body = new Uint8Array(await new Response(stream).arrayBuffer());
    } else if (signature === "ZWS") {
      body = await this.unpackLzma(bytes);
      if (body === null) return null;
    } else {
      return null;
    }
    const movie = new Uint8Array(8 + body.length);
    movie.set(bytes.subarray(0, 8));
    movie[0] = 0x46; // F
    movie.set(body, 8);
    new DataView(movie.buffer).setUint32(4, movie.length, true);
    return movie;
  },

  // A ZWS movie's body: after the header come the length of the packed data (4 bytes), the
  // five bytes of LZMA properties and the packed data. LZMA-JS reads the .lzma layout instead:
  // the properties, the unpacked length in 8 bytes, the packed data. It unpacks a few pieces at
  // a time, so the page goes on meanwhile. Null where it fails, or gives anything but the
  // movie's whole body (a text: it returns one where the bytes hold no NUL, never so a movie).
  unpackLzma(bytes) {
    if (typeof LZMA === "undefined" || bytes.length < 17) return Promise.resolve(null);
    const length = new DataView(bytes.buffer, bytes.byteOffset).getUint32(4, true) - 8;
    if (length <= 0) return Promise.resolve(null);
    const packed = new Uint8Array(13 + bytes.length - 17);
    packed.set(bytes.subarray(12, 17));
    new DataView(packed.buffer).setUint32(5, length, true);
    packed.set(bytes.subarray(17), 13);
    return new Promise((resolve) => {
      LZMA.decompress(packed, (result, error) => {
        if (error || typeof result === "string" || !result || result.length !== length) {
          resolve(null);
        } else {
          resolve(Uint8Array.from(result));
        }
      });
    });
  },

  walkTags(movie, start, end) {
    const view = new DataView(movie.buffer, movie.byteOffset, movie.byteLength);
    let at = start;
    while (at + 2 <= end) {
      const header = view.getUint16(at, true);
      const code = header >> 6;
      let length = header & 0x3f;
      at += 2;
      if (length === 0x3f) {
        if (at + 4 > end) return;
        length = view.getUint32(at, true);
        at += 4;
      }
      const body = at;
      const bodyEnd = Math.min(end, body + length);
      at = body + length;
      if (code === 0) return;
      switch (code) {
        case 48: // DefineFont2
        case 75: // DefineFont3
          this.fontName(movie, body + 5, movie[body + 4], bodyEnd);
          break;
        case 13: // DefineFontInfo
        case 62: // DefineFontInfo2
          this.fontName(movie, body + 3, movie[body + 2], bodyEnd);
          break;
        case 39: // DefineSprite: its own tags
          this.walkTags(movie, body + 4, bodyEnd);
          break;
        case 12: // DoAction
        case 59: // DoInitAction
        case 7: // DefineButton
        case 34: // DefineButton2
        case 26: // PlaceObject2 (clip actions)
        case 70: // PlaceObject3
          this.actionStrings(movie, body, bodyEnd);
          break;
        case 37: // DefineEditText
          this.htmlFaces(movie, body, bodyEnd);
          break;
        case 82: {
          // DoABC: flags, a name, then the code
          let code = body + 4;
          while (code < bodyEnd && movie[code] !== 0) code++;
          this.abcStrings(movie, code + 1, bodyEnd);
          break;
        }
        case 72: // DoABC of the first players
          this.abcStrings(movie, body, bodyEnd);
          break;
        default:
          break;
      }
    }
  },

  // A whole name of `length` bytes at `at` (a trailing NUL allowed).
  fontName(movie, at, length, end) {
    if (at + length > end) return;
    let size = length;
    while (size > 0 && movie[at + size - 1] === 0) size--;
    for (const { from, to } of this.patterns) {
      if (size === from.length && this.matches(movie, at, from)) movie.set(to, at);
    }
  },

  // Strings of AVM1 actions (pushed values and constant pools) end in NUL and follow a NUL (the
  // type of a pushed string, or the end of the string before).
  actionStrings(movie, start, end) {
    for (const { from, to } of this.patterns) {
      for (let at = start; at + from.length + 1 < end; at++) {
        if (movie[at] === 0 && movie[at + 1 + from.length] === 0 &&
            this.matches(movie, at + 1, from)) {
          movie.set(to, at + 1);
        }
      }
    }
  },

  // face="_sans" in the HTML a text field starts with.
  htmlFaces(movie, start, end) {
    for (const { from, to } of this.patterns) {
      for (let at = start + 6; at + from.length < end; at++) {
        const quote = movie[at - 1];
        if ((quote !== 0x22 && quote !== 0x27) || movie[at + from.length] !== quote) continue;
        if (!this.matches(movie, at, from)) continue;
        const attribute = String.fromCharCode(...movie.subarray(at - 6, at - 1)).toLowerCase();
        if (attribute === "face=") movie.set(to, at);
      }
    }
  },

  // The strings of an ABC file's constant pool, each whole.
  abcStrings(movie, start, end) {
    let at = start + 4; // minor and major version
    const u30 = () => {
      let value = 0;
      for (let shift = 0; shift < 35; shift += 7) {
        if (at >= end) throw new Error("ABC ends early");
        const byte = movie[at++];
        value += (byte & 0x7f) * 2 ** shift;
        if ((byte & 0x80) === 0) break;
      }
      return value;
    };
    const count = () => Math.max(u30() - 1, 0);
    for (let n = count(); n > 0; n--) u30(); // integers
    for (let n = count(); n > 0; n--) u30(); // unsigned integers
    const doubles = count();
    at += 8 * doubles;
    for (let n = count(); n > 0; n--) {
      const length = u30();
      if (at + length > end) return;
      for (const { from, to } of this.patterns) {
        if (length === from.length && this.matches(movie, at, from)) movie.set(to, at);
      }
      at += length;
    }
  },

  matches(movie, at, pattern) {
    for (let i = 0; i < pattern.length; i++) {
      if (movie[at + i] !== pattern[i]) return false;
    }
    return true;
  },
};

// Ruffle fetches the movie itself; the page hands it the movie with the generic font names
// respelled (genericFonts). Other answers pass as they come.
{
  const nativeFetch = window.fetch.bind(window);
  window.fetch = async function fetch(input, init) {
    const response = await nativeFetch(input, init);
    if (!response.ok || !gamebox.isMovie(response.url)) return response;
    const bytes = await genericFonts.rewrite(new Uint8Array(await response.arrayBuffer()));
    const movie = new Response(bytes, {
      status: response.status,
      statusText: response.statusText,
      headers: response.headers,
    });
    // Ruffle takes the movie's own address from the answer.
    Object.defineProperty(movie, "url", { value: response.url });
    return movie;
  };
}
