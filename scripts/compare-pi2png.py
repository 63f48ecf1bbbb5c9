#!/usr/bin/env python3
"""Runs two builds of pi2png the same ways over the same pictures and says where they differ.

    scripts/compare-pi2png.py OLD_PI2PNG NEW_PI2PNG [MORE_PICTURE_FOLDERS...]

The pictures: samples/, the third-party fixtures, the fuzz corpora of the loader and the decoder,
and cuts of each sample. Each way of calling runs in a fresh copy of one scratch tree for each
build; then exit status, standard output and error, and every file left (kind, permission bits,
modification time, bytes, a link's target) must be the same. Exits 1 on any difference.
"""
import hashlib
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SETUP_TIME = 1_000_000_000_123_456_789  # the scratch files' time, older than any run
SOURCES = ["samples", "tests/fixtures/third_party", "fuzz/corpus/fuzz_load_image", "fuzz/corpus/fuzz_pi_decode"]


def make_inputs(tree, extra_folders):
    inputs = os.path.join(tree, "in")
    os.makedirs(inputs)
    folders = [os.path.join(ROOT, s) for s in SOURCES] + extra_folders
    for number, folder in enumerate(folders):
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if os.path.isfile(path) and (name.endswith(".pi") or "corpus" in folder):
                shutil.copy2(path, os.path.join(inputs, f"{number}-{os.path.splitext(name)[0]}.pi"))
    for name in sorted(os.listdir(os.path.join(ROOT, "samples"))):
        if not name.endswith(".pi"):
            continue
        data = open(os.path.join(ROOT, "samples", name), "rb").read()
        for cut in (8, 40, len(data) // 2, len(data) - 1):
            with open(os.path.join(inputs, f"cut{cut}-{name}"), "wb") as f:
                f.write(data[:cut])
    return sorted(os.listdir(inputs))


def ways_of_calling(names):
    """(title, setup of the scratch tree, argument lists run one after the other)"""
    def none(tree):
        pass

    def odd_outputs(tree):
        os.mkfifo(os.path.join(tree, "fifo.png"))
        os.mkdir(os.path.join(tree, "folder.png"))
        with open(os.path.join(tree, "file.png"), "wb") as f:
            f.write(b"mine")
        os.symlink("file.png", os.path.join(tree, "link.png"))
        os.symlink("nowhere.png", os.path.join(tree, "dangling.png"))

    def many_folders(tree):
        for i in range(80):
            os.makedirs(os.path.join(tree, "many", f"f{i:02d}"))
            shutil.copy2(os.path.join(tree, "in", names[i % len(names)]), os.path.join(tree, "many", f"f{i:02d}", "p.pi"))

    one = "in/" + names[0]
    yield "-d fresh, -j1", none, [["-j1", "-d", "out", "in"]]
    yield "-d fresh, -j4", none, [["-j4", "-d", "out", "in"]]
    yield "-d again, without and with -f", none, [["-d", "out", "in"], ["-d", "out", "in"], ["-f", "-j4", "-d", "out", "in"]]
    yield "beside the pictures", none, [["-j1", "in"]]
    yield "-o FILE", none, [["-o", f"o/{n}.png", f"in/{n}"] for n in names] + [["-o", "o/" + names[0] + ".png", one]]
    yield "-o -", none, [["-o", "-", f"in/{n}"] for n in names]
    yield "--thumbnail", none, [["--thumbnail=96", f"in/{n}", f"t/{n}.png"] for n in names]
    yield "odd outputs", odd_outputs, [["-o", o, one] for o in ("fifo.png", "folder.png", "link.png", "dangling.png")] + [
        ["-f", "-o", o, one] for o in ("fifo.png", "folder.png", "link.png", "/dev/stdout", "missing/a.png", "file.png/a.png")] + [
        ["-d", "file.png", "in"], ["-d", "link.png/sub", "in"]]
    yield "80 folders under ulimit -n 64", many_folders, [["-j4", "-r", "-d", "out", "many"]]


def run(program, tree, args):
    os.makedirs(os.path.join(tree, "o"), exist_ok=True)
    os.makedirs(os.path.join(tree, "t"), exist_ok=True)
    command = ["sh", "-c", 'ulimit -n 64; exec "$@"', "sh", program] + args
    done = subprocess.run(command, cwd=tree, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    return done.returncode, done.stdout, done.stderr


def state(tree, since):
    """Every node under `tree`; a file's time is kept as it is when it is older than the runs (an
    input's, or one that a PNG took from its input), else as "the run's"."""
    files = {}
    for folder, dirs, names in os.walk(tree):
        for name in sorted(dirs + names):
            path = os.path.join(folder, name)
            st = os.lstat(path)
            what = [stat.filemode(st.st_mode)]
            if stat.S_ISREG(st.st_mode):
                what += [st.st_mtime_ns if st.st_mtime_ns < since else "the run's", hashlib.sha256(open(path, "rb").read()).hexdigest()]
            elif stat.S_ISLNK(st.st_mode):
                what.append(os.readlink(path))
            files[os.path.relpath(path, tree)] = what
    return files


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    old, new = (os.path.abspath(p) for p in sys.argv[1:3])
    differences = 0
    with tempfile.TemporaryDirectory(prefix="compare-pi2png-") as scratch:
        template = os.path.join(scratch, "template")
        names = make_inputs(template, sys.argv[3:])
        print(f"{len(names)} pictures")
        for title, setup, runs in ways_of_calling(names):
            results = {}
            for side, program in (("old", old), ("new", new)):
                tree = os.path.join(scratch, side)
                shutil.rmtree(tree, ignore_errors=True)
                shutil.copytree(template, tree, symlinks=True)
                setup(tree)
                for folder, _, files in os.walk(tree):
                    for name in files:
                        os.utime(os.path.join(folder, name), ns=(SETUP_TIME, SETUP_TIME), follow_symlinks=False)
                since = time.time_ns()
                results[side] = ([run(program, tree, args) for args in runs], state(tree, since))
            (old_runs, old_files), (new_runs, new_files) = results["old"], results["new"]
            same = True
            for args, a, b in zip(runs, old_runs, new_runs):
                if a != b:
                    same = False
                    print(f"  {title}: pi2png {' '.join(args)}: status {a[0]} / {b[0]}, stderr {a[2]!r} / {b[2]!r}"
                          f"{', standard output differs' if a[1] != b[1] else ''}")
            for path in sorted(set(old_files) | set(new_files)):
                if old_files.get(path) != new_files.get(path):
                    same = False
                    print(f"  {title}: {path}: {old_files.get(path)} / {new_files.get(path)}")
            differences += not same
            print(f"{'same' if same else 'DIFFERENT'}: {title} ({len(runs)} runs)")
    print("no difference" if differences == 0 else f"{differences} ways of calling differ")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
