#!/usr/bin/env python3
"""Makes the bitmaps and icons of a program's resources from readable sources.

    imagegen.py --table images.list --sources DIR --out DIR --rc images.rc [--preview DIR]

The table names each resource, its file, its format and its source, one a line:

    IDB_NEW_ENTRY  new_entry.bmp  bmp8  new_entry.txt  size=16x16
    IDB_NEW_ENTRY_DISABLED  new_entry_disabled.bmp  bmp8  new_entry.txt  size=16x16 look=disabled
    IDI_KPBOOK  kpbook.ico  ico  @app_icon  sizes=16,24,32,48,128,256

Formats: bmp4 (16 colours), bmp8 (256 colours), bmp24 (true colour), ico (every size below 256
in 256 colours with a mask and in 32-bit colour with alpha; 256 pixels in 32-bit colour only,
stored as PNG, as Windows keeps its large icons). A source is a pixel-art file of the sources
folder (see pixelart.py) or @name, a picture drawn by pictures.py. Looks: normal (as drawn),
disabled (the same subject in grey), pale (faded towards white). scale=N draws a pixel-art source
N times larger, each pixel a square of N by N, for the sets of larger screen scales (size= gives
the size written). Pixels left unpainted become
the transparent colour RGB(0,128,0). --rc writes the resource statements that include the files;
--preview writes PNG pictures of the results for people to look at."""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import formats  # noqa: E402
import pictures  # noqa: E402
import pixelart  # noqa: E402
from raster import Canvas, mix  # noqa: E402

BITS = {"bmp4": 4, "bmp8": 8, "bmp24": 24}


class TableError(Exception):
    pass


class Entry:
    def __init__(self, where, words):
        if len(words) < 4:
            raise TableError(f"{where}: expected a name, a file, a format and a source")
        self.where = where
        self.name, self.file, self.format, self.source = words[:4]
        self.options = {}
        for word in words[4:]:
            key, _, value = word.partition("=")
            if not value:
                raise TableError(f"{where}: expected key=value, not {word}")
            self.options[key] = value
        if self.format not in BITS and self.format != "ico":
            raise TableError(f"{where}: unknown format {self.format}")
        self.look = self.options.get("look", "normal")
        scale = self.options.get("scale", "1")
        if not scale.isdigit() or int(scale) < 1:
            raise TableError(f"{where}: scale= takes a whole number from 1 up")
        self.scale = int(scale)
        if self.look not in ("normal", "disabled", "pale"):
            raise TableError(f"{where}: unknown look {self.look}")
        if self.format == "ico":
            self.sizes = [int(s) for s in self.options.get("sizes", "").split(",") if s]
            if not self.sizes:
                raise TableError(f"{where}: an icon needs sizes=")
        else:
            width, _, height = self.options.get("size", "").partition("x")
            if not (width.isdigit() and height.isdigit()):
                raise TableError(f"{where}: a bitmap needs size=WIDTHxHEIGHT")
            self.size = (int(width), int(height))


def read_table(path):
    entries = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.split("//", 1)[0].strip()
            if text:
                entries.append(Entry(f"{path}:{number}", text.split()))
    return entries


def apply_look(canvas, look):
    if look == "normal":
        return canvas
    out = Canvas(canvas.width, canvas.height)
    for y in range(canvas.height):
        for x in range(canvas.width):
            r, g, b, a = canvas.pixel(x, y)
            if a <= 0.0:
                continue
            if look == "disabled":
                # Black turns mid grey and white stays light: the subject reads, but greyed.
                lum = 0.299 * r + 0.587 * g + 0.114 * b
                v = 128 + lum * (224 - 128) / 255.0
                colour = (v, v, v)
            else:
                colour = mix((r, g, b), (255, 255, 255), 0.45)
            out.set(x, y, colour, a)
    return out


