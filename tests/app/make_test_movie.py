#!/usr/bin/env python3
"""Writes a small SWF movie for the player's tests: a background colour and, on request, a square
that moves one step each frame, a looping tone, a probe for the mouse and the keyboard, a request
for another file, a saved game, rows of device text, links, or a full-screen button.

  make_test_movie.py OUT [--background RRGGBB] [--frames N] [--square RRGGBB] [--tone HZ]
                         [--probe] [--load URL] [--save] [--text-rows FONT,FONT,...]
                         [--link URL] [--link-at-start URL] [--full-screen-button]
                         [--input-field]

The movie answers in colours, as a game shows what it was told: --probe waits on its
background; a mouse press over it fills the stage with yellow (ffff00), the key "a" with magenta
(ff00ff). --save keeps a value in a Flash shared object, as a game keeps its progress: yellow
when nothing was saved before, magenta when an earlier run saved it. --load asks for URL
(relative to the movie) as a second movie for level 1 on the first frame, as a game that pulls
in another file would.

--text-rows shows one row of Chinese device text per font name (a DefineFont2 without glyphs
names the font, as Flash wrote fonts the computer draws), TEXT_TOP pixels from the top, one row
every TEXT_ROW pixels, in black: the stage is white then. --link opens URL in a new window when
the stage is clicked (on release, as buttons do); --link-at-start on the first frame, with
nobody clicking. --full-screen-button switches the stage to full screen when clicked.

--input-field asks for a name in a text field the user types into (in 宋体, as games ask for a
player's name), and shows below it a row of squares, one per character the field holds, whose
colour spells the character's code: 6 bits in each of red, green and blue, each as 4 * bits + 2
(a square without a character reads as code 0); the same row as tests/app/movies/TypedText.hx.
"""
import argparse, math, struct

WIDTH, HEIGHT = 550, 400  # pixels; SWF coordinates are twips (1/20 pixel)
FIRST, SECOND = 'ffff00', 'ff00ff'  # the colours in which --probe and --save answer
TEXT = '游戏结束重新开始'
TEXT_TOP, TEXT_ROW, TEXT_SIZE = 10, 38, 24  # pixels
# --input-field: the field and the row of squares that spell what it holds (pixels).
FIELD_LEFT, FIELD_TOP, FIELD_WIDTH, FIELD_HEIGHT = 20, 90, 400, 36
ROW_TOP, SQUARE, STEP, SQUARES = 200, 20, 26, 20


class Bits:
    def __init__(self):
        self.bits = []

    def ub(self, value, n):
        self.bits += [(value >> (n - 1 - i)) & 1 for i in range(n)]

    def sb(self, value, n):
        self.ub(value & ((1 << n) - 1), n)

    def bytes(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int(''.join(map(str, padded[i:i + 8])), 2) for i in range(0, len(padded), 8))


def signed_bits(*values):
    return max(1, *(abs(v).bit_length() + 1 for v in values))


def rect(xmin, xmax, ymin, ymax):
    b = Bits()
    n = signed_bits(xmin, xmax, ymin, ymax)
    b.ub(n, 5)
    for v in (xmin, xmax, ymin, ymax):
        b.sb(v, n)
    return b.bytes()


def matrix(tx=0, ty=0):
    b = Bits()
    b.ub(0, 1)  # no scale
    b.ub(0, 1)  # no rotate
    n = signed_bits(tx, ty)
    b.ub(n, 5)
    b.sb(tx, n)
    b.sb(ty, n)
    return b.bytes()


def tag(code, body=b''):
    if len(body) < 0x3F:
        return struct.pack('<H', (code << 6) | len(body)) + body
    return struct.pack('<HI', (code << 6) | 0x3F, len(body)) + body


def rgb(text):
    return bytes.fromhex(text)


