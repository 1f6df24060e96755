#!/usr/bin/env python3
"""Writes the seed corpus of swf_reader_fuzz: small movies from the player tests' own writer
(make_test_movie.py), each stored in every packing (FWS, CWS, ZWS), and one with a sprite whose
tags nest, in the long tag form.

  make_swf_corpus.py MAKE_TEST_MOVIE_PY OUT_DIR
"""
import importlib.util, lzma, os, struct, sys, zlib


def load(path):
    spec = importlib.util.spec_from_file_location('make_test_movie', path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def packed(movie, packing):
    """movie (FWS) stored as packing: 'F', 'C' (zlib) or 'Z' (LZMA as SWF keeps it)."""
    body = movie[8:]
    if packing == 'F':
        return movie
    if packing == 'C':
        return b'C' + movie[1:8] + zlib.compress(body, 9)
    # .lzma (alone) is the properties (5 bytes), the unpacked size (8), the data; ZWS keeps the
    # data's length (4) and the properties.
    alone = lzma.compress(body, format=lzma.FORMAT_ALONE)
    data = alone[13:]
    return b'Z' + movie[1:8] + struct.pack('<I', len(data)) + alone[:5] + data


def main():
    maker, out = load(sys.argv[1]), sys.argv[2]
    os.makedirs(out, exist_ok=True)
    movies = {
        'plain': maker.movie('0000ff', 1, None, None, False, None, False),
        'square': maker.movie('000000', 4, 'ff0000', None, False, None, False),
        'probe-save': maker.movie('00ff00', 1, None, None, True, None, True),
        'text-link': maker.movie('ffffff', 1, None, None, False, None, False, ['_sans', '宋体'],
                                 'http://example.com/'),
    }
    # A sprite of two frames, its record header in the long form (length 63 means "32 bits
    # follow"), placed on the stage.
    inner = maker.tag(1) + maker.tag(1) + maker.tag(0)
    sprite = struct.pack('<HH', 7, 2) + inner
    long_sprite = struct.pack('<HI', 39 << 6 | 0x3f, len(sprite)) + sprite
    base = maker.movie('0000ff', 1, None, None, False, None, False)
    head = 8 + len(maker.rect(0, 550 * 20, 0, 400 * 20)) + 4
    body = base[8:head] + long_sprite + maker.place(1, 7) + base[head:]
    movies['sprite'] = b'FWS\x08' + struct.pack('<I', 8 + len(body)) + body
    for name, movie in movies.items():
        for packing in 'FCZ':
            with open(os.path.join(out, '%s-%sWS.swf' % (name, packing)), 'wb') as f:
                f.write(packed(movie, packing))


if __name__ == '__main__':
    main()
