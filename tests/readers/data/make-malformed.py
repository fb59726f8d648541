#!/usr/bin/env python3
"""Writes the malformed TIFF fixtures of this folder (run from here).

Each file is damaged in one way its name says; the reader must turn every
one of them into a clear error, never a crash, a hang or a huge allocation.
"""
import struct

SHORT, LONG, RATIONAL = 3, 4, 5


def tiff(entries, data=b"", ifd_at=None, next_ifd=0, extra=b""):
    """A little-endian TIFF: header, `data` at offset 8, then one IFD."""
    body = bytearray(b"II" + struct.pack("<HI", 42, 0)) + data
    if len(body) % 2:
        body += b"\0"
    at = len(body) if ifd_at is None else ifd_at
    struct.pack_into("<I", body, 4, at)
    ifd = struct.pack("<H", len(entries))
    for tag, typ, count, value in sorted(entries):
        if typ == SHORT and count == 1:
            ifd += struct.pack("<HHIHH", tag, typ, count, value, 0)
        else:
            ifd += struct.pack("<HHII", tag, typ, count, value)
    ifd += struct.pack("<I", next_ifd)
    if ifd_at is None:
        body += ifd
    return bytes(body) + extra


def basic(width, height, bits=8, spp=1, photometric=1, compression=1,
          strip_offset=8, strip_count=None, rows=None):
    if strip_count is None:
        strip_count = width * height * bits * spp // 8
    return [
        (256, LONG, 1, width), (257, LONG, 1, height),
        (258, SHORT, 1, bits), (259, SHORT, 1, compression),
        (262, SHORT, 1, photometric), (273, LONG, 1, strip_offset),
        (277, SHORT, 1, spp), (278, LONG, 1, rows or height),
        (279, LONG, 1, strip_count),
    ]


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


write("not-a-tiff.tif", b"This is a text file, not an image.\n")
write("empty.tif", b"")
write("header-only.tif", b"II*\0" + struct.pack("<I", 4096))
write("big-endian-header-only.tif", b"MM\0*" + struct.pack(">I", 4096))

# 64 x 64 grey, the strip claims 4096 bytes but the file ends after 100.
pixels = bytes(range(100))
write("truncated-strip.tif", tiff(basic(64, 64), pixels))

# The strip lies far beyond the end of the file.
write("strip-offset-past-end.tif", tiff(basic(16, 16, strip_offset=0x7FFFFF00), b"\0" * 8))

# Two IFDs whose "next" fields point at each other.
one = basic(4, 4, strip_count=16)
ifd_size = 2 + 12 * len(one) + 4
first = 8 + 16
second = first + ifd_size
loop = bytearray(b"II" + struct.pack("<HI", 42, first) + b"\x80" * 16)
for at, nxt in ((first, second), (second, first)):
    loop += struct.pack("<H", len(one))
    for tag, typ, count, value in sorted(one):
        if typ == SHORT:
            loop += struct.pack("<HHIHH", tag, typ, count, value, 0)
        else:
            loop += struct.pack("<HHII", tag, typ, count, value)
    loop += struct.pack("<I", nxt)
write("ifd-loop.tif", bytes(loop))

# An IFD that names itself as the next one.
self_loop = tiff(basic(4, 4, strip_count=16), b"\x80" * 16)
ifd_at = struct.unpack_from("<I", self_loop, 4)[0]
n = struct.unpack_from("<H", self_loop, ifd_at)[0]
self_loop = bytearray(self_loop)
struct.pack_into("<I", self_loop, ifd_at + 2 + 12 * n, ifd_at)
write("ifd-self-loop.tif", bytes(self_loop))

# 100000 x 100000 RGB with a tiny LZW strip: 30 GB of pixels.
write("huge-dimensions.tif",
      tiff(basic(100000, 100000, bits=8, spp=3, photometric=2, compression=5,
                 strip_count=4, rows=1), b"\x80\x00\x00\x00"))

# Width and height of 0.
write("zero-dimensions.tif", tiff(basic(0, 0, strip_count=0), b""))

# LZW and Group 4 strips full of noise.
noise = bytes((i * 73 + 41) & 255 for i in range(512))
write("corrupt-lzw-strip.tif",
      tiff(basic(64, 64, compression=5, strip_count=len(noise)), noise))
write("corrupt-g4-strip.tif",
      tiff(basic(64, 64, bits=1, photometric=0, compression=4, strip_count=len(noise)), noise))

# 13 bits per sample: nothing can read it.
write("unsupported-bits-per-sample.tif", tiff(basic(8, 8, bits=13, strip_count=104), b"\0" * 104))

# An LZW strip that claims 4 GB.
write("huge-strip-byte-count.tif",
      tiff(basic(64, 64, compression=5, strip_count=0xFFFFFFF0), noise))

# One 65536 x 65536 tile for a small image.
tiles = [(256, LONG, 1, 16), (257, LONG, 1, 16), (258, SHORT, 1, 8),
         (259, SHORT, 1, 1), (262, SHORT, 1, 1), (277, SHORT, 1, 1),
         (322, LONG, 1, 65536), (323, LONG, 1, 65536),
         (324, LONG, 1, 8), (325, LONG, 1, 0xFFFFFFF0)]
write("huge-tile.tif", tiff(tiles, b"\0" * 64))

# No image width at all.
write("missing-width.tif",
      tiff([e for e in basic(8, 8, strip_count=64) if e[0] != 256], b"\0" * 64))

# An entry count that runs past the end of the file.
bad_count = bytearray(tiff(basic(4, 4, strip_count=16), b"\0" * 16))
struct.pack_into("<H", bad_count, struct.unpack_from("<I", bad_count, 4)[0], 0xFFFF)
write("ifd-entry-count-past-end.tif", bytes(bad_count))
