"""file-pi in GIMP 2.10's batch mode, from the build tree: one bounded `gimp -i` session with a
private profile whose plug-in-path names the build folder, then GIMP's own plug-ins (Script-Fu,
which runs the batch commands, and the PNG export the checks read back)."""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))

import pi_pictures  # noqa: E402
from pi_pictures import run, status_text  # noqa: E402

PLUG_INS = os.environ["ORV_GIMP_PLUG_INS"]
SYSTEM_PLUG_INS = "${gimp_plug_in_dir}/plug-ins"
SESSION_TIMEOUT = 240
PI_WRITE = os.environ.get("ORV_PI_WRITE", "pi-write")


def scheme_string(text):
    return '"' + str(text).replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


# Facts written one a line, "key value", each value as Scheme writes it.
PRELUDE = r"""
(define (orv-put port key value) (display key port) (display " " port) (write value port) (newline port))
(define (orv-comment image)
  (if (member "gimp-comment" (cadr (gimp-image-get-parasite-list image)))
      (caddr (car (gimp-image-get-parasite image "gimp-comment")))
      ""))
(define (orv-facts image port)
  (let ((layer (car (gimp-image-get-active-layer image))))
    (orv-put port "image" (list (car (gimp-image-width image)) (car (gimp-image-height image))
                                (car (gimp-image-base-type image))))
    (orv-put port "layer" (list (car (gimp-drawable-width layer)) (car (gimp-drawable-height layer))))
    (orv-put port "offsets" (gimp-drawable-offsets layer))
    (orv-put port "colormap" (gimp-image-get-colormap image))
    (orv-put port "resolution" (gimp-image-get-resolution image))
    (orv-put port "comment" (orv-comment image))
    (orv-put port "filename" (car (gimp-image-get-filename image)))))
(define (orv-export image pi png)
  (let ((layer (car (gimp-image-get-active-layer image))))
    (file-png-save-defaults RUN-NONINTERACTIVE image layer png png)
    (file-pi-save RUN-NONINTERACTIVE image layer pi pi)))
(define (orv-load-and-export path facts pi png)
  (let ((image (car (file-pi-load RUN-NONINTERACTIVE path path)))
        (port (open-output-file facts)))
    (orv-facts image port)
    (close-output-port port)
    (orv-export image pi png)
    (gimp-image-delete image)))
(define (orv-gradient colours)
  (let* ((image (car (gimp-image-new 160 100 RGB)))
         (layer (car (gimp-layer-new image 160 100 RGB-IMAGE "photo" 100 LAYER-MODE-NORMAL))))
    (gimp-image-insert-layer image layer 0 0)
    (gimp-context-set-foreground '(0 0 128))
    (gimp-context-set-background '(255 160 0))
    (gimp-drawable-edit-gradient-fill layer GRADIENT-LINEAR 0 FALSE 1 0 TRUE 0 0 160 100)
    (if (> colours 0) (gimp-image-convert-indexed image CONVERT-DITHER-FS CONVERT-PALETTE-GENERATE colours FALSE FALSE ""))
    image))
"""


def parse_scheme(text):
    """The few values the facts hold: numbers, strings, lists and vectors."""
    at = 0

    def value():
        nonlocal at
        while text[at].isspace():
            at += 1
        if text.startswith("#(", at) or text[at] == "(":
            at += 2 if text[at] == "#" else 1
            items = []
            while True:
                while text[at].isspace():
                    at += 1
                if text[at] == ")":
                    at += 1
                    return items
                items.append(value())
        if text[at] == '"':
            at += 1
            out = []
            while text[at] != '"':
                if text[at] == "\\":
                    at += 1
                    out.append({"n": "\n", "t": "\t", "r": "\r"}.get(text[at], text[at]))
                else:
                    out.append(text[at])
                at += 1
            at += 1
            return "".join(out)
        end = at
        while end < len(text) and not text[end].isspace() and text[end] != ")":
            end += 1
        token, at = text[at:end], end
        return float(token) if "." in token else int(token)

    return value()


def read_facts(path):
    facts = {}
    text = Path(path).read_text(encoding="utf-8")
    for line in text.split("\n"):
        if line:
            key, _, rest = line.partition(" ")
            facts[key] = parse_scheme(rest)
    return facts


