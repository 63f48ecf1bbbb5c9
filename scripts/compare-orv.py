#!/usr/bin/env python3
"""Runs two builds of orv on the same pictures and says where they differ.

Usage: compare-orv.py OLD_ORV NEW_ORV [WORK_DIR]   (ORV_FIXTURES=DIR: the third-party pictures,
default ../shared/fixtures beside the repository; left out when missing)

Each case runs headless in both builds with the same DOS parameters and host options, and the
two runs must agree on standard output, standard error, exit status and every snapshot's bytes.
The pictures: the samples and the third-party fixtures whole, each cut short at many lengths and
with bits flipped (a damaged corpus made the same way every time), the fuzz corpora, and a folder
of odd entries (a folder named like a picture, a FIFO, links good, dangling and looping, a link
to a device, mixed case). Each folder is searched with the console in sjis, utf8 and off, as "*"
and as "folder/*", waiting for a key at every picture. Exit status 1 when any case differs.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXTURES = os.environ.get("ORV_FIXTURES", os.path.join(os.path.dirname(REPO), "shared", "fixtures"))


def pictures(folder, suffix=".pi"):
    if not os.path.isdir(folder):
        return []
    return sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.lower().endswith(suffix))


def damaged_corpus(out):
    """Every cut in the first 300 bytes, 11 cuts through the rest, 20 bit-flip variants each."""
    os.makedirs(out)
    sources = pictures(os.path.join(REPO, "samples")) + pictures(FIXTURES)
    random.seed(29)
    count = 0
    for path in sources:
        data = open(path, "rb").read()
        stem = os.path.splitext(os.path.basename(path))[0][:4]
        cuts = sorted(set(list(range(0, min(300, len(data)))) + [len(data) * k // 12 for k in range(1, 12)]))
        variants = [data[:c] for c in cuts]
        for _ in range(20):
            b = bytearray(data)
            for _ in range(random.randint(1, 8)):
                i = random.randrange(len(b))
                b[i] ^= 1 << random.randrange(8)
            variants.append(bytes(b))
        for v in variants:
            with open(os.path.join(out, f"{stem}{count:04d}.pi"[-12:]), "wb") as f:
                f.write(v)
            count += 1
    return count


def odd_folder(out):
    os.makedirs(out)
    samples = pictures(os.path.join(REPO, "samples"))
    shutil.copy(samples[0], os.path.join(out, "good.pi"))
    shutil.copy(samples[1], os.path.join(out, "Mixed.PI"))
    os.makedirs(os.path.join(out, "folder.pi"))
    os.mkfifo(os.path.join(out, "fifo.pi"))
    os.symlink("good.pi", os.path.join(out, "link.pi"))
    os.symlink("missing.pi", os.path.join(out, "dangle.pi"))
    os.symlink("loop.pi", os.path.join(out, "loop.pi"))
    os.symlink("/dev/null", os.path.join(out, "null.pi"))
    shutil.copy(samples[2], os.path.join(out, ".hidden.pi"))


def run(orv, args, cwd, shots):
    os.makedirs(shots)
    r = subprocess.run([orv, "--headless", f"--snapshots={shots}", "--keys=" + "x" * 4000] + args, cwd=cwd,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
    snaps = {n: open(os.path.join(shots, n), "rb").read() for n in sorted(os.listdir(shots))}
    return r.returncode, r.stdout, r.stderr, snaps


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    old, new = (os.path.abspath(p) for p in sys.argv[1:3])
    work = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="orv-compare-")
    folders = {"damaged": os.path.join(work, "damaged"), "odd": os.path.join(work, "odd")}
    damaged_corpus(folders["damaged"])
    odd_folder(folders["odd"])
    folders["samples"] = os.path.join(REPO, "samples")
    if os.path.isdir(FIXTURES):
        folders["fixtures"] = FIXTURES
    for name in sorted(os.listdir(os.path.join(REPO, "fuzz", "corpus"))):
        folders["fuzz-" + name] = os.path.join(REPO, "fuzz", "corpus", name)
    cases, differ = 0, 0
    try:
        for label, folder in folders.items():
            for console in ("sjis", "utf8", "off"):
                for where, pattern, cwd in (("in", "*", folder), ("under", os.path.basename(folder) + "/*",
                                                                  os.path.dirname(folder))):
                    args = [f"--console={console}", "/k", pattern]
                    results = [run(b, args, cwd, os.path.join(work, "shots", f"{cases}-{i}")) for i, b in
                               enumerate((old, new))]
                    cases += 1
                    if results[0] != results[1]:
                        differ += 1
                        what = [k for k, a, b in zip(("status", "stdout", "stderr", "snapshots"), *results) if a != b]
                        print(f"DIFFER {label} console={console} {where}: {', '.join(what)}")
                    shutil.rmtree(os.path.join(work, "shots"))
    finally:
        if len(sys.argv) <= 3:
            shutil.rmtree(work, ignore_errors=True)
    print(f"{cases} cases, {differ} differ")
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()