def enlarged(canvas, scale):
    """Each pixel as a square of scale by scale pixels: pixel art stays crisp."""
    if scale == 1:
        return canvas
    out = Canvas(canvas.width * scale, canvas.height * scale)
    for y in range(out.height):
        for x in range(out.width):
            r, g, b, a = canvas.pixel(x // scale, y // scale)
            if a > 0.0:
                out.set(x, y, (r, g, b), a)
    return out


def draw(entry, sources, size=None):
    if entry.source.startswith("@"):
        name = entry.source[1:]
        if entry.format == "ico":
            if name != "app_icon":
                raise TableError(f"{entry.where}: no icon picture named {name}")
            return pictures.app_icon(size)
        if name not in pictures.PICTURES:
            raise TableError(f"{entry.where}: no picture named {name}")
        canvas = pictures.PICTURES[name](*entry.size)
    else:
        canvas = enlarged(pixelart.load(os.path.join(sources, entry.source)), entry.scale)
        if (canvas.width, canvas.height) != entry.size:
            raise TableError(f"{entry.where}: {entry.source} is {canvas.width}x{canvas.height}, "
                             f"not {entry.size[0]}x{entry.size[1]}")
    return apply_look(canvas, entry.look)


def bitmap_pixels(entry, canvas):
    """The pixels as they are written: opaque pictures as drawn, the others on the transparent
    colour; palettized ones reduced to their palette."""
    opaque = all(a >= 1.0 for a in canvas.a)
    pixels = formats.opaque_pixels(canvas) if opaque else formats.keyed_pixels(canvas)
    bits = BITS[entry.format]
    if bits < 24:
        palette, indices = formats.reduce_colours(pixels, 1 << bits, keep=(formats.TRANSPARENT_KEY,))
        pixels = [palette[i] for i in indices]
    return pixels


def write_file(path, data):
    # Written only when different, so what includes the file is rebuilt only when it changed.
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    with open(path, "wb") as f:
        f.write(data)


class Preview:
    """Pictures for people: each bitmap enlarged on its transparent colour and on a button face,
    each icon at every size on light and dark ground."""

    def __init__(self, folder):
        self.folder = folder
        self.small = []
        os.makedirs(folder, exist_ok=True)

    def _save(self, name, width, height, rgb):
        write_file(os.path.join(self.folder, name),
                   formats.png_bytes(width, height, [p + (255,) if len(p) == 3 else p for p in rgb]))

    def _pair(self, width, height, pixels, scale):
        """The picture enlarged on its transparent colour, and beside it on a button face."""
        gap = 4
        out_w, out_h = width * scale * 2 + gap, height * scale
        face = (240, 240, 240)
        out = [(255, 255, 255)] * (out_w * out_h)
        for y in range(out_h):
            for x in range(width * scale):
                p = pixels[(y // scale) * width + x // scale]
                out[y * out_w + x] = p
                out[y * out_w + width * scale + gap + x] = face if p == formats.TRANSPARENT_KEY else p
        return out_w, out_h, out

    def bitmap(self, entry, width, height, pixels):
        scale = max(1, min(8, 160 // max(width, height)))
        self._save(os.path.splitext(entry.file)[0] + ".png", *self._pair(width, height, pixels, scale))
        if max(width, height) <= 48:
            self.small.append(self._pair(width, height, pixels, 4 if max(width, height) <= 16 else 2))

    def finish(self):
        """All small pictures on one sheet, four to a row."""
        if not self.small:
            return
        per_row, pad = 4, 6
        cell_w = max(w for w, _, _ in self.small) + pad
        cell_h = max(h for _, h, _ in self.small) + pad
        rows = (len(self.small) + per_row - 1) // per_row
        out_w, out_h = cell_w * per_row, cell_h * rows
        out = [(255, 255, 255)] * (out_w * out_h)
        for k, (w, h, pixels) in enumerate(self.small):
            ox, oy = (k % per_row) * cell_w, (k // per_row) * cell_h
            for y in range(h):
                out[(oy + y) * out_w + ox:(oy + y) * out_w + ox + w] = pixels[y * w:(y + 1) * w]
        self._save("sheet.png", out_w, out_h, out)

    def icon(self, entry, images):
        """images: (size, bits, rgba) with the 8-bit ones already masked and reduced."""
        grounds = [(255, 255, 255), (40, 40, 48)]
        scale = 2
        cell = max(s for s, _, _ in images) * scale + 8
        out_w, out_h = cell * len(images), cell * len(grounds)
        out = [(200, 200, 200)] * (out_w * out_h)
        for gi, ground in enumerate(grounds):
            for ii, (size, bits, rgba) in enumerate(images):
                for y in range(cell - 8):
                    for x in range(cell - 8):
                        px = (gi * cell + 4 + y) * out_w + ii * cell + 4 + x
                        if x >= size * scale or y >= size * scale:
                            out[px] = ground
                            continue
                        r, g, b, a = rgba[(y // scale) * size + x // scale]
                        t = a / 255.0
                        out[px] = tuple(round(c * t + k * (1 - t)) for c, k in zip((r, g, b), ground))
        self._save(os.path.splitext(entry.file)[0] + ".png", out_w, out_h, out)


def make_icon(entry, sources, preview):
    images, shown = [], []
    drawn = {size: formats.rgba_pixels(draw(entry, sources, size)) for size in entry.sizes}
    for bits in (8, 32):
        for size in entry.sizes:
            rgba = drawn[size]
            if size >= 256:
                # The large frame only in colour with alpha, compressed: a bitmap of it would
                # take a quarter of a megabyte.
                if bits == 32:
                    images.append((size, bits, formats.png_bytes(size, size, rgba)))
                    shown.append((size, bits, rgba))
                continue
            images.append((size, bits, formats.icon_image_bytes(size, bits, rgba)))
            if bits == 8:
                opaque = [(p[0], p[1], p[2]) if p[3] >= 128 else (0, 0, 0) for p in rgba]
                palette, indices = formats.reduce_colours(opaque, 256, keep=((0, 0, 0),))
                rgba = [palette[i] + (255 if p[3] >= 128 else 0,) for i, p in zip(indices, rgba)]
            shown.append((size, bits, rgba))
    if preview:
        preview.icon(entry, shown)
    return formats.ico_bytes(images)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--table", required=True)
    parser.add_argument("--sources", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--rc", required=True, help="resource statements to write")
    parser.add_argument("--preview", help="folder for PNG previews")
    args = parser.parse_args()

    try:
        entries = read_table(args.table)
        os.makedirs(args.out, exist_ok=True)
        preview = Preview(args.preview) if args.preview else None
        done = set()
        lines = ["// Made by tools/imagegen/imagegen.py from " + os.path.basename(args.table) +
                 " at build time. Do not edit.", ""]
        for entry in entries:
            path = os.path.join(os.path.abspath(args.out), entry.file)
            kind = "ICON" if entry.format == "ico" else "BITMAP"
            lines.append(f'{entry.name} {kind} "{path.replace(os.sep, "/")}"')
            if entry.file in done:
                continue
            done.add(entry.file)
            if entry.format == "ico":
                data = make_icon(entry, args.sources, preview)
            else:
                canvas = draw(entry, args.sources)
                pixels = bitmap_pixels(entry, canvas)
                data = formats.bmp_bytes(canvas.width, canvas.height, BITS[entry.format], pixels)
                if preview:
                    preview.bitmap(entry, canvas.width, canvas.height, pixels)
            write_file(path, data)
        if preview:
            preview.finish()
        # Always rewritten: its time tells the build that the images were made again.
        with open(args.rc, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
    except (TableError, pixelart.SourceError, OSError) as e:
        print(f"imagegen: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