def square_shape(shape_id, colour, size):
    """DefineShape: a filled square of size twips with its top-left corner at the origin."""
    body = struct.pack('<H', shape_id) + rect(0, size, 0, size)
    body += bytes([1, 0x00]) + colour  # one solid fill style
    body += bytes([0])  # no line styles
    b = Bits()
    b.ub(1, 4)  # fill bits
    b.ub(0, 4)  # line bits
    # Style change: move to (0, 0) and fill on the right of the edges (drawn clockwise).
    b.ub(0, 1)  # not an edge
    b.ub(0b00101, 5)  # StateFillStyle1 | StateMoveTo
    n = signed_bits(0)
    b.ub(n, 5)
    b.sb(0, n)
    b.sb(0, n)
    b.ub(1, 1)  # fill style 1
    for dx, dy in ((size, 0), (0, size), (-size, 0), (0, -size)):
        n = signed_bits(dx, dy)
        b.ub(1, 1)  # edge
        b.ub(1, 1)  # straight
        b.ub(n - 2, 4)
        b.ub(0, 1)  # not a general line
        if dx:
            b.ub(0, 1)  # horizontal
            b.sb(dx, n)
        else:
            b.ub(1, 1)  # vertical
            b.sb(dy, n)
    b.ub(0, 6)  # end of shape
    return tag(2, body + b.bytes())


def get_url(url, target):
    payload = url.encode() + b'\0' + target.encode() + b'\0'
    return bytes([0x83]) + struct.pack('<H', len(payload)) + payload


def push(*values):
    """ActionPush of strings and 32-bit integers."""
    payload = b''
    for v in values:
        payload += bytes([7]) + struct.pack('<i', v) if isinstance(v, int) else \
            bytes([0]) + v.encode() + b'\0'
    return bytes([0x96]) + struct.pack('<H', len(payload)) + payload


def goto_and_stop(frame):
    """gotoAndStop(frame), frame counted from 1."""
    return bytes([0x81]) + struct.pack('<HH', 2, frame - 1) + bytes([0x07])


def branch(condition, if_true, if_false):
    """condition ? if_true : if_false, for action byte strings."""
    if_false += bytes([0x99]) + struct.pack('<Hh', 2, len(if_true))  # Jump over if_true
    return condition + bytes([0x9D]) + struct.pack('<Hh', 2, len(if_false)) + if_false + if_true


def save_actions():
    """so = SharedObject.getLocal("save"); kept = so.data.v == "kept"; so.data.v = "kept";
    so.flush(); gotoAndStop(kept ? 3 : 2)."""
    get_variable, get_member, set_variable, set_member = b'\x1c', b'\x4e', b'\x1d', b'\x4f'
    call_method, pop, equals = b'\x52', b'\x17', b'\x49'
    so = push('so') + get_variable
    a = push('so', 'save', 1, 'SharedObject') + get_variable + push('getLocal') + call_method
    a += set_variable
    a += push('kept') + so + push('data') + get_member + push('v') + get_member + push('kept')
    a += equals + set_variable
    a += so + push('data') + get_member + push('v', 'kept') + set_member
    a += push(0) + so + push('flush') + call_method + pop
    a += branch(push('kept') + get_variable, goto_and_stop(3), goto_and_stop(2))
    return a


def probe_button(button_id, shape_id):
    """DefineButton2 covering the stage: a mouse press shows frame 2, the key "a" frame 3."""
    return click_button(button_id, shape_id, [
        (0x0004, goto_and_stop(2)),  # OverUpToOverDown: pressed
        ((ord('a') << 1) << 8, goto_and_stop(3)),  # key press "a"
    ])


def device_font(font_id, name):
    """DefineFont2 without glyphs: text in it is drawn with the computer's font of that name."""
    encoded = name.encode()
    body = struct.pack('<HBBB', font_id, 0x04, 0, len(encoded)) + encoded  # wide codes
    return tag(48, body + struct.pack('<HH', 0, 0))  # no glyphs, an empty code table


def edit_text(text_id, font_id, text, width, height, size):
    """DefineEditText: read-only black text in a device font (no outlines)."""
    body = struct.pack('<H', text_id) + rect(0, width * 20, 0, height * 20)
    body += bytes([0x80 | 0x08 | 0x04 | 0x01, 0x10])  # text, read-only, colour, font; no select
    body += struct.pack('<HH', font_id, size * 20) + bytes([0, 0, 0, 255])
    return tag(37, body + b'\0' + text.encode() + b'\0')


def input_field(text_id, font_id, variable, width, height, size):
    """DefineEditText: an empty field the user types into, bordered, its text in variable."""
    body = struct.pack('<H', text_id) + rect(0, width * 20, 0, height * 20)
    body += bytes([0x04 | 0x01, 0x08])  # colour, font; border
    body += struct.pack('<HH', font_id, size * 20) + bytes([0, 0, 0, 255])
    return tag(37, body + variable.encode() + b'\0')


