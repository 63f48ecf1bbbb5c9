"""What the plug-in tests compare with: every picture they open, and what it holds.

The third-party fixtures hold their pixels in a .pgm and their palette in a .pal beside them;
for the bundled samples pi2png is the reference, its indexed PNG read back with Pillow (its own
PNG reader, not a Pi plug-in). The environment says where things are (tests/plugins/CMakeLists.txt
sets it): ORV_SOURCE_DIR, ORV_FIXTURES_DIR and ORV_PI2PNG.
"""

import os
import struct
import subprocess
import tempfile
import unittest
from dataclasses import dataclass
from pathlib import Path

from PIL import Image

SOURCE = Path(os.environ.get("ORV_SOURCE_DIR", Path(__file__).resolve().parents[2]))
FIXTURES = Path(os.environ.get("ORV_FIXTURES_DIR", SOURCE / "tests/fixtures/third_party"))
PI2PNG = os.environ.get("ORV_PI2PNG", "pi2png")
TIMEOUT = 120


@dataclass
class Picture:
    name: str
    path: Path
    width: int
    height: int
    indices: bytes   # one colour number a pixel, row after row
    palette: bytes   # 16 x (R, G, B)
    comment: str
    position: tuple  # (x, y), or None without a position record
    aspect: tuple    # the two aspect bytes, as pi2png's pHYs says them ((0, 0) for square)

    def rgb(self):
        """The pixels as R, G, B bytes."""
        return b"".join(self.palette[3 * i:3 * i + 3] for i in self.indices)


def read_pgm(path):
    """A binary PGM (P5): width, height and the sample bytes."""
    data = Path(path).read_bytes()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    assert fields[0] == b"P5", f"{path} is not a binary PGM"
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:at + 1 + width * height]


def png_chunks(path):
    """The PNG's chunks as (type, data), in order."""
    data = Path(path).read_bytes()
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind.decode("ascii"), data[at + 8:at + 8 + length]
        at += 12 + length


def run(args, **kw):
    """A program run, bounded in time, its output as text."""
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, timeout=TIMEOUT, **kw)


def from_pi2png(path, workdir):
    """The picture as pi2png reads it."""
    png = Path(workdir) / (Path(path).stem + ".reference.png")
    result = run([PI2PNG, "-q", "-f", "-o", png, path])
    assert result.returncode == 0, f"pi2png {path}: {result.stderr}"
    position, aspect = None, (0, 0)
    for kind, data in png_chunks(png):
        if kind == "oFFs":
            position = struct.unpack(">ii", data[:8])
        elif kind == "pHYs":
            aspect = struct.unpack(">II", data[:8])
    with Image.open(png) as im:
        assert im.mode == "P"
        return Picture(Path(path).stem, Path(path), im.width, im.height, im.tobytes(),
                       bytes(im.getpalette()[:48]), im.info.get("Comment", ""), position, aspect)


def from_fixture(stem):
    """A third-party fixture as its .pgm and .pal give it (their comments are ASCII or the one
    Shift-JIS text the README names)."""
    width, height, indices = read_pgm(FIXTURES / f"{stem}.pgm")
    palette = (FIXTURES / f"{stem}.pal").read_bytes()
    return Picture(stem, FIXTURES / f"{stem}.pi", width, height, indices, palette, None, None, (0, 0))


def fixture_stems():
    return sorted(p.stem for p in FIXTURES.glob("*.pi"))


def sample_paths():
    return sorted((SOURCE / "samples").glob("*.pi"))


def every_picture(workdir):
    """The fixtures by their .pgm and .pal (the comment from pi2png), then the samples by pi2png."""
    pictures = []
    for stem in fixture_stems():
        picture = from_fixture(stem)
        picture.comment = from_pi2png(picture.path, workdir).comment
        pictures.append(picture)
    pictures += [from_pi2png(path, workdir) for path in sample_paths()]
    return pictures


def rgb_of(path):
    """A picture file read by Pillow as R, G, B bytes, with its size."""
    with Image.open(path) as im:
        return im.size, im.convert("RGB").tobytes()


class TemporaryFolder(unittest.TestCase):
    """A test case with a folder of its own, removed when it ends."""

    def setUp(self):
        self._folder = tempfile.TemporaryDirectory(prefix="orv-plugin-test-")
        self.folder = Path(self._folder.name)
        self.addCleanup(self._folder.cleanup)


# The library's statuses (orvale/pi.h), and its words for them.
STATUS = {"PI_OK": 0, "PI_TRUNCATED": 1, "PI_NOT_PI": -1, "PI_NOT_16_COLOURS": -2, "PI_BAD_HEADER": -3,
          "PI_TOO_LARGE": -4, "PI_NO_MEMORY": -5, "PI_BAD_ARGUMENT": -6, "PI_STOPPED": -7}


def status_text(name):
    """What pi_status_text says for a status, from the library the plug-ins use."""
    import ctypes
    lib = ctypes.CDLL("liborvale-pi.so.0")
    lib.pi_status_text.argtypes = [ctypes.c_int]
    lib.pi_status_text.restype = ctypes.c_char_p
    return lib.pi_status_text(STATUS[name]).decode("utf-8")


_NO_PALETTE = 0x80
_PLANES_OFFSET = 3       # from the mode byte: mode, two aspect bytes, planes
_EXTENSION_OFFSET = 8    # from the mode byte: ..., planes, four machine bytes, extension size


def header_layout(data):
    """Where a Pi file's planes byte and size fields are, and where its header ends."""
    mode_at = data.index(b"\x00", data.index(b"\x1a")) + 1
    extension_at = mode_at + _EXTENSION_OFFSET
    size_at = extension_at + 2 + int.from_bytes(data[extension_at:extension_at + 2], "big")
    end = size_at + 4 + (0 if data[mode_at] & _NO_PALETTE else 48)
    return {"planes": mode_at + _PLANES_OFFSET, "size": size_at, "end": end}


def with_byte(data, at, value):
    return data[:at] + bytes([value]) + data[at + 1:]


# 30 bytes that declare the largest picture: no palette, no comment, twelve bytes of codes.
BOMB = b"Pi\x1a\x00" + bytes([_NO_PALETTE, 0, 0, 4]) + b"ORVL" + b"\x00\x00" + b"\x05\x00\xff\xff" + bytes(12)


@dataclass
class Damage:
    name: str
    data: bytes
    status: str     # the library's status for it
    at_open: bool   # found by reading the header; else only when the pixels are decoded


def damaged_files(good):
    """Broken versions of a good Pi file's bytes, one for each way a file goes wrong."""
    layout = header_layout(good)
    size = layout["size"]
    return [
        Damage("cut inside the header", good[:layout["end"] - 7], "PI_BAD_HEADER", True),
        Damage("256 colours", with_byte(good, layout["planes"], 8), "PI_NOT_16_COLOURS", True),
        Damage("wider than 1280", good[:size] + (1281).to_bytes(2, "big") + good[size + 2:], "PI_TOO_LARGE", True),
        Damage("cut in the pixels", good[:layout["end"] + (len(good) - layout["end"]) // 5], "PI_TRUNCATED", False),
        Damage("1280 x 65535 declared in 30 bytes", BOMB, "PI_TRUNCATED", False),
    ]
