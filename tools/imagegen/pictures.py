"""The pictures drawn from code rather than pixel by pixel: the dialogs' larger pictures, the
application icon and the about box's background. Each function paints a new canvas; the
transparent background stays unpainted (alpha 0)."""

from raster import (Canvas, arc, circle, clamp, ellipse, grown, intersection, linear_gradient, mix,
                    offset, outline, polygon, rect, rounded_rect, segment, subtract, union)

WHITE = (255, 255, 255)
BOOK_BLUE_LIGHT = (74, 138, 222)
BOOK_BLUE_DARK = (30, 78, 160)
BOOK_EDGE = (20, 52, 112)
PAGE = (246, 243, 234)
PAGE_EDGE = (150, 146, 136)
ARROW_GREEN = (52, 168, 70)
ARROW_EDGE = (22, 100, 40)
SKIN = (240, 196, 160)
SKIN_EDGE = (120, 84, 60)
ICON_ORANGE_TOP = (250, 160, 52)
ICON_ORANGE_BOTTOM = (228, 110, 22)


def _with_edge(canvas, shape, colour, edge, width=1.0, box=None):
    """shape with an edge of the given width around it."""
    canvas.fill(grown(shape, width), edge, box=box)
    canvas.fill(shape, colour, box=box)


def _book(canvas, x0, y0, x1, y1):
    """A closed blue book seen from the front: spine on the left, the pages' edges showing at
    the right and at the bottom, a light label on the cover."""
    depth = max(2.0, (x1 - x0) * 0.1)
    pages = rounded_rect(x0 + depth, y0 + depth, x1, y1, 1.5)
    _with_edge(canvas, pages, PAGE, PAGE_EDGE)
    for i in range(1, int(depth)):  # the leaves' edges
        canvas.fill(segment(x1 - depth + i + 0.5, y0 + depth + 1, x1 - depth + i + 0.5, y1 - 1, 0.2),
                    PAGE_EDGE, opacity=0.6)
    cx1, cy1 = x1 - depth, y1 - depth
    cover = rounded_rect(x0, y0, cx1, cy1, 2.0)
    _with_edge(canvas, cover, linear_gradient(x0, y0, BOOK_BLUE_LIGHT, cx1, cy1, BOOK_BLUE_DARK),
               BOOK_EDGE)
    spine = (cx1 - x0) * 0.2
    canvas.fill(intersection(cover, rect(x0, y0, x0 + spine, cy1)), BOOK_BLUE_DARK)
    canvas.fill(segment(x0 + spine + 0.5, y0 + 1.5, x0 + spine + 0.5, cy1 - 1.5, 0.45), BOOK_EDGE)
    lx0, lx1 = x0 + spine + (cx1 - x0 - spine) * 0.2, cx1 - (cx1 - x0 - spine) * 0.2
    ly0 = y0 + (cy1 - y0) * 0.2
    label = rounded_rect(lx0, ly0, lx1, ly0 + (cy1 - y0) * 0.22, 1.0)
    canvas.fill(label, (214, 228, 248))
    mid = ly0 + (cy1 - y0) * 0.11
    canvas.fill(segment(lx0 + 2, mid, lx1 - 2, mid, 0.5), (110, 140, 190))


def _person(canvas, cx, top, scale, shirt, bottom):
    """A person from the chest up: a round head over rounded shoulders, cut flat at bottom."""
    head = circle(cx, top + 5.0 * scale, 4.6 * scale)
    body = intersection(rounded_rect(cx - 8.5 * scale, top + 11.0 * scale, cx + 8.5 * scale,
                                     top + 30.0 * scale, 6.5 * scale), rect(0, 0, 1000, bottom))
    shirt_dark = mix(shirt, (0, 0, 0), 0.45)
    _with_edge(canvas, body, linear_gradient(cx, top + 11 * scale, shirt, cx, bottom, mix(shirt, (0, 0, 0), 0.2)),
               shirt_dark)
    # The collar: a lighter V under the chin.
    canvas.fill(polygon([(cx - 2.4 * scale, top + 11.2 * scale), (cx + 2.4 * scale, top + 11.2 * scale),
                         (cx, top + 15.0 * scale)]), mix(shirt, WHITE, 0.55))
    _with_edge(canvas, head, SKIN, SKIN_EDGE)