def call(target, method, *arguments):
    """target.method(arguments), its result dropped; target and arguments as action bytes."""
    code = b''.join(reversed(arguments)) + push(len(arguments)) + target + push(method)
    return code + b'\x52\x17'  # CallMethod, Pop


def typed_squares_actions(variable):
    """Draws the row of squares for the characters of variable on _root (see --input-field)."""
    get_variable, set_variable = b'\x1c', b'\x1d'
    root = push('_root') + get_variable

    def bits(shift):  # ((c >> shift) & 63) * 4 + 2
        return (push('c') + get_variable + push(shift) + b'\x64' + push(63) + b'\x60' +
                push(4) + b'\x0c' + push(2) + b'\x47')

    colour = (bits(12) + push(16) + b'\x63' + bits(6) + push(8) + b'\x63' + b'\x61' + bits(0) +
              b'\x61')
    a = call(root, 'clear')
    for k in range(SQUARES):
        # c = variable.charCodeAt(k): NaN past the end, which spells code 0.
        a += push('c', k, 1, variable) + get_variable + push('charCodeAt') + b'\x52' + set_variable
        x, y = FIELD_LEFT + k * STEP, ROW_TOP
        a += call(root, 'beginFill', colour)
        a += call(root, 'moveTo', push(x), push(y))
        for px, py in ((x + SQUARE, y), (x + SQUARE, y + SQUARE), (x, y + SQUARE), (x, y)):
            a += call(root, 'lineTo', push(px), push(py))
        a += call(root, 'endFill')
    return a


def click_button(button_id, shape_id, conditions):
    """DefineButton2 whose invisible hit area is shape_id, with (condition flags, action bytes)."""
    record = bytes([0x08]) + struct.pack('<HH', shape_id, 1) + matrix() + bytes([0x00])
    actions = b''
    for i, (flags, action) in enumerate(conditions):
        body = struct.pack('<H', flags) + action + b'\0'
        size = 0 if i == len(conditions) - 1 else 2 + len(body)
        actions += struct.pack('<H', size) + body
    characters = record + b'\0'
    body = struct.pack('<H', button_id) + bytes([0]) + struct.pack('<H', 2 + len(characters))
    return tag(34, body + characters + actions)


def full_screen_action():
    """Stage.displayState = "fullScreen"."""
    return push('Stage') + b'\x1c' + push('displayState', 'fullScreen') + b'\x4f'


def tone(frequency, seconds=1.0, rate=11025):
    """DefineSound: 16-bit mono uncompressed little-endian samples of a sine tone."""
    count = int(rate * seconds)
    samples = b''.join(struct.pack('<h', int(12000 * math.sin(2 * math.pi * frequency * i / rate)))
                       for i in range(count))
    flags = (3 << 4) | (1 << 2) | (1 << 1) | 0  # uncompressed LE, 11 kHz, 16 bit, mono
    return tag(14, struct.pack('<HB', 1, flags) + struct.pack('<I', count) + samples)


def place(depth, character, tx=0, ty=0):
    return tag(26, bytes([0x06]) + struct.pack('<HH', depth, character) + matrix(tx, ty))


