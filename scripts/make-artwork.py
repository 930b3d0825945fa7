#!/usr/bin/env python3
"""Draws the program's panel artwork (nine-part backgrounds) as PNG files into resources/bundle.

The pictures are simple enough to be described by code: run this script again after changing a colour.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources", "bundle")


def write_png(path, width, height, pixel):
    rows = b""
    for y in range(height):
        rows += b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


def framed_panel(size, radius, fill_top, fill_bottom, border, highlight):
    """A rounded panel with a one-pixel border and a highlight line under the top border."""

    def pixel(x, y):
        # Distance outside the rounded rectangle, for soft corners.
        cx = min(max(x + 0.5, radius), size - radius)
        cy = min(max(y + 0.5, radius), size - radius)
        d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
        coverage = max(0.0, min(1.0, radius - d + 0.5)) if d > 0 else 1.0
        edge = x == 0 or y == 0 or x == size - 1 or y == size - 1 or d > radius - 1.5
        if edge:
            colour = border
        elif y == 1:
            colour = highlight
        else:
            colour = mix(fill_top, fill_bottom, y / (size - 1))
        return colour + (int(round(255 * coverage)),)

    return pixel


def main():
    # Panel behind the document window's boxes: cut {4, 5, 4, 5}, drawn without its centre.
    write_png(os.path.join(OUT, "bgn2.png"), 10, 10,
              framed_panel(10, 3, (214, 214, 214), (206, 206, 206), (150, 150, 150), (236, 236, 236)))
    # Background of the timeline and the inspector: cut {15, 16, 15, 16}.
    write_png(os.path.join(OUT, "toolsbkg_v4.png"), 32, 32,
              framed_panel(32, 5, (226, 226, 226), (196, 196, 196), (128, 128, 128), (246, 246, 246)))

    # The stamp behind each stack of the timeline's stack list: cut {16, 17, 16, 17}, centre drawn.
    write_png(os.path.join(OUT, "tl-stack-stamp.png"), 34, 34, stamp(34))

    # The program's icon and the startup window's picture.
    write_png(os.path.join(OUT, "velora_pro64.png"), 64, 64, morph_discs(64, 64, None))
    write_png(os.path.join(OUT, "velorapro_start.png"), 360, 120, morph_discs(360, 120, (217, 217, 217)))

    # The interface kit's controls, in the base library's resource bundle.
    kit = os.path.join(OUT, "YKBaseResources.bundle")
    # The progress HUD's cancel image, scaled to 20 x 20 points by the panel: a light disc with a dark cross.
    write_png(os.path.join(kit, "HUDCloseButton.png"), 40, 40, close_button(40))
    # The textured slider: a dark groove in three parts (ends rounded, middle stretched) and two knobs.
    write_png(os.path.join(kit, "texturedSliderTrackSlideLeft.png"), 4, 6, groove(4, 6, "left"))
    write_png(os.path.join(kit, "texturedSliderTrackSlideMiddle.png"), 1, 6, groove(1, 6, "middle"))
    write_png(os.path.join(kit, "texturedSliderTrackSlideRight.png"), 4, 6, groove(4, 6, "right"))
    write_png(os.path.join(kit, "texturedSliderKnobOff.png"), 14, 14, knob(14, (236, 236, 236), (190, 190, 190)))
    write_png(os.path.join(kit, "texturedSliderKnobOn.png"), 14, 14, knob(14, (200, 214, 236), (150, 170, 210)))
    # The translate cursor: arrows to the four sides around the hot spot (7, 7).
    write_png(os.path.join(kit, "translate.png"), 16, 16, translate_cursor(7))

    # The document timeline. Behind everything: a quiet grey with a darker line every 32 pixels (cut {30, 32,
    # 30, 32}, so the lines land on the fixed right and bottom bands).
    write_png(os.path.join(OUT, "tl-background.png"), 64, 64, timeline_background(64))
    # Targets (cut {4, 5, 10, 11}): a card with a darker title band where the move handle lies.
    write_png(os.path.join(OUT, "tl-selected-target.png"), 10, 24,
              target_card(10, 24, (178, 196, 222), (120, 146, 190), (70, 96, 150)))
    write_png(os.path.join(OUT, "tl-unselected-target.png"), 10, 24,
              target_card(10, 24, (200, 200, 200), (160, 160, 160), (110, 110, 110)))
    # A stack row (cut {4, 5, 4, 5}).
    write_png(os.path.join(OUT, "tl-stack-main.png"), 10, 10,
              framed_panel(10, 2, (244, 244, 244), (228, 228, 228), (140, 140, 140), (252, 252, 252)))
    # Transitions (cut {14, 15, 4, 5}): a band with grips at both ends, where the resize handles lie.
    write_png(os.path.join(OUT, "tl-transition.png"), 30, 10, transition_band(30, 10, (236, 150, 200), (170, 60, 130)))
    write_png(os.path.join(OUT, "tl-unselected-transition.png"), 30, 10,
              transition_band(30, 10, (150, 180, 236), (60, 90, 170)))


def morph_discs(width, height, background):
    """Two soft discs, one warm and one cool, melting into each other: the program's sign."""
    r = min(width, height) * 0.36
    left, right, cy = width / 2 - r * 0.55, width / 2 + r * 0.55, height / 2

    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        a = max(0.0, min(1.0, r - ((px - left) ** 2 + (py - cy) ** 2) ** 0.5 + 0.5))
        b = max(0.0, min(1.0, r - ((px - right) ** 2 + (py - cy) ** 2) ** 0.5 + 0.5))
        t = max(0.0, min(1.0, (px - left) / max(1.0, right - left)))
        colour = mix((235, 96, 72), (64, 120, 230), t)
        coverage = max(a, b)
        if background is None:
            return colour + (int(round(255 * coverage)),)
        return mix(background, colour, coverage) + (255,)

    return pixel


