# What the freedesktop thumbnail cache says of each thumbnail in a folder: one line a PNG file,
# "FILE<TAB>Thumb::URI<TAB>Thumb::MTime", the text chunks' values read by their lengths (a value
# missing is "-"). Characters other than printable ASCII are shown as \xNN.
#   python3 scripts/thumbnail_uris.py FOLDER
import os, struct, sys

SIGNATURE = b'\x89PNG\r\n\x1a\n'


def text_chunks(path):
    values = {}
    with open(path, 'rb') as f:
        data = f.read()
    if not data.startswith(SIGNATURE):
        return values
    at = len(SIGNATURE)
    while at + 8 <= len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'tEXt' and b'\0' in body:
            key, value = body.split(b'\0', 1)
            values[key.decode('latin-1')] = value
        if kind == b'IEND':
            break
        at += 12 + length  # length, type, data, CRC
    return values


def shown(value):
    if value is None:
        return '-'
    return ''.join(chr(b) if 0x20 <= b < 0x7F and b != 0x5C else '\\x%02x' % b for b in value)


folder = sys.argv[1]
for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
    if name.endswith('.png'):
        values = text_chunks(os.path.join(folder, name))
        print('%s\t%s\t%s' % (shown(name.encode()), shown(values.get('Thumb::URI')), shown(values.get('Thumb::MTime'))))
