"""orvale_pi in Debian's Pillow, from the build tree (PYTHONPATH, LD_LIBRARY_PATH)."""

import ctypes
import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))

from PIL import Image, ImageFile, UnidentifiedImageError  # noqa: E402

import orvale_pi  # noqa: E402
import pi_pictures  # noqa: E402
from pi_pictures import TemporaryFolder, status_text  # noqa: E402


def palette_of(im):
    return bytes(im.getpalette()[:48])


class Opening(TemporaryFolder):
    def test_fixtures_give_their_pgm_and_pal(self):
        for stem in pi_pictures.fixture_stems():
            with self.subTest(stem), Image.open(pi_pictures.FIXTURES / f"{stem}.pi") as im:
                want = pi_pictures.from_fixture(stem)
                self.assertEqual((im.format, im.mode, im.size), ("PI", "P", (want.width, want.height)))
                self.assertEqual(palette_of(im), want.palette)
                self.assertEqual(im.tobytes(), want.indices)
                self.assertEqual(im.info["aspect"], (0, 0))
                self.assertNotIn("position", im.info)

    def test_the_shift_jis_comment_is_text(self):
        with Image.open(pi_pictures.FIXTURES / "storm_320x200_fs.pi") as im:
            self.assertEqual(im.info["comment"], "テスト画像")

    def test_samples_give_what_pi2png_gives(self):
        for path in pi_pictures.sample_paths():
            want = pi_pictures.from_pi2png(path, self.folder)
            with self.subTest(path.name), Image.open(path) as im:
                self.assertEqual(im.size, (want.width, want.height))
                self.assertEqual(palette_of(im), want.palette)
                self.assertEqual(im.tobytes(), want.indices)
                self.assertEqual(im.info["comment"], want.comment)
                self.assertEqual(im.info.get("position"), want.position)
                self.assertEqual(im.info["aspect"], want.aspect)

    def test_open_reads_the_header_and_load_decodes(self):
        # A file cut in its pixels opens with its size; only the decode finds the cut.
        cut = self.folder / "cut.pi"
        cut.write_bytes((pi_pictures.SOURCE / "samples/aurora.pi").read_bytes()[:1200])
        with Image.open(cut) as im:
            self.assertEqual(im.size, (640, 400))
            with self.assertRaises(OSError) as caught:
                im.load()
        self.assertIn(status_text("PI_TRUNCATED"), str(caught.exception))


class Saving(TemporaryFolder):
    def reopened(self, path):
        with Image.open(path) as im:
            im.load()
            return im.copy(), dict(im.info)

    def test_open_save_open_is_exact(self):
        paths = [pi_pictures.FIXTURES / f"{stem}.pi" for stem in pi_pictures.fixture_stems()]
        for path in paths + pi_pictures.sample_paths():
            with self.subTest(path.name), Image.open(path) as im:
                im.load()
                out = self.folder / path.name
                im.save(out)
                again, info = self.reopened(out)
                self.assertEqual(again.tobytes(), im.tobytes())
                self.assertEqual(palette_of(again), palette_of(im))
                self.assertEqual(info, im.info)

    def test_the_keywords_go_into_the_header(self):
        im = Image.open(pi_pictures.SOURCE / "samples/sakura.pi")
        out = self.folder / "keywords.pi"
        im.save(out, comment="桜\n二行目", position=(8, 16), aspect=(1, 2))
        _, info = self.reopened(out)
        self.assertEqual(info, {"comment": "桜\n二行目", "position": (8, 16), "aspect": (1, 2)})
        # Shift-JIS in the file, with the line ends that DOS writes.
        self.assertIn("桜\r\n二行目".encode("cp932") + b"\x1a", out.read_bytes())

    def test_the_comment_takes_the_forms_the_library_gives(self):
        # CP932's forms for the yen sign and the wave dash, which read back as the backslash and
        # the full-width tilde, as the C++ plug-ins and the viewer write them.
        im = Image.open(pi_pictures.SOURCE / "samples/sakura.pi")
        out = self.folder / "forms.pi"
        im.save(out, comment="¥100〜")
        _, info = self.reopened(out)
        self.assertEqual(info["comment"], "\\100～")
        self.assertIn(b"\x5c100\x81\x60\x1a", out.read_bytes())

    def test_a_quantized_photograph_saves(self):
        photo = Image.linear_gradient("L").resize((200, 120)).convert("RGB")
        out = self.folder / "photo.pi"
        photo.quantize(16).save(out)
        again, _ = self.reopened(out)
        self.assertEqual(again.convert("RGB").tobytes(), photo.quantize(16).convert("RGB").tobytes())

    def test_a_palette_beyond_entry_15_is_numbered_again(self):
        im = Image.new("P", (4, 2))
        im.putpalette([0, 0, 0] * 200 + [255, 0, 0, 0, 255, 0])
        im.putdata([200, 201, 0, 200, 201, 201, 0, 0])
        out = self.folder / "high.pi"
        im.save(out)
        again, _ = self.reopened(out)
        self.assertEqual(again.convert("RGB").tobytes(), im.convert("RGB").tobytes())

    def test_refusals_write_nothing(self):
        many = Image.new("P", (17, 1))
        many.putpalette([i for c in range(17) for i in (c, c, c)])
        many.putdata(list(range(17)))
        sakura = Image.open(pi_pictures.SOURCE / "samples/sakura.pi")
        rows = [
            {"what": "an RGB image", "image": sakura.convert("RGB"), "options": {}, "words": "mode P"},
            {"what": "17 colours", "image": many, "options": {}, "words": "at most 16 colours"},
            {"what": "a comment without Shift-JIS", "image": sakura, "options": {"comment": "café ☃"},
             "words": "é (U+00E9), ☃ (U+2603)"},
            {"what": "a comment too long", "image": sakura, "options": {"comment": "あ" * 28717},
             "words": "57434 bytes in Shift-JIS; a Pi comment holds at most 57432"},
            {"what": "a comment with the end byte", "image": sakura, "options": {"comment": "a\x1ab"}, "words": "1Ah"},
            {"what": "a position too far", "image": sakura, "options": {"position": (70000, 0)}, "words": "0..65535"},
            {"what": "an aspect too large", "image": sakura, "options": {"aspect": (1, 256)}, "words": "0..255"},
            {"what": "too narrow", "image": Image.new("P", (1, 4)), "options": {}, "words": status_text("PI_TOO_LARGE")},
        ]
        for row in rows:
            with self.subTest(row["what"]):
                out = self.folder / "refused.pi"
                with self.assertRaises(ValueError) as caught:
                    row["image"].save(out, **row["options"])
                self.assertIn(row["words"], str(caught.exception))
                self.assertFalse(out.exists())


