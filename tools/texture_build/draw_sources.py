#!/usr/bin/env python3
# Draws the sample disc's texture sources pixel by pixel and writes
# them as small RGBA PNG files under data/textures (run by hand when a
# picture changes; the build converts the PNG files, not this script).
import math
import struct
import sys
import zlib
from pathlib import Path

SIZE = 32


def write_png(path, pixels):
    height, width = len(pixels), len(pixels[0])
    rows = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
                     chunk(b"IEND", b""))


def floor(x, y):
    # Four stone tiles a picture with dark grout; the tiles alternate in tone.
    if x % 16 == 0 or y % 16 == 0:
        return (40, 38, 34, 255)
    light = ((x // 16) + (y // 16)) % 2 == 0
    base = 150 if light else 112
    speck = ((x * 7 + y * 13) % 11 == 0)
    v = base - (18 if speck else 0)
    return (v, v - 6, v - 16, 255)


def wall(x, y):
    # Bricks of 16 x 8 in rows offset by half a brick, on pale mortar.
    row = y // 8
    shift = 8 if row % 2 else 0
    if y % 8 == 7 or (x + shift) % 16 == 15:
        return (196, 188, 170, 255)
    shade = ((x + shift) // 16 * 3 + row * 5) % 4
    r = 150 + 12 * shade - (y % 8 == 0) * 20
    return (r, 64 + 6 * shade, 40, 255)


def ceiling(x, y):
    # Blue-grey panels with a light rim and a dark seam.
    if x % 32 == 0 or y % 32 == 0:
        return (20, 24, 36, 255)
    if x % 32 == 1 or y % 32 == 1:
        return (150, 160, 190, 255)
    return (70, 84, 120, 255) if (x // 4 + y // 4) % 2 else (64, 78, 112, 255)


def clamp(v):
    return max(0, min(255, int(round(v))))


def spark(x, y):
    # A hot white core fading through orange to nothing (the emitter's sprite).
    d = math.hypot(x - 15.5, y - 15.5) / 15.5
    a = max(0.0, 1.0 - d) ** 1.6
    core = max(0.0, 1.0 - d * 2.2)
    return (255, clamp(150 + 105 * core), clamp(40 + 215 * core), clamp(255 * a))


def decal(x, y):
    # A painted ring of yellow and black stripes with a cross inside, on
    # clear ground (the floor's projected mark, 64 x 64).
    cx, cy = x - 31.5, y - 31.5
    d = math.hypot(cx, cy)
    if 22 <= d <= 30:
        stripe = int((math.atan2(cy, cx) + math.pi) / (2 * math.pi) * 16) % 2
        return (230, 190, 20, 235) if stripe else (25, 25, 25, 235)
    if d < 18 and (abs(cx) < 3.5 or abs(cy) < 3.5):
        return (230, 190, 20, 235)
    return (0, 0, 0, 0)


def shine(x, y):
    # The walls' environment picture: a sky over a bright horizon band, warmer
    # to the right.
    t = y / 31.0
    s = x / 31.0
    glow = math.exp(-((t - 0.5) / 0.12) ** 2) * (0.6 + 0.4 * math.cos((s - 0.5) * math.pi))
    # Added over the lit wall, so kept dark: a cool sheen, not a new colour.
    return (clamp(8 + 20 * (1 - t) + 18 * s + 40 * glow), clamp(14 + 26 * (1 - t) + 10 * s + 40 * glow),
            clamp(40 + 40 * (1 - t) - 12 * s + 30 * glow), 255)


def health_arc(sevenths):
    # The locked target's health gauge: a ring's arc of the given sevenths,
    # clockwise from the top, white (the overlay colours it), outside the
    # aim ring's own circle.
    def draw(x, y):
        dx, dy = x - 15.5, y - 15.5
        r = math.hypot(dx, dy)
        if r < 12.0 or r > 15.5:
            return (255, 255, 255, 0)
        turn = (math.atan2(dx, -dy) / (2 * math.pi)) % 1.0
        return (255, 255, 255, 255 if turn < sevenths / 7.0 else 0)
    return draw


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "data" / "textures")
    out.mkdir(parents=True, exist_ok=True)
    for name, draw, size in (("floor", floor, SIZE), ("wall", wall, SIZE), ("ceiling", ceiling, SIZE),
                             ("spark", spark, SIZE), ("decal", decal, 2 * SIZE), ("shine", shine, SIZE)):
        write_png(out / f"{name}.png", [[draw(x, y) for x in range(size)] for y in range(size)])
    for sevenths in range(8):
        draw = health_arc(sevenths)
        write_png(out / f"aim_health_{sevenths}.png", [[draw(x, y) for x in range(SIZE)] for y in range(SIZE)])


if __name__ == "__main__":
    main()
