#!/usr/bin/env bash
# Index clean-up on a folder whose headers already hold everything its
# index does: `quorvane-cli cleanup-msf` must see that from the header
# blocks alone, not by reading the folder. Writes a folder file of SIZE
# with make-store and a current index for it (one row per message, flags
# as its X-Mozilla-Status says, recorded size and time those of the file),
# then times cleanup-msf against reading the whole file once (`wc -l`).
# The messages make-store marks deleted are not in the index, as after a
# deletion in Thunderbird: only they are read whole.
#
#   bench/cleanup_msf.sh [SIZE]       default 1G
#
# Environment: QUORVANE_CLI, MAKE_STORE, BENCH_DIR as for scan.sh.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-1G}
cli=${QUORVANE_CLI:-$root/build/cli/quorvane-cli}
make_store=${MAKE_STORE:-$root/build/tools/make-store}
[ -x "$cli" ] || { echo "no $cli; build first or set QUORVANE_CLI" >&2; exit 2; }
[ -x "$make_store" ] || { echo "no generator at $make_store" >&2; exit 2; }

work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/quorvane-bench-cleanup-msf.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A home of its own: a rewrite records its kept original in the home's
# data directory, and the user's own list must not collect the bench's.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
mkdir "$work/lf"
box="$work/lf/Inbox"
echo "generating $size ..." >&2
"$make_store" -q --size "$size" --seed 1 --odd-ratio 0 "$box"

python3 - "$box" > "$box.msf" <<'PY'
import os, re, sys
path = sys.argv[1]
starts = []  # offset, from line length, flags
offset = 0
prev_blank = True
current = None
in_headers = False
with open(path, 'rb') as f:
    for line in f:
        if line.startswith(b'From '):
            current = [offset, len(line), 0]
            starts.append(current)
            in_headers = True
        elif in_headers:
            text = line.rstrip(b'\r\n')
            if not text:
                in_headers = False
            elif text.startswith(b'X-Mozilla-Status: '):
                current[2] |= int(text[18:22], 16)
            elif text.startswith(b'X-Mozilla-Status2: '):
                current[2] |= int(text[19:27], 16) & 0xffff0000
        offset += len(line)
size = os.stat(path).st_size
out = ['// <!-- <mdb:mork:z v="1.4"/> -->\n< <(a=c)> // (f=iso-8859-1)\n'
       '  (80=ns:msg:db:row:scope:msgs:all)(83=message-id)(87=size)(88=flags)\n'
       '  (96=ns:msg:db:table:kind:msgs)(9F=ns:msg:db:row:scope:dbfolderinfo:all)\n'
       '  (A0=ns:msg:db:table:kind:dbfolderinfo)(A3=folderSize)(A4=expungedBytes)(A5=folderDate)\n'
       '  (AF=storeToken)>\n{1:^80 {(k^96:c)(s=9)}\n']
for i, (start, from_length, flags) in enumerate(starts):
    end = starts[i + 1][0] if i + 1 < len(starts) else size
    if flags & 8:
        continue  # deleted: Thunderbird no longer lists it
    out.append('  [%X(^83=m%d@bench)(^87=%x)(^88=%x)(^AF=%d)]\n' % (i + 1, i, end - start - from_length, flags, start))
out.append('}\n{1:^9F {(k^A0:c)(s=9)}\n  [1(^A3=%x)(^A4=0)(^A5=%x)]}\n' % (size, int(os.stat(path).st_mtime)))
sys.stdout.write(''.join(out))
PY
echo "$(stat -c %s "$box") bytes, index $(stat -c %s "$box.msf") bytes" >&2

start=$(date +%s%N); wc -l "$box" > /dev/null; end=$(date +%s%N)
echo "wc -l: $(( (end - start) / 1000000 )) ms"
start=$(date +%s%N)
"$cli" --local-folders "$work/lf" cleanup-msf > "$work/log"
end=$(date +%s%N)
echo "cleanup-msf: $(( (end - start) / 1000000 )) ms"
if grep -q "contains" "$work/log"; then echo "the folder was read whole"; else echo "header blocks only"; fi
grep -E "Carried|not used" "$work/log" || true