def movie(background, frames, square, frequency, probe, load, save, text_rows=(), link=None,
          link_at_start=None, full_screen_button=False, typing=False):
    tags = tag(69, struct.pack('<I', 0))  # FileAttributes: AVM1, no network flag
    tags += tag(9, rgb('ffffff' if text_rows else background))
    if typing:
        font_id, label_id, field_id = 120, 121, 122
        tags += device_font(font_id, '宋体')
        tags += edit_text(label_id, font_id, '请输入你的名字：', 300, 34, 22)
        tags += place(120, label_id, FIELD_LEFT * 20, 40 * 20)
        tags += input_field(field_id, font_id, 'typed', FIELD_WIDTH, FIELD_HEIGHT, 24)
        tags += place(121, field_id, FIELD_LEFT * 20, FIELD_TOP * 20)
        # Two frames: the timeline wraps, and its first frame draws the squares anew each time.
        frames = max(frames, 2)
        tags += tag(12, typed_squares_actions('typed') + b'\0')
    for i, name in enumerate(text_rows):
        font_id, text_id = 100 + 2 * i, 101 + 2 * i
        tags += device_font(font_id, name)
        tags += edit_text(text_id, font_id, TEXT, WIDTH - 20, TEXT_ROW, TEXT_SIZE)
        tags += place(100 + i, text_id, 10 * 20, (TEXT_TOP + i * TEXT_ROW) * 20)
    clicks = []
    if link:
        clicks.append((0x0008, get_url(link, '_blank')))  # OverDownToOverUp: released
    if full_screen_button:
        clicks.append((0x0004, full_screen_action()))  # OverUpToOverDown: pressed
    if clicks:
        shape_click, button_click = 90, 91
        tags += square_shape(shape_click, b'\0\0\0', max(WIDTH, HEIGHT) * 20)
        tags += click_button(button_click, shape_click, clicks)
        tags += place(90, button_click)
    if link_at_start:
        tags += tag(12, get_url(link_at_start, '_blank') + b'\0')
    depth_square, shape_square, shape_hit, button = 2, 2, 3, 4
    # Movies that answer show frame 2 (in FIRST) or frame 3 (in SECOND) over the whole stage.
    answers = probe or save
    shape_first, shape_second, depth_answer = 5, 6, 10
    if answers:
        frames = 3
        stage = max(WIDTH, HEIGHT) * 20
        tags += square_shape(shape_first, rgb(FIRST), stage)
        tags += square_shape(shape_second, rgb(SECOND), stage)
    if frequency:
        tags += tone(frequency)
        tags += tag(15, struct.pack('<HB', 1, 0x04) + struct.pack('<H', 0xFFFF))  # loop on
    if probe:
        tags += square_shape(shape_hit, b'\0\0\0', max(WIDTH, HEIGHT) * 20)
        tags += probe_button(button, shape_hit)
        tags += tag(26, bytes([0x02]) + struct.pack('<HH', 1, button))
        tags += tag(12, bytes([0x07, 0x00]))  # stop: wait for the mouse or the key
    if square:
        tags += square_shape(shape_square, rgb(square), 80 * 20)
    if load:
        tags += tag(12, get_url(load, '_level1') + b'\0')
    if save:
        tags += tag(12, save_actions() + b'\0')
    step = (WIDTH - 80) * 20 // max(frames, 1)
    for frame in range(frames):
        if square:
            flags = 0x04 | (0x02 if frame == 0 else 0x01)  # matrix; new character or move
            body = bytes([flags]) + struct.pack('<H', depth_square)
            if frame == 0:
                body += struct.pack('<H', shape_square)
            tags += tag(26, body + matrix(frame * step, (HEIGHT - 80) * 10))
        if answers and frame == 1:
            tags += place(depth_answer, shape_first)
        if answers and frame == 2:
            tags += tag(28, struct.pack('<H', depth_answer))  # RemoveObject2
            tags += place(depth_answer + 1, shape_second)
        tags += tag(1)
    tags += tag(0)
    body = rect(0, WIDTH * 20, 0, HEIGHT * 20) + struct.pack('<HH', 24 << 8, frames) + tags
    return b'FWS' + bytes([8]) + struct.pack('<I', 8 + len(body)) + body


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('out')
    ap.add_argument('--background', default='0000ff')
    ap.add_argument('--frames', type=int, default=1)
    ap.add_argument('--square')
    ap.add_argument('--tone', type=float)
    ap.add_argument('--probe', action='store_true')
    ap.add_argument('--load')
    ap.add_argument('--save', action='store_true')
    ap.add_argument('--text-rows', default='')
    ap.add_argument('--link')
    ap.add_argument('--link-at-start')
    ap.add_argument('--full-screen-button', action='store_true')
    ap.add_argument('--input-field', action='store_true')
    a = ap.parse_args()
    rows = [name for name in a.text_rows.split(',') if name]
    with open(a.out, 'wb') as f:
        f.write(movie(a.background, a.frames, a.square, a.tone, a.probe, a.load, a.save, rows,
                      a.link, a.link_at_start, a.full_screen_button, a.input_field))


if __name__ == '__main__':
    main()
