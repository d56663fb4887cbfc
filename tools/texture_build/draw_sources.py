#!/usr/bin/env python3
# Draws the sample disc's tiling texture sources pixel by pixel and writes
# them as small RGBA PNG files under data/textures (run by hand when a
# picture changes; the build converts the PNG files, not this script).
import struct
import sys
import zlib
from pathlib import Path

SIZE = 32


def write_png(path, pixels):
    rows = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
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


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "data" / "textures")
    out.mkdir(parents=True, exist_ok=True)
    for name, draw in (("floor", floor), ("wall", wall), ("ceiling", ceiling)):
        write_png(out / f"{name}.png", [[draw(x, y) for x in range(SIZE)] for y in range(SIZE)])


if __name__ == "__main__":
    main()
