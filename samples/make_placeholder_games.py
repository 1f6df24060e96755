#!/usr/bin/env python3
"""Writes a small collection of placeholder games into OUTDIR: for each game a one-frame SWF
movie filled with its own colour, a 130x91 JPEG thumbnail of the same colour (ImageMagick's
convert), and manifest.json for `gamebox-catalog create`.

  make_placeholder_games.py OUTDIR [--count N]
"""
import argparse, colorsys, json, os, struct, subprocess


def swf_movie(rgb, width=550, height=400, frame_rate=24):
    """Uncompressed SWF 10: SetBackgroundColor, ShowFrame, End."""
    def rect(xmin, xmax, ymin, ymax):
        nbits = max(v.bit_length() for v in (xmin, xmax, ymin, ymax)) + 1
        bits = format(nbits, '05b') + ''.join(format(v, '0%db' % nbits) for v in (xmin, xmax, ymin, ymax))
        bits += '0' * (-len(bits) % 8)
        return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))

    def tag(code, body=b''):
        return struct.pack('<H', (code << 6) | len(body)) + body

    body = rect(0, width * 20, 0, height * 20) + struct.pack('<HH', frame_rate << 8, 1)
    body += tag(9, bytes(rgb)) + tag(1) + tag(0)
    return b'FWS' + bytes([10]) + struct.pack('<I', 8 + len(body)) + body


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('outdir')
    ap.add_argument('--count', type=int, default=20)
    a = ap.parse_args()
    os.makedirs(a.outdir, exist_ok=True)
    games = []
    for n in range(1, a.count + 1):
        r, g, b = (int(c * 255) for c in colorsys.hsv_to_rgb((n * 0.137) % 1.0, 0.65, 0.9))
        name = 'game%02d' % n
        with open(os.path.join(a.outdir, name + '.swf'), 'wb') as f:
            f.write(swf_movie((r, g, b)))
        subprocess.run(['convert', '-size', '130x91', 'xc:rgb(%d,%d,%d)' % (r, g, b),
                        '-fill', 'white', '-gravity', 'center', '-pointsize', '28',
                        '-annotate', '0', str(n), os.path.join(a.outdir, name + '.jpg')], check=True)
        games.append({'id': n, 'title': '色块 %d' % n, 'pic': name + '.jpg', 'swf': name + '.swf',
                      'swfname': name + '.swf',
                      'memo': '操作说明：这是占位游戏 %d，整个画面是一种颜色。' % n})
    with open(os.path.join(a.outdir, 'manifest.json'), 'w', encoding='utf-8') as f:
        json.dump({'title': '游戏盒子样品', 'games': games}, f, ensure_ascii=False, indent=1)


if __name__ == '__main__':
    main()
