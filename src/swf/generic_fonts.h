// The generic device font names of Flash ("_sans", "_serif", "_typewriter"), respelled for the
// player. Ruffle's web build, drawing device text on the page's canvas, draws these three in a
// Latin face of its own whatever the page maps them to (it reads its defaultFonts only when it
// draws device text itself), so Chinese text in them would show nothing. Spelt with a capital
// ("_Sans") they are names like any other, which the player's page maps to installed faces (it
// compares names without case). The names keep their length, so no offset in the movie moves; only
// whole names change, where the movie holds a font name: font definitions, text fields' HTML, and
// the strings of the movie's scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "swf/reader.h"

namespace swf {

// Respells the names in a movie's unpacked body (Body::bytes: the movie header, then its tags) in
// place, and returns how many it respelled. A tag it cannot read is left as it is.
std::size_t RespellGenericFontsInBody(std::span<uint8_t> body);

// The file with the names respelled, packed as it was (FWS stays FWS, CWS zlib, ZWS LZMA) with its
// header's lengths set for what it now holds, and a CWS at least as long as it was (zlib data that
// comes out shorter is followed by zeros); nullopt when nothing needs respelling or the file is not
// a whole movie (it then goes to the player as it is, which says what is wrong with it).
std::optional<std::vector<uint8_t>> RespellGenericFonts(std::span<const uint8_t> file);

// body (the movie after its 8 bytes of file header) stored as header says (signature, version
// and packing), with the lengths in the header set for body. Empty if the packer fails.
std::vector<uint8_t> Pack(const FileHeader& header, std::span<const uint8_t> body);

}  // namespace swf
