#!/usr/bin/env python3
"""Draws resource/image/loading.gif, the busy indicator's animation: a ring of twelve dots whose
dark head turns clockwise with a fading tail. Plain Python, no imaging library.

The edges of the dots are blended into the busy indicator's window colour (#e2e2e2) and the rest
is transparent, since a GIF has no partial transparency."""

import math
import pathlib
import sys

SIZE = 64
DOTS = 12
RING_RADIUS = 22.0
DOT_RADIUS = 4.6
FRAME_DELAY_CS = 8  # hundredths of a second per frame
SUBSAMPLES = 4
COVERAGE_LEVELS = 16

HEAD = (0x58, 0x74, 0x99)  # the accent colour of the dialogs
TAIL = (0xC8, 0xD1, 0xDD)
MATTE = (0xE2, 0xE2, 0xE2)


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def dot_centres():
    centres = []
    for i in range(DOTS):
        angle = -math.pi / 2 + 2 * math.pi * i / DOTS
        centres.append((SIZE / 2 + RING_RADIUS * math.cos(angle),
                        SIZE / 2 + RING_RADIUS * math.sin(angle)))
    return centres


def coverage_map():
    """For every pixel: (dot index, coverage level) or None."""
    centres = dot_centres()
    cover = {}
    step = 1.0 / SUBSAMPLES
    for y in range(SIZE):
        for x in range(SIZE):
            for index, (cx, cy) in enumerate(centres):
                if abs(x + 0.5 - cx) > DOT_RADIUS + 1 or abs(y + 0.5 - cy) > DOT_RADIUS + 1:
                    continue
                inside = 0
                for sy in range(SUBSAMPLES):
                    for sx in range(SUBSAMPLES):
                        px = x + (sx + 0.5) * step
                        py = y + (sy + 0.5) * step
                        if (px - cx) ** 2 + (py - cy) ** 2 <= DOT_RADIUS ** 2:
                            inside += 1
                if inside:
                    level = round(inside / SUBSAMPLES ** 2 * (COVERAGE_LEVELS - 1))
                    if level:
                        cover[(x, y)] = (index, level)
    return cover


def frames(cover):
    palette = [MATTE]  # index 0: transparent
    lookup = {}
    result = []
    for frame in range(DOTS):
        pixels = bytearray(SIZE * SIZE)
        for (x, y), (index, level) in cover.items():
            age = (frame - index) % DOTS  # 0 is the head
            shade = mix(HEAD, TAIL, min(1.0, age / (DOTS - 4)))
            colour = mix(MATTE, shade, level / (COVERAGE_LEVELS - 1))
            if colour not in lookup:
                lookup[colour] = len(palette)
                palette.append(colour)
            pixels[y * SIZE + x] = lookup[colour]
        result.append(bytes(pixels))
    if len(palette) > 256:
        sys.exit("too many colours for one GIF palette")
    return palette, result


def lzw(indices, min_code_size):
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bit_buffer = 0
    bit_count = 0

    def emit(code, width):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += width
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    table = {bytes([i]): i for i in range(clear)}
    next_code = end + 1
    width = min_code_size + 1
    emit(clear, width)
    prefix = b""
    for value in indices:
        candidate = prefix + bytes([value])
        if candidate in table:
            prefix = candidate
            continue
        emit(table[prefix], width)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table = {bytes([i]): i for i in range(clear)}
            next_code = end + 1
            width = min_code_size + 1
        prefix = bytes([value])
    if prefix:
        emit(table[prefix], width)
    emit(end, width)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for start in range(0, len(data), 255):
        chunk = data[start:start + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def write_gif(path, palette, pictures):
    bits = max(1, (len(palette) - 1).bit_length())
    table_size = 1 << bits
    colours = palette + [(0, 0, 0)] * (table_size - len(palette))
    gif = bytearray(b"GIF89a")
    gif += SIZE.to_bytes(2, "little") + SIZE.to_bytes(2, "little")
    gif += bytes([0x80 | 0x70 | (bits - 1), 0, 0])
    for colour in colours:
        gif += bytes(colour)
    # Loop for ever.
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    min_code_size = max(2, bits)
    for pixels in pictures:
        # Restore to the background after each frame; index 0 is transparent.
        gif += b"\x21\xF9\x04" + bytes([(2 << 2) | 1]) + FRAME_DELAY_CS.to_bytes(2, "little")
        gif += b"\x00\x00"
        gif += b"\x2C" + (0).to_bytes(2, "little") * 2
        gif += SIZE.to_bytes(2, "little") * 2 + b"\x00"
        gif += bytes([min_code_size]) + sub_blocks(lzw(pixels, min_code_size))
    gif += b"\x3B"
    pathlib.Path(path).write_bytes(bytes(gif))


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    target = root / "resource" / "image" / "loading.gif"
    palette, pictures = frames(coverage_map())
    write_gif(target, palette, pictures)
    print(f"{target}: {len(pictures)} frames, {len(palette)} colours")


if __name__ == "__main__":
    main()
