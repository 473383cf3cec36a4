#!/usr/bin/python3
"""Draws the clip bank as a grid of spectrograms, one per clip, labelled by
clip number, caption, length and source, from the bank file the build
generates. Every clip is synthesised: none is recorded or layered from
recordings.

    tools/bank_picture.py build/clips/bank.bin docs/clip_bank.png

Needs python3-numpy, python3-matplotlib (with python3-pil) and fonts-wqy-zenhei
(for the captions).
"""
import os
import re
import struct
import sys

import matplotlib

matplotlib.use("Agg")
matplotlib.rcParams["figure.dpi"] = 72
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib import font_manager  # noqa: E402
from PIL import Image  # noqa: E402

CLIP_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "clips", "clip_table.h")
CJK_FONT = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"
COLUMNS = 10
SOURCE = "synth."  # every clip's source: the generator makes them all


def captions(table_path):
    """Clip number -> its captions joined, read from the clip table's rows."""
    found = {}
    with open(table_path, encoding="utf-8") as table:
        for line in table:
            row = re.match(r"\s*\{(\d+), \{\{(.*)\}\}\}, \d+", line)
            if row:
                found[int(row.group(1))] = " / ".join(re.findall(r'"([^"]*)"', row.group(2)))
    return found


def clips(bank_path):
    """Yields (rate, mono samples as floats) for every block of the bank."""
    data = open(bank_path, "rb").read()
    at = 0
    while at < len(data):
        _count, length = struct.unpack_from("<II", data, at)
        wav = data[at + 8 : at + 8 + length]
        channels, rate = struct.unpack_from("<HI", wav, 22)
        bits = struct.unpack_from("<H", wav, 34)[0]
        body = wav[44:]
        if bits == 8:
            samples = (np.frombuffer(body, dtype=np.uint8).astype(np.float64) - 128) / 128
        else:
            samples = np.frombuffer(body, dtype="<i2").astype(np.float64) / 32768
        # A hiss far below one 16-bit step, so true silence draws as the darkest
        # colour instead of a log of zero.
        mono = samples.reshape(-1, channels).mean(axis=1)
        yield rate, mono + np.random.default_rng(0).normal(0, 1e-6, len(mono))
        at += 8 + length


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    font_manager.fontManager.addfont(CJK_FONT)
    plt.rcParams["font.family"] = font_manager.FontProperties(fname=CJK_FONT).get_name()
    names = captions(CLIP_TABLE)
    blocks = list(clips(sys.argv[1]))
    rows = (len(blocks) + COLUMNS - 1) // COLUMNS
    figure, axes = plt.subplots(rows, COLUMNS, figsize=(COLUMNS * 2.0, rows * 1.55))
    for index, axis in enumerate(axes.flat):
        axis.set_xticks([])
        axis.set_yticks([])
        if index >= len(blocks):
            axis.axis("off")
            continue
        rate, mono = blocks[index]
        # Windows of about 23 ms whatever the rate, shown up to 5.5 kHz
        # (the Nyquist frequency of the 11 kHz clips), so the panels compare.
        window = 256 if rate <= 11025 else 512 if rate <= 22050 else 1024
        axis.specgram(mono, NFFT=window, Fs=rate, noverlap=window // 2, cmap="magma", vmin=-130, vmax=-20)
        axis.set_ylim(0, 5500)
        axis.set_title(f"{index + 1} {names.get(index + 1, '')}  {len(mono) / rate:.1f}s  {SOURCE}", fontsize=8, pad=2)
    figure.suptitle("The clip bank: spectrogram of every clip (0-5.5 kHz, full length)", fontsize=12)
    figure.tight_layout(rect=(0, 0, 1, 0.98), h_pad=0.4, w_pad=0.3)
    figure.canvas.draw()
    # 256 colours are plenty for the colour map and keep the file small.
    picture = Image.frombuffer("RGBA", figure.canvas.get_width_height(), figure.canvas.buffer_rgba())
    picture.convert("RGB").quantize(256).save(sys.argv[2], optimize=True)


if __name__ == "__main__":
    main()