def disc_coverage(x, y, centre, radius):
    d = ((x + 0.5 - centre) ** 2 + (y + 0.5 - centre) ** 2) ** 0.5
    return max(0.0, min(1.0, radius - d + 0.5))


def close_button(size):
    """A light grey disc with a dark diagonal cross."""

    def pixel(x, y):
        c = size / 2
        coverage = disc_coverage(x, y, c, c - 1)
        u, v = x + 0.5 - c, y + 0.5 - c
        on_cross = (abs(u - v) < size * 0.08 or abs(u + v) < size * 0.08) and abs(u) < size * 0.22
        colour = (40, 40, 40) if on_cross else (225, 225, 225)
        return colour + (int(round(255 * coverage)),)

    return pixel


def groove(width, height, part):
    """A dark groove with a lighter lower edge; the end parts round off towards the outside."""

    def pixel(x, y):
        if part != "middle":
            outer = x if part == "left" else width - 1 - x
            if outer == 0 and y in (0, height - 1):
                return (0, 0, 0, 0)
        if y == height - 1:
            return (210, 210, 210, 255)
        return mix((70, 70, 70), (110, 110, 110), y / (height - 1)) + (255,)

    return pixel


def knob(size, top, bottom):
    """A round knob shaded from top to bottom with a darker rim."""

    def pixel(x, y):
        c = size / 2
        coverage = disc_coverage(x, y, c, c - 0.5)
        inner = disc_coverage(x, y, c, c - 1.5)
        colour = mix(top, bottom, y / (size - 1)) if inner >= 1 else (120, 120, 120)
        return colour + (int(round(255 * coverage)),)

    return pixel


def stamp(size):
    """A light card with a perforated edge, like a postage stamp."""

    def pixel(x, y):
        on_edge = x in (0, size - 1) or y in (0, size - 1)
        if on_edge:
            # Perforation: every other pair of edge pixels is cut out.
            position = y if x in (0, size - 1) else x
            return (0, 0, 0, 0) if (position // 2) % 2 == 1 else (170, 170, 170, 255)
        if x in (1, size - 2) or y in (1, size - 2):
            return (190, 190, 190, 255)
        return mix((250, 250, 246), (234, 234, 228), y / (size - 1)) + (255,)

    return pixel


def timeline_background(size):
    def pixel(x, y):
        if x == size - 1 or y == size - 1 or x == size // 2 - 1 or y == size // 2 - 1:
            return (150, 150, 150, 255)
        return (168, 168, 168, 255)

    return pixel


def target_card(width, height, light, dark, border):
    def pixel(x, y):
        if x in (0, width - 1) or y in (0, height - 1):
            return border + (255,)
        if y < 11:
            return mix(light, dark, y / 10) + (255,)
        return light + (255,)

    return pixel


def transition_band(width, height, fill, grip):
    def pixel(x, y):
        if y in (0, height - 1) or x in (0, width - 1):
            return grip + (255,)
        if 4 <= x <= 11 or width - 12 <= x <= width - 5:
            return (grip if (x % 2 == 0) else fill) + (255,)
        return fill + (255,)

    return pixel


def translate_cursor(centre):
    """A black cross of four arrows with a white outline, so it shows on light and dark backgrounds alike."""

    def black(x, y):
        u, v = x - centre, y - centre
        if (u == 0 and abs(v) <= 5) or (v == 0 and abs(u) <= 5):
            return True
        # Arrow heads: triangles whose tips lie 7 pixels from the centre.
        return (4 <= abs(v) <= 7 and abs(u) <= 7 - abs(v)) or (4 <= abs(u) <= 7 and abs(v) <= 7 - abs(u))

    def pixel(x, y):
        if black(x, y):
            return (0, 0, 0, 255)
        if any(black(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
            return (255, 255, 255, 255)
        return (0, 0, 0, 0)

    return pixel


if __name__ == "__main__":
    main()
