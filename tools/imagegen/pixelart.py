"""Pixel-art sources: one character per pixel, with a legend of colours.

    // a comment (only above the pixels)
    colour o ffffff          a character and its colour (RRGGBB, or "transparent")
    pixels                   every later non-empty line is one row of pixels, top row first
    ...##...

"." (transparent) and "#" (black) need no colour line."""

from raster import Canvas

DEFAULT_LEGEND = {".": None, "#": (0, 0, 0)}


class SourceError(Exception):
    pass


def parse_colour(text):
    if text == "transparent":
        return None
    if len(text) != 6:
        raise ValueError(text)
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def load(path):
    legend = dict(DEFAULT_LEGEND)
    rows = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.strip()
            if rows is not None:
                if text:
                    rows.append(text)
                continue
            if not text or text.startswith("//"):
                continue
            words = text.split()
            if words[0] == "pixels" and len(words) == 1:
                rows = []
            elif words[0] == "colour" and len(words) == 3 and len(words[1]) == 1:
                try:
                    legend[words[1]] = parse_colour(words[2].lower())
                except ValueError:
                    raise SourceError(f"{path}:{number}: not a colour: {words[2]}")
            else:
                raise SourceError(f"{path}:{number}: expected a colour line or 'pixels'")
    if not rows:
        raise SourceError(f"{path}: no pixels")
    width = len(rows[0])
    canvas = Canvas(width, len(rows))
    for y, row in enumerate(rows):
        if len(row) != width:
            raise SourceError(f"{path}: row {y + 1} is {len(row)} pixels wide, not {width}")
        for x, ch in enumerate(row):
            if ch not in legend:
                raise SourceError(f"{path}: row {y + 1}: no colour for '{ch}'")
            if legend[ch] is not None:
                canvas.set(x, y, legend[ch])
    return canvas
