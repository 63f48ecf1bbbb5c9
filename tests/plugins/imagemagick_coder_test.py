"""The PI coder in Debian's ImageMagick 6: identify, convert and mogrify, with
MAGICK_CODER_MODULE_PATH naming the build tree's coder before ImageMagick's own."""

import os
import shutil
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))

import pi_pictures  # noqa: E402
from pi_pictures import TemporaryFolder, run, status_text  # noqa: E402

ORV = os.environ.get("ORV_BINARY", "orv")


class Reading(TemporaryFolder):
    @classmethod
    def setUpClass(cls):
        cls.pictures = None

    def every_picture(self):
        if Reading.pictures is None:
            Reading.pictures = pi_pictures.every_picture(self.folder)
        return Reading.pictures

    def test_identify_tells_size_colours_class_comment_and_page(self):
        for p in self.every_picture():
            with self.subTest(p.name):
                line = run(["identify", p.path])
                self.assertEqual(line.returncode, 0, line.stderr)
                self.assertIn(f" PI {p.width}x{p.height} ", line.stdout)
                self.assertIn(" 16c ", line.stdout)
                facts = run(["identify", "-format", "%m|%r|%X|%Y|%c", p.path])
                x, y = p.position or (0, 0)
                self.assertEqual(facts.stdout, f"PI|PseudoClass sRGB |+{x}|+{y}|{p.comment}")

    def test_the_aspect_is_the_resolution(self):
        oblong = self.folder / "oblong.pi"
        png = self.folder / "storm.png"
        run([pi_pictures.PI2PNG, "-q", "-o", png, pi_pictures.FIXTURES / "storm_320x200_fs.pi"])
        made = run([os.environ.get("ORV_PI_WRITE", "pi-write"), "--aspect=1,2", png, oblong])
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(run(["identify", "-format", "%x|%y|%U", oblong]).stdout, "72|144|PixelsPerInch")

    def test_convert_to_png_gives_pi2png_s_pixels(self):
        for p in self.every_picture():
            with self.subTest(p.name):
                png = self.folder / f"{p.name}.png"
                result = run(["convert", p.path, png])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(pi_pictures.rgb_of(png), ((p.width, p.height), p.rgb()))

    def test_mogrify_converts_a_folder(self):
        pictures = self.every_picture()
        for p in pictures:
            shutil.copy(p.path, self.folder / p.path.name)
        result = run(["mogrify", "-format", "png"] + [p.path.name for p in pictures], cwd=self.folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        for p in pictures:
            with self.subTest(p.name):
                self.assertEqual(pi_pictures.rgb_of(self.folder / f"{p.name}.png"), ((p.width, p.height), p.rgb()))

    def test_the_prefix_names_the_format_and_the_extension_picks_the_coder(self):
        shutil.copy(pi_pictures.SOURCE / "samples/aurora.pi", self.folder / "noext")
        shutil.copy(pi_pictures.SOURCE / "samples/aurora.pi", self.folder / "aurora.PI")
        pi2png = run([pi_pictures.PI2PNG, "-q", "-o", self.folder / "png.pi", pi_pictures.SOURCE / "samples/aurora.pi"])
        self.assertEqual(pi2png.returncode, 0, pi2png.stderr)
        (self.folder / "letters.pi").write_bytes(b"Pictures of a holiday")
        rows = [
            {"name": "PI:noext", "says": " PI 640x400 "},
            {"name": "aurora.PI", "says": " PI 640x400 "},
            # ImageMagick's own magic rules come first: a PNG under the name .pi is a PNG.
            {"name": "png.pi", "says": " PNG 640x400 "},
        ]
        for row in rows:
            with self.subTest(row["name"]):
                self.assertIn(row["says"], run(["identify", row["name"]], cwd=self.folder).stdout)
        letters = run(["identify", "letters.pi"], cwd=self.folder)
        self.assertNotEqual(letters.returncode, 0)
        self.assertIn(status_text("PI_BAD_HEADER"), letters.stderr)


class Writing(TemporaryFolder):
    def photograph(self):
        photo = self.folder / "photo.png"
        made = run(["convert", "-size", "160x100", "gradient:navy-orange", "(", "-size", "160x100", "gradient:red-white",
                    "-rotate", "90", "-resize", "160x100!", ")", "-compose", "multiply", "-composite", photo])
        self.assertEqual(made.returncode, 0, made.stderr)
        return photo

    def test_a_photograph_reduced_to_16_colours_writes_and_shows_in_the_viewer(self):
        photo = self.photograph()
        reduced = self.folder / "reduced.miff"
        run(["convert", photo, "-colors", "16", "-depth", "8", reduced])
        out = self.folder / "photo.pi"
        result = run(["convert", reduced, out])
        self.assertEqual(result.returncode, 0, result.stderr)
        want = pi_pictures.from_pi2png(out, self.folder)
        run(["convert", reduced, "-depth", "8", self.folder / "reduced.png"])
        self.assertEqual(pi_pictures.rgb_of(self.folder / "reduced.png"), ((160, 100), want.rgb()))
        shown = run([ORV, "--headless", "--console=off", f"--snapshot={self.folder / 'shot.png'}", out], cwd=self.folder)
        self.assertEqual((shown.returncode, shown.stderr), (0, ""))
        self.assertTrue((self.folder / "shot.png").exists())

    def test_more_than_16_colours_is_refused_and_nothing_written(self):
        out = self.folder / "photo.pi"
        result = run(["convert", self.photograph(), out])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("at most 16 colours", result.stderr)
        self.assertIn("-colors 16", result.stderr)
        self.assertFalse(out.exists())

    def test_comment_page_and_resolution_go_into_the_header(self):
        sample = pi_pictures.SOURCE / "samples/sakura.pi"
        out = self.folder / "out.pi"
        result = run(["convert", sample, "-set", "comment", "桜\n二行目", "-repage", "+8+16", "-density", "144x72", out])
        self.assertEqual(result.returncode, 0, result.stderr)
        want = pi_pictures.from_pi2png(out, self.folder)
        self.assertEqual((want.comment, want.position, want.aspect), ("桜\n二行目", (8, 16), (2, 1)))
        self.assertIn("桜\r\n二行目".encode("cp932") + b"\x1a", out.read_bytes())
        self.assertEqual(want.indices, pi_pictures.from_pi2png(sample, self.folder).indices)

    def test_a_comment_that_cannot_be_written_is_refused(self):
        rows = [
            {"comment": "café ☃", "words": "é (U+00E9), ☃ (U+2603)"},
            {"comment": "あ" * 28717, "words": "57434 bytes in Shift-JIS; a Pi comment holds at most 57432"},
        ]
        for row in rows:
            with self.subTest(row["words"]):
                out = self.folder / "out.pi"
                result = run(["convert", pi_pictures.SOURCE / "samples/sakura.pi", "-set", "comment", row["comment"], out])
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(row["words"], result.stderr)
                self.assertFalse(out.exists())


class DamagedFiles(TemporaryFolder):
    def test_each_is_an_error_with_the_library_s_words(self):
        good = (pi_pictures.SOURCE / "samples/aurora.pi").read_bytes()
        for damage in pi_pictures.damaged_files(good):
            if damage.data == pi_pictures.BOMB:
                continue  # beyond Debian's default limits: see the next test
            with self.subTest(damage.name):
                path = self.folder / "damaged.pi"
                path.write_bytes(damage.data)
                out = self.folder / "damaged.png"
                result = run(["convert", path, out])
                self.assertIn(status_text(damage.status), result.stderr)
                if damage.status == "PI_TRUNCATED":
                    # A warning: the whole height is written, as pi2png writes it.
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(pi_pictures.rgb_of(out)[0], (640, 400))
                out.unlink(missing_ok=True)

    def test_a_declared_size_beyond_the_limits_is_refused_before_decoding(self):
        path = self.folder / "bomb.pi"
        path.write_bytes(pi_pictures.BOMB)
        for limits in [[], ["-limit", "area", "1MP"], ["-limit", "width", "1000"]]:
            with self.subTest(limits):
                result = run(["convert"] + limits + [path, self.folder / "bomb.png"])
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("exceeds this system's limits", result.stderr)
                self.assertFalse((self.folder / "bomb.png").exists())


if __name__ == "__main__":
    unittest.main()