class GimpSession(unittest.TestCase):
    """Every check's commands in one GIMP run; the tests then look at what it left."""

    @classmethod
    def setUpClass(cls):
        cls._folder = tempfile.TemporaryDirectory(prefix="orv-gimp-test-")
        cls.folder = Path(cls._folder.name)
        cls.pictures = pi_pictures.every_picture(cls.folder) + [cls.oblong_picture()]
        commands = []
        for p in cls.pictures:
            commands.append(f"(orv-load-and-export {scheme_string(p.path)} {scheme_string(cls.out(p, 'facts'))} "
                            f"{scheme_string(cls.out(p, 'pi'))} {scheme_string(cls.out(p, 'png'))})")
        commands += cls.edit_commands()
        # Each refusal is a command of its own: its failure ends it, and GIMP says why on stderr.
        commands += [command for _, command in cls.refusals()]
        # Each command is read afresh: the definitions go with every one.
        commands = [PRELUDE + command for command in commands] + ["(gimp-quit 0)"]
        profile = cls.folder / "profile"
        profile.mkdir()
        for folder in ["brushes", "dynamics", "fonts", "gradients", "palettes", "patterns", "tool-presets"]:
            (profile / folder).mkdir()
        (profile / "gimprc").write_text(f'(plug-in-path "{PLUG_INS}:{SYSTEM_PLUG_INS}")\n')
        home = cls.folder / "home"
        home.mkdir()
        env = dict(os.environ, GIMP2_DIRECTORY=str(profile), HOME=str(home), XDG_CACHE_HOME=str(home / "cache"),
                   XDG_CONFIG_HOME=str(home / "config"), XDG_DATA_HOME=str(home / "data"))
        env.pop("DISPLAY", None)
        # GIMP itself is not sanitized: a sanitized build's file-pi carries its own runtime.
        env.pop("LD_PRELOAD", None)
        arguments = ["gimp", "-i", "-d", "-f", "--batch-interpreter=plug-in-script-fu-eval"]
        for command in commands:
            arguments += ["-b", command]
        cls.session = subprocess.run(arguments, capture_output=True, text=True, env=env, timeout=SESSION_TIMEOUT,
                                     cwd=cls.folder)

    @classmethod
    def tearDownClass(cls):
        cls._folder.cleanup()

    @classmethod
    def out(cls, picture, kind):
        return cls.folder / f"{picture.name}.gimp.{kind}"

    @classmethod
    def oblong_picture(cls):
        """A picture with everything a header can say: aspect 1:2, a position and a comment."""
        path = cls.folder / "oblong.pi"
        pi_pictures.from_pi2png(pi_pictures.FIXTURES / "storm_320x200_fs.pi", cls.folder)
        made = run([PI_WRITE, "--aspect=1,2", "--position=8,16", "--comment=縦長\n二行目",
                    cls.folder / "storm_320x200_fs.reference.png", path])
        assert made.returncode == 0, made.stderr
        return pi_pictures.from_pi2png(path, cls.folder)

    @classmethod
    def edit_commands(cls):
        f = cls.folder
        comment = scheme_string("極光\n二行目")
        return [
            # A photograph reduced to 16 colours by GIMP, exported.
            f"(let ((image (orv-gradient 16))) (orv-export image {scheme_string(f / 'photo16.pi')} "
            f"{scheme_string(f / 'photo16.png')}))",
            # Comment, layer offsets and resolution of an image edited in GIMP.
            f"(let* ((image (car (file-pi-load RUN-NONINTERACTIVE {scheme_string(pi_pictures.SOURCE / 'samples/aurora.pi')} \"a\")))"
            f"       (layer (car (gimp-image-get-active-layer image))))"
            f"  (gimp-image-attach-parasite image (list \"gimp-comment\" 1 {comment}))"
            f"  (gimp-layer-set-offsets layer 8 16) (gimp-image-set-resolution image 144 72)"
            f"  (file-pi-save RUN-NONINTERACTIVE image layer {scheme_string(f / 'edited.pi')} \"e\"))",
            # Two layers: merged, and the merged layer keeps the position.
            f"(let* ((image (car (file-pi-load RUN-NONINTERACTIVE {scheme_string(pi_pictures.SOURCE / 'samples/sakura.pi')} \"s\")))"
            f"       (layer (car (gimp-image-get-active-layer image))) (copy (car (gimp-layer-copy layer FALSE))))"
            f"  (gimp-image-insert-layer image copy 0 -1)"
            f"  (file-pi-save RUN-NONINTERACTIVE image copy {scheme_string(f / 'layers.pi')} \"l\"))",
            # A picture cut in its pixels loads, with a word of what is missing.
            f"(file-pi-load RUN-NONINTERACTIVE {scheme_string(cls.damaged_path(cls.cut()))} \"t\")",
        ]

    @classmethod
    def refusals(cls):
        f = cls.folder
        aurora = scheme_string(pi_pictures.SOURCE / "samples/aurora.pi")
        return [
            ("255 colours", f"(let ((image (orv-gradient 255))) (orv-export image {scheme_string(f / 'photo255.pi')} "
                            f"{scheme_string(f / 'photo255.png')}))"),
            ("RGB", f"(let ((image (orv-gradient 0))) (file-pi-save RUN-NONINTERACTIVE image "
                    f"(car (gimp-image-get-active-layer image)) {scheme_string(f / 'rgb.pi')} \"r\"))"),
            ("comment", f"(let* ((image (car (file-pi-load RUN-NONINTERACTIVE {aurora} \"a\")))) "
                        f"(gimp-image-attach-parasite image (list \"gimp-comment\" 1 \"café ☃\")) "
                        f"(file-pi-save RUN-NONINTERACTIVE image (car (gimp-image-get-active-layer image)) "
                        f"{scheme_string(f / 'comment.pi')} \"c\"))"),
            ("long comment", f"(let* ((image (car (file-pi-load RUN-NONINTERACTIVE {aurora} \"a\")))) "
                             f"(gimp-image-attach-parasite image (list \"gimp-comment\" 1 (make-string 28717 (string-ref \"あ\" 0)))) "
                             f"(file-pi-save RUN-NONINTERACTIVE image (car (gimp-image-get-active-layer image)) "
                             f"{scheme_string(f / 'long.pi')} \"c\"))"),
        ] + [(d.name, f"(file-pi-load RUN-NONINTERACTIVE {scheme_string(cls.damaged_path(d))} \"d\")")
             for d in cls.damaged() if d.at_open or d.data == pi_pictures.BOMB]

    @classmethod
    def damaged(cls):
        return pi_pictures.damaged_files((pi_pictures.SOURCE / "samples/aurora.pi").read_bytes())

    @classmethod
    def cut(cls):
        return next(d for d in cls.damaged() if d.name == "cut in the pixels")

    @classmethod
    def damaged_path(cls, damage):
        path = cls.folder / (damage.name.replace(" ", "-") + ".pi")
        path.write_bytes(damage.data)
        return path

    def test_the_session_ends_on_its_own(self):
        self.assertEqual(self.session.returncode, 0, self.session.stderr)

    def test_every_picture_loads_as_an_indexed_image_of_its_16_colours(self):
        for p in self.pictures:
            with self.subTest(p.name):
                facts = read_facts(self.out(p, "facts"))
                x, y = p.position or (0, 0)
                self.assertEqual(facts["image"], [x + p.width, y + p.height, 2])  # 2: INDEXED
                self.assertEqual(facts["layer"], [p.width, p.height])
                self.assertEqual(facts["offsets"], [x, y])
                self.assertEqual(facts["colormap"], [48, list(p.palette)])
                self.assertEqual(facts["comment"], p.comment)
                self.assertEqual(facts["filename"], str(p.path))
                self.assertEqual(pi_pictures.rgb_of(self.out(p, "png")), ((p.width, p.height), p.rgb()))

    def test_the_aspect_is_the_resolution(self):
        oblong = self.pictures[-1]
        self.assertEqual(oblong.aspect, (1, 2))
        self.assertEqual(read_facts(self.out(oblong, "facts"))["resolution"], [72.0, 144.0])

    def test_every_export_decodes_in_pi2png_to_the_same_picture(self):
        for p in self.pictures:
            with self.subTest(p.name):
                again = pi_pictures.from_pi2png(self.out(p, "pi"), self.folder)
                self.assertEqual((again.indices, again.palette), (p.indices, p.palette))
                self.assertEqual((again.comment, again.position, again.aspect), (p.comment, p.position, p.aspect))

    def test_a_photograph_reduced_in_gimp_exports(self):
        again = pi_pictures.from_pi2png(self.folder / "photo16.pi", self.folder)
        self.assertEqual(pi_pictures.rgb_of(self.folder / "photo16.png"), ((160, 100), again.rgb()))

    def test_comment_offsets_and_resolution_go_into_the_header(self):
        edited = self.folder / "edited.pi"
        again = pi_pictures.from_pi2png(edited, self.folder)
        self.assertEqual((again.comment, again.position, again.aspect), ("極光\n二行目", (8, 16), (2, 1)))
        self.assertIn("極光\r\n二行目".encode("cp932") + b"\x1a", edited.read_bytes())

    def test_layers_are_merged_where_they_stand(self):
        sakura = pi_pictures.from_pi2png(pi_pictures.SOURCE / "samples/sakura.pi", self.folder)
        again = pi_pictures.from_pi2png(self.folder / "layers.pi", self.folder)
        self.assertEqual((again.width, again.height, again.position), (sakura.width, sakura.height, (224, 168)))
        self.assertEqual(again.rgb(), sakura.rgb())

    def test_a_cut_picture_loads_with_a_message(self):
        self.assertRegex(self.session.stderr, status_text("PI_TRUNCATED") + r": \d+ of 400 lines were whole")

    def test_refusals_say_why_and_write_nothing(self):
        words = {
            "255 colours": "at most 16 colours and this image uses",
            "RGB": "exported from an indexed image",
            "comment": "é (U+00E9), ☃ (U+2603)",
            "long comment": "57434 bytes in Shift-JIS; a Pi comment holds at most 57432",
        }
        words.update({d.name: status_text(d.status) for d in self.damaged()})
        for name, _ in self.refusals():
            with self.subTest(name):
                self.assertIn(words[name], self.session.stderr)
        for written in ["photo255.pi", "rgb.pi", "comment.pi", "long.pi"]:
            self.assertFalse((self.folder / written).exists(), written)


if __name__ == "__main__":
    unittest.main()
