#!/usr/bin/env python3
"""Writes the sample games' sound effects as small WAV files into OUTDIR (the games embed them
when they are compiled). Each effect is a few tones with a short fade, 22,050 Hz, 8-bit mono.

  make_sounds.py OUTDIR
"""
import math, os, struct, sys, wave

RATE = 22050

# name: list of (frequency Hz, seconds, waveform); frequency 0 is a pause.
EFFECTS = {
    'click': [(880, 0.04, 'square')],
    'score': [(660, 0.06, 'square'), (990, 0.09, 'square')],
    'hit': [(220, 0.05, 'square'), (160, 0.05, 'square')],
    'jump': [(440, 0.04, 'sweep'), (660, 0.06, 'sweep')],
    'bonus': [(523, 0.06, 'sine'), (659, 0.06, 'sine'), (784, 0.06, 'sine'), (1047, 0.12, 'sine')],
    'over': [(392, 0.15, 'square'), (330, 0.15, 'square'), (262, 0.3, 'square')],
}


def samples(freq, seconds, shape, start_phase):
    count = int(RATE * seconds)
    out, phase = [], start_phase
    for i in range(count):
        f = freq * (1 + 0.5 * i / count) if shape == 'sweep' else freq
        phase += f / RATE
        if freq == 0:
            v = 0.0
        elif shape == 'sine':
            v = math.sin(2 * math.pi * phase)
        else:
            v = 1.0 if (phase % 1.0) < 0.5 else -1.0
        fade = min(1.0, (count - i) / (RATE * 0.01), i / (RATE * 0.002) if i else 0)
        out.append(v * fade * 0.35)
    return out, phase


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    for name, tones in EFFECTS.items():
        data, phase = [], 0.0
        for freq, seconds, shape in tones:
            part, phase = samples(freq, seconds, shape, phase)
            data += part
        with wave.open(os.path.join(outdir, name + '.wav'), 'wb') as w:
            w.setnchannels(1)
            w.setsampwidth(1)
            w.setframerate(RATE)
            w.writeframes(bytes(int(128 + 127 * v) for v in data))


if __name__ == '__main__':
    main()
