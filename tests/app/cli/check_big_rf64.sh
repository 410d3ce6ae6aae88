#!/usr/bin/env bash
# An RF64 take whose audio outgrows 4 GiB (6.2 hours of 32-bit float at 48 kHz, as a long
# recorder take or a poly file is), bypassed through the renderer: the output is an RF64 file
# with every chunk of the input byte for byte and in its order (the iXML before the audio,
# XMP and a chunk nobody knows after it), its plain float format chunk as it was, nothing the
# input lacked but the record of what made it (a coding-history line, the INFO software entry),
# and the audio byte for byte. Writes about 9 GB in a temporary folder.
# Usage: check_big_rf64.sh DABRELLE
set -euo pipefail
dabrelle="$1"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The output is written whole (4.3 GB; the input is mostly a hole): on a disk without room
# for it the check is skipped, and says so.
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt $((6 * 1024 * 1024)) ]; then
    echo "SKIP: $((free_kib / 1024)) MiB free in $work, the check needs 6 GiB"
    exit 77
fi

python3 - make <<'EOF'
import os, struct
frames = (1 << 30) + 48000          # 4 GiB and a second of audio
data = frames * 4
def chunk(cid, body):
    return cid + struct.pack('<I', len(body)) + body + (b'\0' if len(body) & 1 else b'')
fmt = struct.pack('<HHIIHHH', 3, 1, 48000, 48000 * 4, 4, 32, 0)   # plain float, its empty extension
bext = b'Night shift, take 1'.ljust(256, b'\0') + b'Velmora'.ljust(32, b'\0') + b'VLM0001'.ljust(32, b'\0') \
       + b'2026-11-16' + b'21:00:00' + struct.pack('<QH', 4608000000, 2) + b'\x5a' * 64 \
       + struct.pack('<5h', -400, 80, -30, -480, -500) + b'\0' * 180 + b'A=PCM,F=48000,W=32,M=mono\r\n'
ixml = b'<?xml version="1.0"?><BWFXML><PROJECT>Harbour</PROJECT><SCENE>9</SCENE><TAKE>1</TAKE>' \
       b'<TRACK_LIST><TRACK_COUNT>1</TRACK_COUNT><TRACK><NAME>BOOM</NAME></TRACK></TRACK_LIST></BWFXML>'
head_chunks = chunk(b'fmt ', fmt) + chunk(b'bext', bext) + chunk(b'iXML', ixml)
tail = chunk(b'_PMX', b'<x:xmpmeta xmlns:x="adobe:ns:meta/"/>') + chunk(b'Zq7x', b'odd')
ds64_len = 8 + 28
riff = 4 + ds64_len + len(head_chunks) + 8 + data + len(tail)
ds64 = chunk(b'ds64', struct.pack('<QQQI', riff, data, frames, 0))
with open('take.wav', 'wb') as f:
    f.write(b'RF64' + struct.pack('<I', 0xffffffff) + b'WAVE' + ds64 + head_chunks + b'data' + struct.pack('<I', 0xffffffff))
    start = f.tell()
    # A megabyte of audio at each end; silence between, left as a hole in the file.
    noise = os.urandom(1 << 20)
    samples = struct.unpack('<%dh' % (len(noise) // 2), noise)
    block = struct.pack('<%df' % len(samples), *[s / 65536.0 for s in samples])
    f.write(block)
    f.seek(start + data - len(block))
    f.write(block)
    f.write(tail)
EOF

"$dabrelle" process take.wav -o out.wav --bypass > log.txt 2>&1 || { cat log.txt; echo "FAIL: the render failed"; exit 1; }

python3 - check <<'EOF'
import struct, sys
def chunks(path):
    """The chunks of a WAV or RF64 file in order: (id, offset of the body, size), the data
    chunk's size from the ds64 chunk where it gives 0xFFFFFFFF."""
    out, ds64data = [], None
    with open(path, 'rb') as f:
        f.seek(0, 2); total = f.tell(); f.seek(0)
        magic = f.read(12)
        at = 12
        while at + 8 <= total:
            f.seek(at); cid, size = struct.unpack('<4sI', f.read(8))
            if cid == b'ds64':
                riff, ds64data = struct.unpack('<QQ', f.read(16))
            if cid == b'data' and size == 0xffffffff:
                size = ds64data
            out.append((cid, at + 8, size))
            at += 8 + size + (size & 1)
    return magic, out, total
def body(path, at, size):
    with open(path, 'rb') as f:
        f.seek(at); return f.read(size)
fail = []
magic, ins, _ = chunks('take.wav')
omagic, outs, total = chunks('out.wav')
if omagic[:4] != b'RF64':
    fail.append('the output is %r, not RF64' % omagic[:4])
if outs[0][0] != b'ds64':
    fail.append('the output does not start with its ds64 chunk')
else:
    riff, data, count = struct.unpack('<QQQ', body('out.wav', outs[0][1], 24))
    if riff != total - 8:
        fail.append('the ds64 chunk gives a RIFF size of %d for a file of %d bytes' % (riff, total))
kept = lambda cs, path: [(c, b'' if c == b'data' else body(path, a, s)) for c, a, s in cs if c not in (b'ds64', b'JUNK')]
before, after = kept(ins, 'take.wav'), kept(outs, 'out.wav')
# The record of what made the output is the one change: a line added to the bext chunk's
# coding history, and an INFO list with the software entry where the input had none.
record = [b for c, b in after if c == b'LIST' and b[:4] == b'INFO' and b'ISFT' in b and b'Dabrelle ' in b]
if len(record) != 1:
    fail.append('the output holds no INFO list recording what made it')
after = [(c, b) for c, b in after if not (c == b'LIST' and b[:4] == b'INFO' and b'Dabrelle ' in b and b'LIST' not in [d for d, _ in before])]
history = {c: b for c, b in after}.get(b'bext', b'')
line = history.rstrip(b'\0').rsplit(b'\r\n', 2)[-2] if history.count(b'\r\n') >= 2 else b''
if not line.startswith(b'A=PCM,F=48000,W=32,M=mono,T=Dabrelle '):
    fail.append('the bext coding history has no line recording what made the output: %r' % history[602:])
else:
    after = [(c, b[:-len(line) - 2] if c == b'bext' else b) for c, b in after]
if [c for c, _ in after] != [c for c, _ in before]:
    fail.append('the chunks are %s, the input had %s' % ([c for c, _ in after], [c for c, _ in before]))
for (c, b), (d, e) in zip(before, after):
    if c == d and b != e:
        fail.append('the %r chunk is not as it was' % c)
i = {c: (a, s) for c, a, s in ins}; o = {c: (a, s) for c, a, s in outs}
if b'data' in o and o[b'data'][1] != i[b'data'][1]:
    fail.append('the data chunk holds %d bytes, the input %d' % (o[b'data'][1], i[b'data'][1]))
print('chunks in:  ', [c.decode() for c, _ in before])
print('chunks out: ', [c.decode() for c, _ in after])
for f in fail:
    print('FAIL:', f)
# The offsets of the two data chunks and their size, for cmp.
with open('data.txt', 'w') as f:
    f.write('%d %d %d\n' % (i[b'data'][0], o.get(b'data', (0, 0))[0], i[b'data'][1]))
sys.exit(1 if fail else 0)
EOF

read -r from to size < data.txt
cmp -i "$from:$to" -n "$size" take.wav out.wav || { echo "FAIL: the bypassed audio is not the input's byte for byte"; exit 1; }
echo "ok: $(stat -c %s out.wav) bytes, every chunk as it was, the audio byte for byte"
