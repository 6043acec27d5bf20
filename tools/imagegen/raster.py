"""A small anti-aliased rasteriser: shapes are signed distance functions (negative inside), and
a shape's coverage of a pixel is taken from the distance at the pixel's centre. Colours are
(r, g, b) tuples of 0..255; the canvas keeps premultiplied floats with an alpha of 0..1."""

import math


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def mix(c1, c2, t):
    """The colour t of the way from c1 to c2."""
    return tuple(a + (b - a) * t for a, b in zip(c1, c2))


class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        n = width * height
        self.r = [0.0] * n
        self.g = [0.0] * n
        self.b = [0.0] * n
        self.a = [0.0] * n

    def blend(self, x, y, colour, alpha):
        """Lays colour with the given alpha over pixel (x, y)."""
        if alpha <= 0.0:
            return
        i = y * self.width + x
        k = 1.0 - alpha
        self.r[i] = colour[0] * alpha + self.r[i] * k
        self.g[i] = colour[1] * alpha + self.g[i] * k
        self.b[i] = colour[2] * alpha + self.b[i] * k
        self.a[i] = alpha + self.a[i] * k

    def set(self, x, y, colour, alpha=1.0):
        i = y * self.width + x
        self.r[i] = colour[0] * alpha
        self.g[i] = colour[1] * alpha
        self.b[i] = colour[2] * alpha
        self.a[i] = alpha

    def pixel(self, x, y):
        """(r, g, b, alpha) with straight (not premultiplied) colour."""
        i = y * self.width + x
        a = self.a[i]
        if a <= 0.0:
            return (0.0, 0.0, 0.0, 0.0)
        return (self.r[i] / a, self.g[i] / a, self.b[i] / a, a)

    def fill(self, shape, colour, opacity=1.0, box=None):
        """Paints shape (a distance function of x, y) with colour: a colour tuple or a function
        of (x, y) giving one. box (x0, y0, x1, y1) limits the work to the pixels it holds."""
        box = box or getattr(shape, "box", None)
        x0, y0, x1, y1 = box if box else (0, 0, self.width, self.height)
        x0, y0 = max(0, int(math.floor(x0)) - 1), max(0, int(math.floor(y0)) - 1)
        x1, y1 = min(self.width, int(math.ceil(x1)) + 1), min(self.height, int(math.ceil(y1)) + 1)
        by_position = callable(colour)
        for y in range(y0, y1):
            cy = y + 0.5
            for x in range(x0, x1):
                cx = x + 0.5
                cover = clamp(0.5 - shape(cx, cy))
                if cover > 0.0:
                    self.blend(x, y, colour(cx, cy) if by_position else colour, cover * opacity)

    def fill_all(self, colour_at):
        """Paints every pixel opaquely with colour_at(x, y) (x, y at pixel centres)."""
        for y in range(self.height):
            for x in range(self.width):
                self.set(x, y, colour_at(x + 0.5, y + 0.5))


# --- Shapes: functions (x, y) -> signed distance in pixels ---
# A shape may carry the box (x0, y0, x1, y1) outside which it covers nothing, so that filling it
# looks at those pixels only.

def _boxed(shape, box):
    shape.box = box
    return shape


def _box_of(shape):
    return getattr(shape, "box", None)

def circle(cx, cy, r):
    return _boxed(lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r))


def ellipse(cx, cy, rx, ry):
    # Not an exact distance, but close enough at the edge for anti-aliasing.
    def d(x, y):
        nx, ny = (x - cx) / rx, (y - cy) / ry
        n = math.hypot(nx, ny)
        if n == 0.0:
            return -min(rx, ry)
        grad = math.hypot(nx / rx, ny / ry)
        return (n - 1.0) * n / grad if grad else 0.0
    return _boxed(d, (cx - rx, cy - ry, cx + rx, cy + ry))


def rounded_rect(x0, y0, x1, y1, radius):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - radius, (y1 - y0) / 2.0 - radius

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius
    return _boxed(d, (x0, y0, x1, y1))


