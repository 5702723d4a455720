#!/usr/bin/env python3
"""The render check the demo test relies on (playhost_wav_check), on small WAV files made here.

It passes a tone whose level steps 6 dB down wherever the step falls in it (late frames move the
demo script's volume change about), and fails a tone that lacks the step, or two sounds without
silence between them, naming what is wrong.

    wav-check-test.py <playhost_wav_check>
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 48000
HALF = 10 ** (-6 / 20)  # the -6 dB step of the demo's halved bus


def silence(seconds):
    return [0.0] * int(seconds * RATE)


def tone(hertz, seconds, level=0.3, step_at=None, step_factor=HALF, fade_out=0.0):
    """A sine of that pitch; from step_at seconds on its level is step_factor times lower; the last
    fade_out seconds ramp down to nothing (a stop that fades)."""
    count = int(seconds * RATE)
    fade = int(fade_out * RATE)
    samples = []
    for i in range(count):
        t = i / RATE
        gain = level * (step_factor if step_at is not None and t >= step_at else 1.0)
        if fade and i >= count - fade:
            gain *= (count - i) / fade
        samples.append(gain * math.sin(2 * math.pi * hertz * t))
    return samples


def write_wav(path, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        frames = bytearray()
        for value in samples:
            frames += struct.pack("<hh", *(2 * [int(round(value * 32767))]))
        out.writeframes(bytes(frames))


# name, the render's pieces, the tones the check is told to expect, the expected exit code and a
# text its message must hold.
EVENT = tone(660, 0.5)
CASES = [
    ("a step half a second in", [silence(0.3), tone(440, 1.5, step_at=0.5), silence(0.3), EVENT, silence(0.3)],
     0, "passed"),
    # As a starved CI run rendered it: the tone ran 2 s and the step came 0.2 s before its end.
    ("a step late in a long tone", [silence(0.3), tone(440, 2.0, step_at=1.8), silence(0.3), EVENT, silence(0.3)],
     0, "passed"),
    ("a step early", [silence(0.3), tone(440, 1.5, step_at=0.15), silence(0.3), EVENT, silence(0.3)], 0, "passed"),
    ("no step", [silence(0.3), tone(440, 1.5), silence(0.3), EVENT, silence(0.3)], 1, "tone 1: level change"),
    # A stop that fades is no step: its last 0.2 s, taken alone, are some 6 dB below the rest.
    ("no step, a fading stop", [silence(0.3), tone(440, 1.5, fade_out=0.2), silence(0.3), EVENT, silence(0.3)],
     1, "tone 1: level change"),
    ("no step, a long fading stop", [silence(0.3), tone(440, 1.5, fade_out=0.5), silence(0.3), EVENT, silence(0.3)],
     1, "tone 1: no level change"),
    ("a step of 2 dB", [silence(0.3), tone(440, 1.5, step_at=0.5, step_factor=10 ** (-2 / 20)), silence(0.3), EVENT,
                        silence(0.3)], 1, "tone 1: level change"),
    ("the event starts as the tone stops", [silence(0.3), tone(440, 1.5, step_at=0.5), EVENT, silence(0.3)],
     1, "found 1 stretches of sound, expected 2"),
    ("20 ms between them", [silence(0.3), tone(440, 1.5, step_at=0.5), silence(0.02), EVENT, silence(0.3)],
     1, "found 1 stretches of sound, expected 2"),
]
EXPECTED_TONES = ["440:1.5:-6:+", "660:0.5:+"]


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    check = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for name, pieces, expected_status, expected_text in CASES:
            path = os.path.join(folder, "render.wav")
            write_wav(path, [value for piece in pieces for value in piece])
            result = subprocess.run([check, path] + EXPECTED_TONES, capture_output=True, text=True, timeout=60)
            said = result.stdout + result.stderr
            if result.returncode != expected_status or expected_text not in said:
                failures += 1
                print(f"wav-check-test: {name}: exit code {result.returncode}, expected {expected_status} with "
                      f"\"{expected_text}\"; it said:\n{said}")
            else:
                print(f"wav-check-test: {name}: exit code {result.returncode} as expected")
    print(f"wav-check-test: {len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
