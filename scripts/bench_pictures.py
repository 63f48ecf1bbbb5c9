# Writes photograph-like 16-colour palette PNGs for the whole-process timings: a landscape of
# sky, clouds, hills and grass in continuous tones with grain, reduced to 16 colours of its own
# and error-diffused (Floyd-Steinberg), as a scanned photograph of the time was. build/pi-write
# turns them into Pi files. Usage: bench_pictures.py OUT_DIR [WIDTHxHEIGHT ...]
import math, os, random, struct, sys, zlib


def value_noise(w, h, cell, seed):
    """Smooth noise in [0, 1): random values on a grid of `cell` pixels, smoothly interpolated."""
    rnd = random.Random(seed)
    gw, gh = w // cell + 2, h // cell + 2
    grid = [[rnd.random() for _ in range(gw)] for _ in range(gh)]
    out = []
    for y in range(h):
        gy, fy = divmod(y / cell, 1)
        gy = int(gy)
        sy = fy * fy * (3 - 2 * fy)
        r0, r1 = grid[gy], grid[gy + 1]
        row = []
        for x in range(w):
            gx = int(x / cell)
            fx = x / cell - gx
            sx = fx * fx * (3 - 2 * fx)
            a = r0[gx] + (r0[gx + 1] - r0[gx]) * sx
            b = r1[gx] + (r1[gx + 1] - r1[gx]) * sx
            row.append(a + (b - a) * sy)
        out.append(row)
    return out


def fbm(w, h, seed, base):
    layers = [(value_noise(w, h, max(2, base >> o), seed + o), 0.5 ** o) for o in range(4)]
    total = sum(weight for _, weight in layers)
    return [[sum(l[y][x] * weight for l, weight in layers) / total for x in range(w)] for y in range(h)]


def landscape(w, h, seed):
    s = w / 640
    clouds = fbm(w, h, seed, int(96 * s))
    ground = fbm(w, h, seed + 10, int(48 * s))
    rnd = random.Random(seed + 99)
    sun_x, sun_y, sun_r = 0.72 * w, 0.22 * h, 0.06 * w
    img = []
    for y in range(h):
        row = []
        for x in range(w):
            horizon = h * (0.55 + 0.08 * math.sin(x / w * 5.0 + seed) + 0.05 * (ground[y][x] - 0.5))
            if y < horizon:
                t = y / horizon
                r, g, b = 70 + 120 * t, 110 + 90 * t, 200 + 40 * t
                c = max(0.0, clouds[y][x] - 0.45) * 2.2
                r, g, b = r + (250 - r) * c, g + (250 - g) * c, b + (250 - b) * c
                d = math.hypot(x - sun_x, y - sun_y)
                glow = max(0.0, 1 - d / (4 * sun_r)) ** 2
                r, g, b = r + 90 * glow, g + 70 * glow, b + 20 * glow
                if d < sun_r:
                    r, g, b = 255, 240, 200
            else:
                t = (y - horizon) / (h - horizon + 1)
                n = ground[y][x]
                r, g, b = 40 + 80 * n + 60 * t, 90 + 90 * n - 20 * t, 30 + 40 * n
                if n > 0.62:
                    r, g, b = r * 0.6, g * 0.7, b * 0.6
            grain = rnd.gauss(0, 6)
            row.append((r + grain, g + grain, b + grain))
        img.append(row)
    return img


def palette_of(img, count=16, rounds=8):
    """k-means on a sample of the pixels, started from evenly spread samples."""
    rnd = random.Random(1)
    sample = [img[rnd.randrange(len(img))][rnd.randrange(len(img[0]))] for _ in range(4000)]
    sample.sort(key=lambda p: p[0] * 0.3 + p[1] * 0.59 + p[2] * 0.11)
    centres = [sample[(2 * i + 1) * len(sample) // (2 * count)] for i in range(count)]
    for _ in range(rounds):
        sums = [[0.0, 0.0, 0.0, 0] for _ in centres]
        for p in sample:
            k = min(range(count), key=lambda i: sum((p[j] - centres[i][j]) ** 2 for j in range(3)))
            s = sums[k]
            s[0] += p[0]; s[1] += p[1]; s[2] += p[2]; s[3] += 1
        centres = [(s[0] / s[3], s[1] / s[3], s[2] / s[3]) if s[3] else c for s, c in zip(sums, centres)]
    return [tuple(min(255, max(0, int(v))) for v in c) for c in centres]


def dither(img, pal):
    h, w = len(img), len(img[0])
    err = [[0.0] * 3 for _ in range(w + 2)]
    out = []
    for y in range(h):
        nxt = [[0.0] * 3 for _ in range(w + 2)]
        row = bytearray(w)
        for x in range(w):
            want = [img[y][x][j] + err[x + 1][j] for j in range(3)]
            k = min(range(len(pal)), key=lambda i: sum((want[j] - pal[i][j]) ** 2 for j in range(3)))
            row[x] = k
            for j in range(3):
                e = want[j] - pal[k][j]
                err[x + 2][j] += e * 7 / 16
                nxt[x][j] += e * 3 / 16
                nxt[x + 1][j] += e * 5 / 16
                nxt[x + 2][j] += e / 16
        err = nxt
        out.append(bytes(row))
    return out


def write_png(path, rows, pal):
    w, h = len(rows[0]), len(rows)
    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 3, 0, 0, 0))
                + chunk(b'PLTE', bytes(v for c in pal for v in c))
                + chunk(b'IDAT', zlib.compress(b''.join(b'\0' + r for r in rows))) + chunk(b'IEND', b''))


def main():
    out = sys.argv[1]
    sizes = sys.argv[2:] or ['640x400', '1280x960']
    os.makedirs(out, exist_ok=True)
    for n, size in enumerate(sizes):
        w, h = map(int, size.split('x'))
        img = landscape(w, h, 7 + n)
        pal = palette_of(img)
        write_png(os.path.join(out, f'photo_{w}x{h}.png'), dither(img, pal), pal)


main()
