#!/usr/bin/env python3
"""Makes the app's interface sounds: the chime of tap to start and the short
blip of back buttons, as 44.1 kHz mono 16-bit WAV files in resources/sounds/.

    tools/assets/make-ui-sounds.py

Each sound is a few sine partials under a decaying envelope that rises from
silence and falls back to exact silence, so it starts and stops without a
click. Each file is written beside its target and renamed into place; the same
run gives the same bytes. Needs only python3. The output is committed; the
build never runs this.
"""

import math
import os
import struct
import wave
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SOUNDS = ROOT / "resources" / "sounds"

RATE = 44100
# About -10 dBFS: soft beside music, and well clear of clipping.
PEAK = 0.32
FADE_IN_SECONDS = 0.004


def smooth_step(x: float) -> float:
    """A raised cosine: 0 at x <= 0, 1 at x >= 1, with a level slope at both ends."""
    return 0.5 - 0.5 * math.cos(math.pi * min(1.0, max(0.0, x)))


def envelope(t: float, length: float, decay: float, fade_out: float) -> float:
    """A short rise, an exponential decay and a fall to zero at `length`."""
    return smooth_step(t / FADE_IN_SECONDS) * smooth_step((length - t) / fade_out) * math.exp(-t / decay)


def tap_chime() -> list[float]:
    """0.3 s: E6 struck, then B6 a moment later, each with a faint octave."""
    length, fade_out = 0.30, 0.04
    notes = [(0.000, 1318.51, 1.0), (0.045, 1975.53, 0.7)]  # (start s, Hz, level)
    samples = []
    for n in range(int(length * RATE)):
        t = n / RATE
        value = 0.0
        for start, hz, level in notes:
            if t < start:
                continue
            local = t - start
            octave = 0.2 * math.sin(4 * math.pi * hz * local) * math.exp(-local / 0.03)
            tone = math.sin(2 * math.pi * hz * local) + octave
            value += level * tone * envelope(local, length - start, 0.09, fade_out)
        samples.append(value)
    return samples


def back_blip() -> list[float]:
    """0.15 s: a sine gliding down from A5 to D5, with a little second harmonic."""
    length, fade_out = 0.15, 0.03
    high, low, glide = 880.0, 587.33, 0.06
    samples, phase = [], 0.0
    for n in range(int(length * RATE)):
        t = n / RATE
        hz = low + (high - low) * math.exp(-t / glide)
        phase += 2 * math.pi * hz / RATE
        tone = math.sin(phase) + 0.15 * math.sin(2 * phase)
        samples.append(tone * envelope(t, length, 0.06, fade_out))
    return samples


def write_wav(path: Path, samples: list[float]):
    """Scales the samples to PEAK and writes them as 16-bit mono PCM, atomically."""
    scale = PEAK * 32767 / max(abs(s) for s in samples)
    frames = b"".join(struct.pack("<h", round(s * scale)) for s in samples)
    path.parent.mkdir(parents=True, exist_ok=True)
    part = path.with_name(path.name + ".part")
    with wave.open(str(part), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)
    os.replace(part, path)
    print(f"  {path.relative_to(ROOT)} ({path.stat().st_size} bytes)")


def main():
    print("sounds")
    write_wav(SOUNDS / "tap_to_start.wav", tap_chime())
    write_wav(SOUNDS / "back.wav", back_blip())


if __name__ == "__main__":
    main()
