"""Pi pictures in Pillow, read and written by liborvale-pi.

Importing the package registers the format "PI" (the extension ``.pi``) with Pillow::

    from PIL import Image
    import orvale_pi

    with Image.open("aurora.pi") as im:       # reads the header alone
        print(im.size, im.mode, im.info["comment"], im.info.get("position"))
        im.load()                              # decodes the pixels
        im.save("copy.pi", comment="夜明けの空")

``Image.open`` gives a mode "P" image with the picture's 16 colours as its palette, in the
file's order. Its ``info`` holds ``"comment"`` (the comment as text), ``"aspect"`` (the two
aspect bytes as stored, ``(first, second)``: the pixel's height over its width, 0 for square)
and, when the file has a position record, ``"position"`` (``(x, y)``).

``save`` writes a mode "P" image of at most 16 colours; an image of another mode, or one that
uses more colours, raises ValueError (reduce it first, for example with
``im.quantize(16)``). The keywords ``comment`` (text that Shift-JIS can hold, or its bytes),
``position`` and ``aspect`` say what the header holds; without them the image's ``info`` is
used, so that a picture opened and saved again keeps them.

A damaged file raises OSError (UnidentifiedImageError while opening) with the library's words
for what is wrong; a truncated one loads, as in the viewer, only when
``ImageFile.LOAD_TRUNCATED_IMAGES`` is set.
"""

import ctypes

from PIL import Image, ImageFile, ImagePalette, UnidentifiedImageError

__all__ = ["PiImageFile", "library_version"]

FORMAT = "PI"
_COLOURS = 16
_SIGNATURE = b"Pi"
_COMMENT_END = 0x1A
_COMMENT_END_WITHIN = 1024
# The header lies within the decoder's first fill of the file, which is at most 64 KB.
_HEADER_BYTES = 65536
_POSITION_MAX = 0xFFFF
# PI_MAX_COMMENT_SIZE: the longest comment whose header still lies in a decoder's first read.
_COMMENT_MAX = 57432
_ASPECT_MAX = 0xFF

_PI_OK = 0
_PI_TRUNCATED = 1
_PI_NOT_UTF8 = -8
_PI_NO_SHIFT_JIS = -9
_PI_COMMENT_END = -10


class _Info(ctypes.Structure):
    # pi_info of orvale/pi.h, field by field (its test holds the two against each other).
    _fields_ = [
        ("width", ctypes.c_uint32),
        ("height", ctypes.c_uint32),
        ("has_palette", ctypes.c_int),
        ("palette", (ctypes.c_uint8 * 3) * _COLOURS),
        ("has_position", ctypes.c_int),
        ("x", ctypes.c_uint16),
        ("y", ctypes.c_uint16),
        ("aspect", ctypes.c_uint8 * 2),
        ("comment", ctypes.POINTER(ctypes.c_uint8)),
        ("comment_size", ctypes.c_size_t),
        ("rows_complete", ctypes.c_uint32),
        ("stored_palette", (ctypes.c_uint8 * 3) * _COLOURS),
    ]


_WRITE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)


def _load_library():
    lib = ctypes.CDLL("liborvale-pi.so.0")
    info = ctypes.POINTER(_Info)
    for name, args in {
        "pi_read_info": [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, info],
        "pi_decode": [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, info, ctypes.c_void_p, ctypes.c_size_t],
        "pi_encode": [ctypes.c_char_p, ctypes.c_size_t, info, _WRITE, ctypes.c_void_p],
    }.items():
        function = getattr(lib, name)
        function.argtypes = args
        function.restype = ctypes.c_int
    lib.pi_comment_utf8.argtypes = [info, ctypes.c_char_p, ctypes.c_size_t]
    lib.pi_comment_utf8.restype = ctypes.c_size_t
    size = ctypes.POINTER(ctypes.c_size_t)
    lib.pi_comment_from_utf8.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t, size, size]
    lib.pi_comment_from_utf8.restype = ctypes.c_int
    lib.pi_status_text.argtypes = [ctypes.c_int]
    lib.pi_status_text.restype = ctypes.c_char_p
    lib.pi_version.argtypes = []
    lib.pi_version.restype = ctypes.c_char_p
    return lib


_lib = _load_library()