def _arrow(canvas, points, head_length, half_width):
    """A bold green arrow along the polyline points, its head at the last point."""
    (ax, ay), (bx, by) = points[-2], points[-1]
    length = ((bx - ax) ** 2 + (by - ay) ** 2) ** 0.5
    ux, uy = (bx - ax) / length, (by - ay) / length
    base = (bx - ux * head_length, by - uy * head_length)
    wing = half_width * 2.3
    head = polygon([(bx, by), (base[0] - uy * wing, base[1] + ux * wing),
                    (base[0] + uy * wing, base[1] - ux * wing)])
    shaft_points = points[:-1] + [(base[0] + ux * 0.5, base[1] + uy * 0.5)]
    shaft = union(*[segment(*shaft_points[i], *shaft_points[i + 1], half_width)
                    for i in range(len(shaft_points) - 1)])
    arrow = union(shaft, head)
    _with_edge(canvas, arrow, ARROW_GREEN, ARROW_EDGE)


def question_disc(width, height):
    """A blue disc with a white question mark."""
    c = Canvas(width, height)
    cx, cy, r = width / 2.0, height / 2.0, min(width, height) / 2.0 - 1.5
    disc = circle(cx, cy, r)
    c.fill(grown(disc, 1.0), (18, 62, 140))
    c.fill(disc, linear_gradient(cx, cy - r, (92, 160, 240), cx, cy + r, (24, 88, 190)))
    # A soft shine on the upper half.
    c.fill(intersection(disc, ellipse(cx, cy - r * 0.45, r * 0.8, r * 0.5)), WHITE, opacity=0.18)
    s = r / 22.0
    stroke = 2.9 * s
    hook = arc(cx, cy - 6.0 * s, 7.0 * s, -55, 160, stroke)
    end_x, end_y = cx + 7.0 * s * 0.5736, cy - 6.0 * s + 7.0 * s * 0.8192
    stem = union(segment(end_x, end_y, cx, cy + 4.0 * s, stroke), segment(cx, cy + 4.0 * s, cx, cy + 6.5 * s, stroke))
    dot = circle(cx, cy + 13.0 * s, 3.2 * s)
    mark = union(hook, stem, dot)
    c.fill(offset(mark, 0.0, 1.0), (10, 40, 100), opacity=0.35)
    c.fill(mark, WHITE)
    return c


def group_of_three(width, height):
    """Three people: two behind, one in front in the middle."""
    c = Canvas(width, height)
    bottom = height - 1.0
    _person(c, width * 0.28, 2.0, 0.82, (96, 150, 214), bottom)
    _person(c, width * 0.72, 2.0, 0.82, (86, 170, 150), bottom)
    _person(c, width * 0.5, 9.0, 1.0, (44, 92, 176), bottom)
    return c


def book_with_people(width, height):
    """A blue book with two people in front of it."""
    c = Canvas(width, height)
    _book(c, 2.0, 1.0, width * 0.74, height * 0.84)
    bottom = height - 1.0
    _person(c, width * 0.52, height * 0.40, 0.72, (86, 170, 150), bottom)
    _person(c, width * 0.76, height * 0.34, 0.78, (44, 92, 176), bottom)
    return c


def book_arrow_into(width, height):
    """A blue book with a green arrow coming down into it."""
    c = Canvas(width, height)
    _book(c, 3.0, height * 0.22, width * 0.72, height - 1.0)
    _arrow(c, [(width - 4.0, 3.5), (width * 0.66, 6.0), (width * 0.46, height * 0.52)], 8.0, 2.4)
    return c


def book_arrow_beside(width, height):
    """A blue book with a green arrow at its side, pointing away from it."""
    c = Canvas(width, height)
    _book(c, 1.0, 3.0, width * 0.64, height - 3.0)
    _arrow(c, [(width * 0.50, height * 0.55), (width - 1.5, height * 0.55)], 8.0, 2.4)
    return c


# --- The application icon ---

