#!/usr/bin/env python3
"""Writes FOLDER.msf as Thunderbird keeps it for a folder whose header lines
already hold every message's state (the normal case): one row per message
not marked deleted, with the columns Thunderbird stores (sender, subject,
date, flags, keywords, place, size ...), the folder's size and time.

    bench/write_msf.py MANIFEST FOLDER      (MANIFEST from make-store --manifest)
"""
import os
import sys


def mork_value(text):
    out = []
    for ch in text:
        if ch in ")\\$":
            out.append("\\" + ch)
        else:
            out.append(ch)
    return "".join(out)


def header_block(f, offset):
    f.seek(offset)
    block = f.read(16384)
    end = block.find(b"\n\n")
    crlf = block.find(b"\r\n\r\n")
    if end < 0 or (0 <= crlf < end):
        end = crlf
    lines = block[: end if end >= 0 else len(block)].replace(b"\r", b"").split(b"\n")
    return block, lines


def main():
    manifest, folder = sys.argv[1], sys.argv[2]
    size = os.stat(folder).st_size
    mtime = int(os.stat(folder).st_mtime)
    rows = []
    atoms = []
    atom = 0x100
    with open(folder, "rb") as f:
        for record in open(manifest, encoding="utf-8"):
            fields = record.rstrip("\n").split("\t")
            if fields[0] != "message" or fields[6] == "1":
                continue
            index, offset, nbytes = int(fields[1]), int(fields[4]), int(fields[5])
            block, lines = header_block(f, offset)
            from_length = block.find(b"\n") + 1
            values = {"status": 0, "status2": 0, "keys": "", "from": "", "subject": "", "date": "", "id": ""}
            for raw in lines[1:]:
                line = raw.decode("latin-1")
                low = line.lower()
                if line.startswith("X-Mozilla-Status2:"):
                    values["status2"] = int(line[18:].strip()[:8] or "0", 16)
                elif line.startswith("X-Mozilla-Status:"):
                    values["status"] = int(line[17:].strip()[:4] or "0", 16)
                elif line.startswith("X-Mozilla-Keys:"):
                    values["keys"] = line[15:].strip()
                elif low.startswith("from:"):
                    values["from"] = line[5:].strip()
                elif low.startswith("subject:"):
                    values["subject"] = line[8:].strip()
                elif low.startswith("date:"):
                    values["date"] = line[5:].strip()
                elif low.startswith("message-id:"):
                    values["id"] = line[11:].strip().strip("<>")
            flags = (values["status"] & 0xFFFF) | (values["status2"] & 0xFFFF0000)
            a = atom
            atom += 3
            atoms.append("<(%X=%s)(%X=%s)(%X=%s)>\n" % (a, mork_value(values["from"]), a + 1,
                         mork_value(values["subject"]), a + 2, mork_value(values["id"])))
            rows.append("  [%X(^81^%X)(^82^%X)(^83^%X)(^84=%X)(^85=%s)(^86=%d)(^87=%X)(^88=%X)"
                        "(^89=you@example.com)(^8A=1)(^8B=%X)]\n"
                        % (index, a, a + 1, a + 2, flags, mork_value(values["keys"]), offset,
                           nbytes - from_length, index * 0x61, index))
    out = ["// <!-- <mdb:mork:z v=\"1.4\"/> -->\n",
           "< <(a=c)> // (f=iso-8859-1)\n",
           "  (80=ns:msg:db:row:scope:msgs:all)(81=sender)(82=subject)(83=message-id)\n",
           "  (84=flags)(85=keywords)(86=storeToken)(87=size)(88=date)(89=recipients)\n",
           "  (8A=numLines)(8B=threadParent)(90=ns:msg:db:table:kind:msgs)\n",
           "  (91=ns:msg:db:row:scope:dbfolderinfo:all)(92=ns:msg:db:table:kind:dbfolderinfo)\n",
           "  (93=folderSize)(94=folderDate)>\n"]
    out.extend(atoms)
    out.append("{1:^80 {(k^90:c)(s=9)}\n")
    out.extend(rows)
    out.append("}\n{1:^91 {(k^92:c)(s=9u)}\n  [1(^93=%X)(^94=%X)]}\n" % (size, mtime))
    with open(folder + ".msf", "w", encoding="latin-1", errors="replace") as msf:
        msf.write("".join(out))
    os.utime(folder, (mtime, mtime))
    print("%d rows, %d bytes" % (len(rows), os.stat(folder + ".msf").st_size), file=sys.stderr)


main()