def library_version():
    """The version of liborvale-pi in use."""
    return _lib.pi_version().decode("ascii", "replace")


def _words(status):
    return _lib.pi_status_text(status).decode("utf-8", "replace")


def _accept(prefix):
    return prefix.startswith(_SIGNATURE)


def _is_pi(header):
    """The MIME type's rule: the signature, and the comment's end within the first kilobyte."""
    return header.startswith(_SIGNATURE) and _COMMENT_END in header[len(_SIGNATURE):_COMMENT_END_WITHIN]


def _comment_text(info):
    length = _lib.pi_comment_utf8(ctypes.byref(info), None, 0)
    if length == 0:
        return ""
    buffer = ctypes.create_string_buffer(length + 1)
    _lib.pi_comment_utf8(ctypes.byref(info), buffer, len(buffer))
    return buffer.raw[:length].decode("utf-8", "replace")


def _set_mode(image, mode):
    # Newer Pillows make the mode a read-only property over _mode.
    if isinstance(getattr(type(image), "mode", None), property):
        image._mode = mode
    else:
        image.mode = mode


class PiImageFile(ImageFile.ImageFile):
    """A Pi picture: mode "P", its header read at open, its pixels at load."""

    format = FORMAT
    format_description = "Pi 16-colour picture"

    def _open(self):
        header = self.fp.read(_HEADER_BYTES)
        if not _is_pi(header):
            # Some other format's file that starts with the same two letters.
            raise SyntaxError("not a Pi file")
        info = _Info()
        status = _lib.pi_read_info(None, header, len(header), ctypes.byref(info))
        if status < 0:
            raise UnidentifiedImageError(f"cannot open the Pi picture: {_words(status)}")
        self._size = (info.width, info.height)
        _set_mode(self, "P")
        self.palette = ImagePalette.raw("RGB", bytes(bytearray(c for rgb in info.palette for c in rgb)))
        self.info["comment"] = _comment_text(info)
        self.info["aspect"] = (info.aspect[0], info.aspect[1])
        if info.has_position:
            self.info["position"] = (info.x, info.y)
        self.tile = [(FORMAT, (0, 0) + self.size, 0, None)]


class _PiDecoder(ImageFile.PyDecoder):
    _pulls_fd = True

    def decode(self, buffer):
        data = self.fd.read()
        width, height = self.state.xsize, self.state.ysize
        pixels = ctypes.create_string_buffer(width * height)
        info = _Info()
        status = _lib.pi_decode(None, data, len(data), ctypes.byref(info), pixels, width)
        if status < 0:
            raise OSError(f"cannot decode the Pi picture: {_words(status)}")
        if status == _PI_TRUNCATED and not ImageFile.LOAD_TRUNCATED_IMAGES:
            raise OSError(f"{_words(status)}: {info.rows_complete} of {height} lines were whole")
        self.set_as_raw(pixels.raw)
        return -1, 0


def _comment_bytes(comment):
    if isinstance(comment, (bytes, bytearray)):
        sjis = bytes(comment)
    else:
        sjis = _shift_jis(str(comment))
    if b"\x1a" in sjis or b"\x00" in sjis:
        raise ValueError("the comment holds the byte 1Ah or 00h, which a Pi header cannot")
    if len(sjis) > _COMMENT_MAX:
        raise ValueError(f"the comment is {len(sjis)} bytes in Shift-JIS; a Pi comment holds at most {_COMMENT_MAX}")
    return sjis


def _shift_jis(text):
    """The library's Shift-JIS for the text, with line ends as DOS writes them; every character
    that has no Shift-JIS form is named (a lone surrogate among them)."""
    utf8 = text.encode("utf-8", "surrogatepass")
    bad = set()
    rest = utf8
    while True:
        status, sjis, at = _from_utf8(rest)
        if status == _PI_OK:
            break
        if status == _PI_COMMENT_END:
            raise ValueError("the comment holds the byte 1Ah or 00h, which a Pi header cannot")
        # The only bytes of a str's that are not UTF-8 are a lone surrogate's.
        if status not in (_PI_NO_SHIFT_JIS, _PI_NOT_UTF8):
            raise ValueError(f"the comment: {_words(status)}")
        lead = rest[at]
        length = 1 if lead < 0x80 else 2 if lead < 0xE0 else 3 if lead < 0xF0 else 4
        bad.add(rest[at:at + length].decode("utf-8", "surrogatepass"))
        rest = rest[at + length:]
    if bad:
        named = ", ".join(_named(c) for c in sorted(bad))
        raise ValueError(f"the comment holds characters that Shift-JIS cannot hold: {named}")
    return _from_utf8(utf8)[1]


