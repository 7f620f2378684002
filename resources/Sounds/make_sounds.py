#!/usr/bin/env python3
"""Writes the program's own sounds, 16-bit mono waves at 44,100 Hz, into a folder.

Usage: make_sounds.py FOLDER

"Open Program" and "Close Program" are short rising and falling two-note chimes; "BDown" and "BUp" are
the soft clicks of a button pressed and released.
"""
import math
import pathlib
import struct
import sys
import wave

RATE = 44100


def tone(frequency, seconds, level, attack=0.005, decay=8.0):
    """A sine with a short linear attack and an exponential fall."""
    count = int(RATE * seconds)
    samples = []
    for i in range(count):
        t = i / RATE
        envelope = min(1.0, t / attack) * math.exp(-decay * t)
        samples.append(level * envelope * math.sin(2 * math.pi * frequency * t))
    return samples


def click(frequency, seconds, level):
    """A damped burst: a sine that dies within a few milliseconds."""
    return tone(frequency, seconds, level, attack=0.0005, decay=250.0)


def chime(first, second, level):
    """Two notes, the second starting while the first fades."""
    a = tone(first, 0.35, level)
    b = tone(second, 0.45, level)
    start = int(RATE * 0.12)
    mixed = a + [0.0] * (start + len(b) - len(a))
    for i, s in enumerate(b):
        mixed[start + i] += s
    return mixed


def write(path, samples):
    frames = b"".join(struct.pack("<h", max(-32768, min(32767, round(s * 32767)))) for s in samples)
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    write(folder / "Open Program.wav", chime(659.26, 987.77, 0.3))
    write(folder / "Close Program.wav", chime(987.77, 659.26, 0.3))
    write(folder / "BDown.wav", click(1800, 0.03, 0.25))
    write(folder / "BUp.wav", click(2400, 0.025, 0.15))
    return 0


if __name__ == "__main__":
    sys.exit(main())
