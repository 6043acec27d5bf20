"""Writers for the file formats the resource compiler takes (BMP, ICO) and PNG for previews,
with the colour reduction that palettized images need."""

import struct
import zlib

TRANSPARENT_KEY = (0, 128, 0)
# Background assumed behind partly covered edge pixels of pictures with a transparent colour:
# the face colour of dialogs and buttons.
MATTE = (236, 236, 236)


def keyed_pixels(canvas, key=TRANSPARENT_KEY, matte=MATTE):
    """Opaque (r, g, b) pixels, row by row from the top: pixels less than half covered become the
    transparent colour, the rest are laid over the matte. No drawn pixel keeps the exact
    transparent colour, or it would turn into a hole."""
    out = []
    for i in range(canvas.width * canvas.height):
        a = canvas.a[i]
        if a < 0.5:
            out.append(key)
            continue
        k = 1.0 - a
        c = (round(canvas.r[i] + matte[0] * k), round(canvas.g[i] + matte[1] * k),
             round(canvas.b[i] + matte[2] * k))
        c = tuple(min(255, max(0, v)) for v in c)
        out.append((key[0] + 1, key[1], key[2]) if c == key else c)
    return out


def opaque_pixels(canvas):
    """(r, g, b) pixels of a fully painted canvas."""
    return [tuple(min(255, max(0, round(ch[i]))) for ch in (canvas.r, canvas.g, canvas.b))
            for i in range(canvas.width * canvas.height)]


def rgba_pixels(canvas):
    """(r, g, b, a) pixels with straight colour, as icons keep them."""
    out = []
    for i in range(canvas.width * canvas.height):
        a = canvas.a[i]
        if a <= 0.0:
            out.append((0, 0, 0, 0))
            continue
        out.append(tuple(min(255, max(0, round(ch[i] / a)))
                         for ch in (canvas.r, canvas.g, canvas.b)) + (min(255, round(a * 255)),))
    return out


# --- Colour reduction ---

def _median_cut(counts, boxes_wanted):
    """counts: {colour: pixel count}. Splits the colour space until boxes_wanted boxes exist and
    returns each box's weighted mean colour."""
    boxes = [list(counts.items())]
    while len(boxes) < boxes_wanted:
        best, best_range, best_channel = None, -1, 0
        for i, box in enumerate(boxes):
            if len(box) < 2:
                continue
            for ch in range(3):
                values = [c[ch] for c, _ in box]
                spread = max(values) - min(values)
                if spread > best_range:
                    best, best_range, best_channel = i, spread, ch
        if best is None:
            break
        box = sorted(boxes.pop(best), key=lambda item: item[0][best_channel])
        total = sum(n for _, n in box)
        running, cut = 0, 1
        for j, (_, n) in enumerate(box[:-1]):
            running += n
            if running * 2 >= total:
                cut = j + 1
                break
        boxes += [box[:cut], box[cut:]]
    palette = []
    for box in boxes:
        total = sum(n for _, n in box)
        palette.append(tuple(round(sum(c[ch] * n for c, n in box) / total) for ch in range(3)))
    return palette


def reduce_colours(pixels, limit, keep=()):
    """A palette of at most limit colours for pixels (the colours in keep stay exact) and each
    pixel's index into it."""
    counts = {}
    for p in pixels:
        counts[p] = counts.get(p, 0) + 1
    kept = [c for c in keep if c in counts]
    others = {c: n for c, n in counts.items() if c not in kept}
    if len(counts) <= limit:
        palette = kept + sorted(others)
    else:
        palette = kept + _median_cut(others, limit - len(kept))
    lookup = {c: i for i, c in enumerate(palette)}
    indices = []
    for p in pixels:
        i = lookup.get(p)
        if i is None:
            candidates = range(len(kept), len(palette))
            i = min(candidates, key=lambda j: sum((a - b) ** 2 for a, b in zip(p, palette[j])))
            lookup[p] = i
        indices.append(i)
    return palette, indices


# --- BMP ---

def _row_size(width, bits):
    return ((width * bits + 31) // 32) * 4


def _pack_rows(width, height, bits, values):
    """values: palette indices (bits 1, 4, 8), (r, g, b) (24) or (r, g, b, a) (32), top row
    first. Returns the pixel array bottom-up, rows padded to 4 bytes."""
    rows = []
    stride = _row_size(width, bits)
    for y in range(height - 1, -1, -1):
        line = values[y * width:(y + 1) * width]
        if bits == 32:
            row = b"".join(struct.pack("BBBB", c[2], c[1], c[0], c[3]) for c in line)
        elif bits == 24:
            row = b"".join(struct.pack("BBB", c[2], c[1], c[0]) for c in line)
        elif bits == 8:
            row = bytes(line)
        else:
            per_byte = 8 // bits
            out = bytearray()
            for x in range(0, width, per_byte):
                byte = 0
                for k in range(per_byte):
                    v = line[x + k] if x + k < width else 0
                    byte |= v << (8 - bits * (k + 1))
                out.append(byte)
            row = bytes(out)
        rows.append(row + b"\0" * (stride - len(row)))
    return b"".join(rows)


def _info_header(width, height, bits, image_size, colours_used):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size, 2835, 2835,
                       colours_used, 0)


def _palette_bytes(palette, entries):
    padded = list(palette) + [(0, 0, 0)] * (entries - len(palette))
    return b"".join(struct.pack("BBBB", c[2], c[1], c[0], 0) for c in padded)


def bmp_bytes(width, height, bits, pixels):
    """A BMP file of (r, g, b) pixels at 4, 8 (palettized) or 24 bits per pixel."""
    if bits == 24:
        palette_data, data = b"", _pack_rows(width, height, 24, pixels)
        colours = 0
    else:
        entries = 1 << bits
        palette, indices = reduce_colours(pixels, entries, keep=(TRANSPARENT_KEY,))
        palette_data = _palette_bytes(palette, entries)
        data = _pack_rows(width, height, bits, indices)
        colours = entries
    header = _info_header(width, height, bits, len(data), colours)
    offset = 14 + len(header) + len(palette_data)
    return (struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset) + header +
            palette_data + data)


# --- ICO ---

def _and_mask(width, height, rgba):
    return _pack_rows(width, height, 1, [1 if p[3] < 128 else 0 for p in rgba])


def icon_image_bytes(size, bits, rgba):
    """One image of an icon file: 8 bits with a palette and a mask, or 32 bits with alpha."""
    mask = _and_mask(size, size, rgba)
    if bits == 32:
        palette_data = b""
        data = _pack_rows(size, size, 32, rgba)
        colours = 0
    else:
        # The mask cuts the shape; every pixel it hides is black, so the screen stays as it was.
        opaque = [(p[0], p[1], p[2]) if p[3] >= 128 else (0, 0, 0) for p in rgba]
        palette, indices = reduce_colours(opaque, 256, keep=((0, 0, 0),))
        palette_data = _palette_bytes(palette, 256)
        data = _pack_rows(size, size, 8, indices)
        colours = 256
    header = _info_header(size, size * 2, bits, len(data) + len(mask), colours)
    return header + palette_data + data + mask


def ico_bytes(images):
    """images: list of (size, bits, image bytes)."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, bits, blob in images:
        side = size if size < 256 else 0
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, bits, len(blob), offset)
        offset += len(blob)
        blobs += blob
    return directory + entries + blobs


# --- PNG (previews only) ---

def png_bytes(width, height, rgba):
    raw = b"".join(b"\0" + b"".join(struct.pack("BBBB", *p) for p in rgba[y * width:(y + 1) * width])
                   for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