def _bezier(p0, p1, p2, steps=10):
    return [((1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * p1[0] + t * t * p2[0],
             (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * p1[1] + t * t * p2[1])
            for t in (i / steps for i in range(steps + 1))]


def _open_book_pages(size):
    """The two pages of an open book, in pixels for an icon of the given size: each page has a
    top edge that rises from the spine and falls to its outer edge, and a matching bottom edge."""
    # Small icons put the spine's gap on a whole pixel column so that it stays sharp.
    shift = 0.5 if size < 24 else 0.0

    def page(sign):
        sx = lambda u: size * (0.5 + sign * u) + shift
        spine_top, spine_bottom = 0.34, 0.78
        top = _bezier((sx(0.03), size * spine_top), (sx(0.17), size * 0.22), (sx(0.36), size * 0.27))
        bottom = _bezier((sx(0.36), size * 0.71), (sx(0.17), size * 0.66), (sx(0.03), size * spine_bottom))
        return top + bottom
    return page(-1), page(1)


def app_icon(size):
    """A white open book on an orange square with rounded corners."""
    c = Canvas(size, size)
    inset = 0.5 if size <= 24 else size * 0.03
    radius = size * 0.2
    square = rounded_rect(inset, inset, size - inset, size - inset, radius)
    c.fill(square, linear_gradient(0, 0, ICON_ORANGE_TOP, 0, size, ICON_ORANGE_BOTTOM))
    if size >= 32:
        c.fill(outline(square, 0.5), (196, 88, 12), opacity=0.6)
    left, right = _open_book_pages(size)
    # A faint shadow under the book, then the pages, slightly shaded towards the spine.
    if size >= 24:
        shadow = offset(union(polygon(left), polygon(right)), 0.0, size * 0.03)
        c.fill(shadow, (150, 60, 0), opacity=0.35)
    spine_x = size * 0.5 + (0.5 if size < 24 else 0.0)
    shade = lambda x, y: mix((226, 226, 232), WHITE, clamp(abs(x - spine_x) / (size * 0.12)))
    for pts in (left, right):
        c.fill(polygon(pts), shade if size >= 24 else WHITE)
    if size >= 48:
        # Lines of text on both pages, the last one shorter.
        for k in range(4):
            y = size * (0.36 + 0.075 * k) if k == 0 else size * (0.38 + 0.075 * k)
            for sign in (-1, 1):
                x0, x1 = size * (0.5 + sign * 0.09), size * (0.5 + sign * (0.30 if k < 3 else 0.22))
                c.fill(segment(min(x0, x1), y, max(x0, x1), y, size * 0.011), (246, 170, 90))
    return c


# --- The about box ---

def about_background(width, height):
    """A calm navy field, darker towards the bottom right, with soft light curves and the
    program's icon at the top left; the area below the icon stays quiet for white text."""
    c = Canvas(width, height)
    top_left, bottom_right = (26, 70, 120), (8, 26, 52)
    base = linear_gradient(0, 0, top_left, width * 0.8, height, bottom_right)
    # A wide, soft glow from the top right.
    gx, gy, reach = width * 0.92, -height * 0.2, height * 1.1

    def field(x, y):
        glow = clamp(1.0 - ((x - gx) ** 2 + (y - gy) ** 2) ** 0.5 / reach) ** 2
        return mix(base(x, y), (84, 140, 206), 0.22 * glow)
    c.fill_all(field)
    # Sweeping curves like the edges of turning pages, very faint.
    for k, (rx, ry, r, alpha) in enumerate([(1.35, 2.3, 1.95, 0.10), (1.30, 2.35, 1.86, 0.07),
                                            (1.45, 2.5, 2.15, 0.06), (-0.6, 2.8, 2.3, 0.05)]):
        c.fill(outline(circle(width * rx, height * ry, height * r), 0.6 + 0.3 * (k % 2)), WHITE,
               opacity=alpha)
    c.fill(intersection(circle(width * 1.35, height * 2.3, height * 1.95),
                        subtract(rect(0, 0, width, height), circle(width * 1.35, height * 2.3, height * 1.86))),
           WHITE, opacity=0.035)
    # The icon, with a soft shadow.
    size = 64
    x0, y0 = 22, 22
    icon = app_icon(size)
    c.fill(rounded_rect(x0 + 1, y0 + 3, x0 + size + 1, y0 + size + 3, size * 0.2), (0, 0, 0), opacity=0.25)
    for y in range(size):
        for x in range(size):
            r, g, b, a = icon.pixel(x, y)
            c.blend(x0 + x, y0 + y, (r, g, b), a)
    # An orange rule between the title and the version line.
    c.fill(rounded_rect(22, 189, 22 + 120, 192, 1.5),
           lambda x, y: mix(ICON_ORANGE_TOP, ICON_ORANGE_BOTTOM, clamp((x - 22) / 120.0)))
    return c


PICTURES = {
    "question_disc": question_disc,
    "group_of_three": group_of_three,
    "book_with_people": book_with_people,
    "book_arrow_into": book_arrow_into,
    "book_arrow_beside": book_arrow_beside,
    "about_background": about_background,
}
