# Turns an xwd screen dump (ZPixmap, LSB first, 24 or 32 bits a pixel) into an RGB PNG.
import sys, struct, zlib
data = open(sys.argv[1], 'rb').read()
f = struct.unpack('>25I', data[:100])
w, h, bpp, stride, ncolors = f[4], f[5], f[11] // 8, f[12], f[19]
off = f[0] + ncolors * 12
rows = []
for y in range(h):
    line = data[off + y * stride: off + y * stride + w * bpp]
    out = bytearray()
    for x in range(w):
        p = line[bpp * x: bpp * x + 3]
        out += bytes((p[2], p[1], p[0]))
    rows.append(b'\0' + bytes(out))
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
open(sys.argv[2], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
                              + chunk(b'IDAT', zlib.compress(b''.join(rows))) + chunk(b'IEND', b''))