def rect(x0, y0, x1, y1):
    return rounded_rect(x0, y0, x1, y1, 0.0)


def segment(x0, y0, x1, y1, half_width):
    """A stroke with round ends."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1e-9

    def d(x, y):
        t = clamp(((x - x0) * dx + (y - y0) * dy) / length2)
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) - half_width
    return _boxed(d, (min(x0, x1) - half_width, min(y0, y1) - half_width,
                      max(x0, x1) + half_width, max(y0, y1) + half_width))


def arc(cx, cy, r, start, end, half_width):
    """A stroke along the circle (cx, cy, r) from angle start to end (degrees, counter-clockwise
    on the screen, 0 pointing right), with round ends."""
    a0, a1 = math.radians(start), math.radians(end)
    span = (a1 - a0) % (2 * math.pi) or 2 * math.pi
    p0 = (cx + r * math.cos(a0), cy - r * math.sin(a0))
    p1 = (cx + r * math.cos(a1), cy - r * math.sin(a1))

    def d(x, y):
        angle = math.atan2(cy - y, x - cx)
        if (angle - a0) % (2 * math.pi) <= span:
            return abs(math.hypot(x - cx, y - cy) - r) - half_width
        return min(math.hypot(x - p0[0], y - p0[1]), math.hypot(x - p1[0], y - p1[1])) - half_width
    reach = r + half_width
    return _boxed(d, (cx - reach, cy - reach, cx + reach, cy + reach))


def polygon(points):
    """A closed polygon (any winding), exact distance to its edges, even-odd inside test."""
    edges = [(points[i], points[(i + 1) % len(points)]) for i in range(len(points))]

    def d(x, y):
        best = float("inf")
        inside = False
        for (ax, ay), (bx, by) in edges:
            ex, ey = bx - ax, by - ay
            t = clamp(((x - ax) * ex + (y - ay) * ey) / ((ex * ex + ey * ey) or 1e-9))
            best = min(best, math.hypot(x - ax - t * ex, y - ay - t * ey))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / (by - ay):
                inside = not inside
        return -best if inside else best
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return _boxed(d, (min(xs), min(ys), max(xs), max(ys)))


def union(*shapes):
    boxes = [_box_of(s) for s in shapes]
    box = None if None in boxes else (min(b[0] for b in boxes), min(b[1] for b in boxes),
                                      max(b[2] for b in boxes), max(b[3] for b in boxes))
    return _boxed(lambda x, y: min(s(x, y) for s in shapes), box)


def intersection(*shapes):
    boxes = [b for b in (_box_of(s) for s in shapes) if b]
    box = (max(b[0] for b in boxes), max(b[1] for b in boxes),
           min(b[2] for b in boxes), min(b[3] for b in boxes)) if boxes else None
    return _boxed(lambda x, y: max(s(x, y) for s in shapes), box)


def subtract(shape, cut):
    return _boxed(lambda x, y: max(shape(x, y), -cut(x, y)), _box_of(shape))


def grown(shape, by):
    """shape made larger by the given distance on every side."""
    b = _box_of(shape)
    return _boxed(lambda x, y: shape(x, y) - by, b and (b[0] - by, b[1] - by, b[2] + by, b[3] + by))


def outline(shape, half_width):
    """A stroke of the given half width along the edge of shape, centred on it."""
    b = _box_of(shape)
    w = half_width
    return _boxed(lambda x, y: abs(shape(x, y)) - half_width,
                  b and (b[0] - w, b[1] - w, b[2] + w, b[3] + w))


def offset(shape, dx, dy):
    b = _box_of(shape)
    return _boxed(lambda x, y: shape(x - dx, y - dy), b and (b[0] + dx, b[1] + dy, b[2] + dx, b[3] + dy))


def linear_gradient(x0, y0, c0, x1, y1, c1):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1e-9
    return lambda x, y: mix(c0, c1, clamp(((x - x0) * dx + (y - y0) * dy) / length2))