class DamagedFiles(TemporaryFolder):
    def test_each_raises_with_the_library_s_words(self):
        good = (pi_pictures.SOURCE / "samples/aurora.pi").read_bytes()
        for damage in pi_pictures.damaged_files(good):
            with self.subTest(damage.name):
                path = self.folder / "damaged.pi"
                path.write_bytes(damage.data)
                with self.assertRaises(OSError) as caught:
                    with Image.open(path) as im:
                        im.load()
                self.assertIn(status_text(damage.status), str(caught.exception))
                if damage.at_open:
                    self.assertIsInstance(caught.exception, UnidentifiedImageError)

    def test_a_truncated_picture_loads_when_pillow_is_told_to(self):
        path = self.folder / "cut.pi"
        path.write_bytes((pi_pictures.SOURCE / "samples/aurora.pi").read_bytes()[:3000])
        self.addCleanup(setattr, ImageFile, "LOAD_TRUNCATED_IMAGES", False)
        ImageFile.LOAD_TRUNCATED_IMAGES = True
        with Image.open(path) as im:
            im.load()
            self.assertEqual(len(im.tobytes()), 640 * 400)

    def test_other_files_stay_unidentified(self):
        for data in [b"", b"P", b"Pictures of a holiday, no 1Ah in the first kilobyte" + bytes(2000)]:
            with self.subTest(data[:12]):
                path = self.folder / "other.pi"
                path.write_bytes(data)
                with self.assertRaises(UnidentifiedImageError):
                    Image.open(path)


class Layout(unittest.TestCase):
    def test_the_ctypes_pi_info_is_the_header_s(self):
        said = pi_pictures.run([os.environ["ORV_PI_INFO_LAYOUT"]]).stdout.split("\n")
        layout = dict((name, int(at)) for name, at in (line.split() for line in said if line))
        size = layout.pop("size")
        ours = {name: getattr(orvale_pi._Info, name).offset for name, _ in orvale_pi._Info._fields_}
        self.assertEqual((ours, ctypes.sizeof(orvale_pi._Info)), (layout, size))


class Registration(unittest.TestCase):
    def test_the_format_is_known_by_name_extension_and_type(self):
        self.assertEqual(Image.registered_extensions()[".pi"], "PI")
        self.assertEqual(Image.MIME["PI"], "image/x-pi")
        self.assertTrue(orvale_pi.library_version())
        self.assertIn("Image.open", orvale_pi.__doc__)


if __name__ == "__main__":
    unittest.main()
