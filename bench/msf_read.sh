#!/usr/bin/env bash
# Reading a large .msf index: writes one of about 50 MB in the layout of
# the Thunderbird-written fixture (a dictionary of atoms and a message row
# per message, then one committed group per later change, some of them
# cutting rows out of the message table) and times the index reader on it.
# The reader should take well under a second.
#
#   bench/msf_read.sh [MESSAGES]      default 120000 (about 50 MB)
#
# Environment: MSF_READ_TIMING (default build/bench/msf-read-timing), BENCH_DIR.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-120000}
timing=${MSF_READ_TIMING:-$root/build/bench/msf-read-timing}
[ -x "$timing" ] || { echo "no $timing; build it (cmake --build build --target msf-read-timing)" >&2; exit 2; }
work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/quorvane-bench-msf.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A home of its own: a rewrite records its kept original in the home's
# data directory, and the user's own list must not collect the bench's.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"

python3 - "$root/tests/fixtures/thunderbird-index/foreign-store/Foreign.msf" "$count" > "$work/Big.msf" <<'PY'
import sys
fixture, count = sys.argv[1], int(sys.argv[2])
text = open(fixture).read()
# The column dictionary Thunderbird wrote, as it is.
header_end = text.index(">\n", text.index("(B0=ProtoThreadFlags)")) + 2
out = [text[:header_end]]
out.append("< <(a=c)> // (f=iso-8859-1)\n  (B1=folderName)(B3=keywords)(B4=growKeywords)>\n")
rows = []
atom = 0x100
for i in range(1, count + 1):
    a = atom; atom += 4
    out.append("<(%X=Sender %d <s%d@example.com>)(%X=message number %d about something)\n"
               "  (%X=m%d.%08x@example.com)(%X=%d)>\n" % (a, i, i, a + 1, i, a + 2, i, i * 7919, a + 3, i * 221))
    rows.append("  [%X(^88=%x)(^82^%X)(^85=you@example.com)(^81^%X)(^83^%X)(^84=)(^AE=659%05x)\n"
                "    (^86=659%05x)(^89=1)(^87=ab)(^8B=2)(^AF^%X)(^9A=ffffffff)(^8E=%X)(^B0=0)]\n"
                % (i, i % 8, a, a + 1, a + 2, i, i, a + 3, i))
out.append("{1:^80 {(k^96:c)(s=9)} \n")
out.extend(rows)
out.append("}\n")
out.append("<(40=7c5)(41=6b2311c4)>\n{1:^9F {(k^A0:c)(s=9u)} \n  [1(^AB=1)(^A1=9)(^A3^40)(^A5^41)]}\n")
for g in range(1, count // 20):
    key = g * 17 % count + 1
    if g % 3 == 0:
        out.append("@$${%X{@\n{1:^80 {(k^96:c)(s=9)} -\n  [-%X]}\n@$$}%X}@\n" % (g, key, g))
    else:
        out.append("@$${%X{@\n[%X:^80(^88=%x)(^B3=\\$label%d)]\n@$$}%X}@\n" % (g, key, g % 7, g % 5, g))
sys.stdout.write("".join(out))
PY
echo "$(stat -c %s "$work/Big.msf") bytes"
"$timing" "$work/Big.msf"