def _from_utf8(utf8):
    """pi_comment_from_utf8: its status, the comment's bytes, and where a refused character starts."""
    length = ctypes.c_size_t(0)
    at = ctypes.c_size_t(0)
    status = _lib.pi_comment_from_utf8(utf8, len(utf8), None, 0, ctypes.byref(length), ctypes.byref(at))
    if status != _PI_OK:
        return status, b"", at.value
    buffer = ctypes.create_string_buffer(length.value + 1)
    _lib.pi_comment_from_utf8(utf8, len(utf8), buffer, len(buffer), None, None)
    return status, buffer.raw[:length.value], 0


def _named(character):
    code = f"U+{ord(character):04X}"
    return f"{character} ({code})" if character.isprintable() else code


def _pair(value, name, largest):
    try:
        first, second = (int(v) for v in value)
    except (TypeError, ValueError):
        raise ValueError(f"{name} must be two whole numbers, not {value!r}") from None
    if not (0 <= first <= largest and 0 <= second <= largest):
        raise ValueError(f"{name} {value!r} is outside 0..{largest}")
    return first, second


def _indexed(im):
    """The pixels as colour numbers 0-15 and their 16 colours."""
    if im.mode != "P":
        raise ValueError(f"a Pi picture is saved from a mode P image of at most 16 colours, not mode {im.mode}"
                         " (convert it first, for example with im.quantize(16))")
    pixels = im.tobytes()
    palette = list(im.getpalette("RGB") or [])
    palette += [0] * (3 * 256 - len(palette))
    used = sorted(set(pixels))
    if len(used) > _COLOURS:
        raise ValueError(f"a Pi picture holds at most 16 colours and this image uses {len(used)}"
                         " (reduce them first, for example with im.quantize(16))")
    if used and used[-1] >= _COLOURS:
        # Fewer than 17 colours, some beyond entry 15: numbered again in their order.
        table = bytearray(256)
        for number, index in enumerate(used):
            table[index] = number
        pixels = pixels.translate(table)
        palette = [c for index in used for c in palette[3 * index:3 * index + 3]]
    return pixels, palette[:3 * _COLOURS] + [0] * max(0, 3 * _COLOURS - len(palette))


def _save(im, fp, filename):
    options = im.encoderinfo
    pixels, palette = _indexed(im)
    width, height = im.size
    info = _Info(width=width, height=height, has_palette=1)
    for i in range(_COLOURS):
        for j in range(3):
            info.palette[i][j] = palette[3 * i + j]
    comment = options.get("comment", im.info.get("comment", ""))
    sjis = _comment_bytes(comment or b"")
    comment_buffer = ctypes.create_string_buffer(sjis, len(sjis))
    info.comment = ctypes.cast(comment_buffer, ctypes.POINTER(ctypes.c_uint8))
    info.comment_size = len(sjis)
    position = options.get("position", im.info.get("position"))
    if position is not None:
        info.x, info.y = _pair(position, "position", _POSITION_MAX)
        info.has_position = 1
    info.aspect[0], info.aspect[1] = _pair(options.get("aspect", im.info.get("aspect", (0, 0))), "aspect", _ASPECT_MAX)
    chunks = []

    def write(user, data, size):
        chunks.append(ctypes.string_at(data, size))
        return 0

    status = _lib.pi_encode(pixels, width, ctypes.byref(info), _WRITE(write), None)
    if status != _PI_OK:
        raise ValueError(f"cannot write the Pi picture: {_words(status)}")
    fp.write(b"".join(chunks))


Image.register_decoder(FORMAT, _PiDecoder)
Image.register_open(FORMAT, PiImageFile, _accept)
Image.register_save(FORMAT, _save)
Image.register_extension(FORMAT, ".pi")
Image.register_mime(FORMAT, "image/x-pi")
