#!/usr/bin/env python3
"""Writes a folder of small movies for the catalogue tool's parallel capture: COUNT movies, each
of its own background colour with a white square, packed in turn as FWS, CWS and ZWS; every
fourth one plays a moving square (it never holds still). With --damaged, also the kinds of
damaged file a collection meets: some the player starts anyway, some it refuses.

  make_movie_set.py FOLDER [--count N] [--damaged]

Prints a JSON object: for each movie's file name, its colour ("rrggbb") or, for one the player
refuses, null.
"""
import argparse, json, lzma, os, struct, subprocess, sys, zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def colour_of(n):
    # Colours far apart from each other, so that a picture given to the wrong movie shows.
    return '%02x%02x%02x' % ((n * 53 + 40) % 256, (n * 101 + 80) % 256, (n * 197 + 120) % 256)


def packed(movie, signature):
    header, body = movie[:8], movie[8:]
    if signature == b'FWS':
        return movie
    if signature == b'CWS':
        return b'CWS' + header[3:] + zlib.compress(body)
    # ZWS: the header, the length of the LZMA data, its five bytes of properties, the data.
    alone = lzma.compress(body, format=lzma.FORMAT_ALONE)
    properties, data = alone[:5], alone[13:]
    return b'ZWS' + header[3:] + struct.pack('<I', len(data)) + properties + data


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('folder')
    ap.add_argument('--count', type=int, default=100)
    ap.add_argument('--damaged', action='store_true')
    a = ap.parse_args()
    os.makedirs(a.folder, exist_ok=True)
    expected = {}
    scratch = os.path.join(a.folder, '.plain.swf')
    for n in range(a.count):
        colour = colour_of(n)
        moving = n % 4 == 3
        subprocess.run([sys.executable, os.path.join(HERE, 'make_test_movie.py'), scratch,
                        '--background', colour, '--square', 'ffffff',
                        '--frames', '24' if moving else '1'], check=True)
        with open(scratch, 'rb') as f:
            movie = f.read()
        signature = [b'FWS', b'CWS', b'ZWS'][n % 3]
        name = 'movie%04d.swf' % n
        with open(os.path.join(a.folder, name), 'wb') as f:
            f.write(packed(movie, signature))
        expected[name] = colour
    if a.damaged:
        subprocess.run([sys.executable, os.path.join(HERE, 'make_test_movie.py'), scratch,
                        '--background', '20c040', '--square', 'ffffff'], check=True)
        with open(scratch, 'rb') as f:
            movie = f.read()
        longer = movie[:4] + struct.pack('<I', len(movie) + 5000) + movie[8:]
        cws = packed(movie, b'CWS')
        zws = packed(movie, b'ZWS')
        files = {
            # The player plays these: a header announcing more than the file holds, packed data
            # cut off after the movie's first frame (Flash Player did the same).
            'long-header.swf': (longer, '20c040'),
            'long-header-cws.swf': (cws[:4] + struct.pack('<I', len(movie) + 5000) + cws[8:],
                                    '20c040'),
            'cut-cws.swf': (cws[:-2], '20c040'),
            # These it refuses.
            'not-a-movie.swf': (b'<html>not a movie</html>\n', None),
            'empty.swf': (b'', None),
            'version-0.swf': (movie[:3] + b'\0' + movie[4:], None),
            'cut-header.swf': (movie[:6], None),
            'garbage-cws.swf': (b'CWS\x0a' + struct.pack('<I', 500) + bytes(range(7, 200)), None),
            'garbage-zws.swf': (b'ZWS\x0d' + struct.pack('<I', 200) + struct.pack('<I', 60) +
                                bytes((i * 37) % 256 for i in range(65)), None),
        }
        for name, (data, colour) in files.items():
            with open(os.path.join(a.folder, name), 'wb') as f:
                f.write(data)
            expected[name] = colour
    os.remove(scratch)
    json.dump(expected, sys.stdout, indent=1, sort_keys=True)
    print()


if __name__ == '__main__':
    main()
