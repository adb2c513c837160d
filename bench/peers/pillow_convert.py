#!/usr/bin/python3
"""Pillow's times for the images of bench_conversion, for the goals against
peers in the README. Usage: pillow_convert.py PATH/TO/bench_conversion

The benchmark writes its images (straight RGBA) to a scratch folder; each
operation is timed as a median of five repetitions of a timed loop, like
Google Benchmark's medians. A first call is timed in a fresh process each
time, the image loaded before the clock starts."""

import os
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image

REPETITIONS = 5


def load(path):
    name = os.path.basename(path).split("-")[1].split(".")[0]
    width, height = (int(v) for v in name.split("x"))
    with open(path, "rb") as f:
        return Image.frombytes("RGBA", (width, height), f.read())


def median_ms(operation):
    # Enough iterations for a loop of at least 0.2 s, then repetitions.
    start = time.perf_counter()
    operation()
    once = time.perf_counter() - start
    iterations = max(1, int(0.2 / max(once, 1e-6)))
    times = []
    for _ in range(REPETITIONS):
        start = time.perf_counter()
        for _ in range(iterations):
            operation()
        times.append((time.perf_counter() - start) / iterations * 1000)
    return statistics.median(times)


FIRST_CALL = """
import sys, time
from PIL import Image
with open(sys.argv[1], 'rb') as f:
    image = Image.frombytes('RGBA', (int(sys.argv[2]), int(sys.argv[3])), f.read()).convert('RGB')
dither = Image.Dither.NONE if sys.argv[4] == 'plain' else Image.Dither.FLOYDSTEINBERG
start = time.perf_counter()
image.convert('1', dither=dither)
print((time.perf_counter() - start) * 1000)
"""


def first_call_ms(path, width, height, kind):
    times = []
    for _ in range(REPETITIONS):
        out = subprocess.run([sys.executable, "-c", FIRST_CALL, path, str(width), str(height), kind],
                             check=True, capture_output=True, text=True).stdout
        times.append(float(out))
    return statistics.median(times)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with tempfile.TemporaryDirectory() as scratch:
        written = subprocess.run([sys.argv[1], "--write-images=" + scratch], check=True, capture_output=True,
                                 text=True).stdout.split()
        paths = {os.path.basename(p).split("-")[0]: p for p in written}
        photo = load(paths["photo"])
        tall = load(paths["tall"])
        wide = load(paths["wide"])
        photo_rgb = photo.convert("RGB")
        tall_rgb = tall.convert("RGB")
        wide_premultiplied = wide.convert("RGBa")
        wide_rgb = wide.convert("RGB")
        rows = [
            # Our pixels are premultiplied, as Pillow's RGBa mode: the like
            # for like. (Pillow resizes RGBA through RGBa, with two
            # conversions more.)
            ("resize bilinear 1152x4000 -> 576x2000 (RGBa)",
             median_ms(lambda: wide_premultiplied.resize((576, 2000), Image.Resampling.BILINEAR))),
            ("resize bilinear 1152x4000 -> 576x2000 (RGB)",
             median_ms(lambda: wide_rgb.resize((576, 2000), Image.Resampling.BILINEAR))),
            ("convert('1', dither=NONE) 576x2000", median_ms(lambda: photo_rgb.convert("1", dither=Image.Dither.NONE))),
            ("convert('1', Floyd-Steinberg) 576x2000",
             median_ms(lambda: photo_rgb.convert("1", dither=Image.Dither.FLOYDSTEINBERG))),
            ("convert('1', dither=NONE) 576x8000", median_ms(lambda: tall_rgb.convert("1", dither=Image.Dither.NONE))),
            ("convert('1', Floyd-Steinberg) 576x8000",
             median_ms(lambda: tall_rgb.convert("1", dither=Image.Dither.FLOYDSTEINBERG))),
            ("first call, convert('1', dither=NONE) 576x2000", first_call_ms(paths["photo"], 576, 2000, "plain")),
            ("first call, convert('1', Floyd-Steinberg) 576x2000",
             first_call_ms(paths["photo"], 576, 2000, "diffusion")),
        ]
    print("Pillow %s, medians of %d repetitions" % (Image.__version__, REPETITIONS))
    for name, ms in rows:
        print("%-55s %9.3f ms" % (name, ms))


if __name__ == "__main__":
    main()
