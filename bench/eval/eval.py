#!/usr/bin/env python3
"""Reads the evaluation set with each reader and prints read / not read / wrong per category.

usage: eval.py SETDIR KODEON_SCAN [--readers kodeon,kodeon-engine,zbarimg,zxing] [--jobs N] [--details FILE]

A picture with an expected text is "read" when the reader's text equals it (or the text of another symbol the picture holds, listed in the
category's also.tsv), "wrong" when the reader
reports a different text, "not read" when it reports nothing. A picture without a symbol (empty
expected text) counts every report as wrong. Texts compare after mapping control characters other than
the line feed to spaces (Kodeon's byte table) and dropping blanks at the ends of lines; a reader's bytes also match when they are the expected
UTF-8 text in Latin-1, Shift JIS or GB 2312, and
half-width and full-width forms of a character are the same (Unicode NFKC).
"""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import unicodedata


def normalise(data: bytes) -> bytes:
    out = bytearray()
    for b in data.replace(b"\r\n", b"\n"):
        out.append(0x20 if (b < 0x20 and b != 0x0A) or b == 0x7F else b)
    # Kodeon writes a carriage return as a space: blanks at the ends of lines do not count.
    lines = bytes(out).split(b"\n")
    return b"\n".join(line.rstrip(b" ") for line in lines).rstrip(b"\n")


def forms(data: bytes):
    yield data
    for codec in ("latin-1", "shift_jis", "gb2312", "cp1252"):
        try:
            yield data.decode(codec).encode("utf-8")
        except (UnicodeDecodeError, LookupError):
            pass


def compatible(data: bytes) -> bytes:
    # Half-width and full-width forms of the same characters are the same text (NFKC).
    try:
        return unicodedata.normalize("NFKC", data.decode("utf-8")).encode("utf-8")
    except UnicodeDecodeError:
        return data


def same(expected: bytes, got: bytes) -> bool:
    want = compatible(normalise(expected))
    return any(compatible(normalise(f)) == want for f in forms(got))


def kodeon(scan, files, mode):
    """{file: bytes or None} from one kodeon-scan run over the files."""
    results = {}
    flag = "--engine-only" if mode == "engine" else "--second-chance"
    for start in range(0, len(files), 200):
        chunk = files[start:start + 200]
        proc = subprocess.run([scan, "--json", flag, *chunk], capture_output=True, check=False)
        for line in proc.stdout.decode("utf-8", "replace").splitlines():
            record = json.loads(line)
            results[record["file"]] = bytes.fromhex(record["bytes_hex"]) if record["decoded"] else None
    return results


def external(command, path):
    try:
        proc = subprocess.run(command + [path], capture_output=True, check=False, timeout=60)
    except subprocess.TimeoutExpired:
        return None
    out = proc.stdout
    if proc.returncode != 0 or not out:
        return None
    return out


def zbar(path):
    out = external(["zbarimg", "--raw", "-q", "-Sdisable", "-Sqrcode.enable"], path)
    return out[:-1] if out is not None and out.endswith(b"\n") else out


def zxing(path):
    return external(["ZXingReader", "-format", "QRCode", "-bytes"], path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("setdir")
    parser.add_argument("scan")
    parser.add_argument("--readers", default="kodeon-engine,kodeon,zbarimg,zxing")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--details")
    args = parser.parse_args()
    readers = args.readers.split(",")

    categories = sorted(d for d in os.listdir(args.setdir) if os.path.isfile(os.path.join(args.setdir, d, "expected.tsv")))
    table = {}
    details = []
    totals = {r: [0, 0, 0] for r in readers}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for category in categories:
            folder = os.path.join(args.setdir, category)
            expected = {}
            with open(os.path.join(folder, "expected.tsv"), encoding="ascii") as tsv:
                for line in tsv:
                    name, _, hexed = line.rstrip("\n").partition("\t")
                    expected[os.path.join(folder, name)] = bytes.fromhex(hexed)
            # Pictures with a second symbol: its text (also.tsv) is a right reading too.
            others = {}
            also_path = os.path.join(folder, "also.tsv")
            if os.path.isfile(also_path):
                with open(also_path, encoding="ascii") as tsv:
                    for line in tsv:
                        name, _, hexed = line.rstrip("\n").partition("\t")
                        others.setdefault(os.path.join(folder, name), []).append(bytes.fromhex(hexed))
            files = sorted(expected)
            for reader in readers:
                if reader == "kodeon":
                    got = kodeon(args.scan, files, "second-chance")
                elif reader == "kodeon-engine":
                    got = kodeon(args.scan, files, "engine")
                elif reader == "zbarimg":
                    got = dict(zip(files, pool.map(zbar, files)))
                elif reader == "zxing":
                    got = dict(zip(files, pool.map(zxing, files)))
                else:
                    sys.exit(f"unknown reader {reader}")
                counts = [0, 0, 0]  # read, not read, wrong
                for f in files:
                    text = got.get(f)
                    want = expected[f]
                    if text is None:
                        outcome = 1 if want else None
                    elif want and any(same(w, text) for w in [want, *others.get(f, [])]):
                        outcome = 0
                    else:
                        outcome = 2
                    if outcome is None:
                        continue  # nothing reported on a picture without a symbol: right
                    counts[outcome] += 1
                    if outcome == 2:
                        details.append(f"{reader}\tWRONG\t{f}\t{text[:80]!r}\t{want[:80]!r}")
                    elif outcome == 1:
                        details.append(f"{reader}\tmissed\t{f}")
                table[(category, reader)] = counts
                for k in range(3):
                    totals[reader][k] += counts[k]

    width = max(len(c) for c in categories + ["category", "total"])
    header = f"| {'category':<{width}} | pictures | " + " | ".join(f"{r} read/miss/wrong" for r in readers) + " |"
    print(header)
    print("|" + "-" * (width + 2) + "|---:|" + "|".join("---:" for _ in readers) + "|")
    for category in categories:
        first = table[(category, readers[0])]
        pictures = sum(first)
        if category == "no-symbol":
            pictures = len(open(os.path.join(args.setdir, category, "expected.tsv")).readlines())
        cells = []
        for r in readers:
            read, miss, wrong = table[(category, r)]
            cells.append(f"{read}/{miss}/{wrong}")
        print(f"| {category:<{width}} | {pictures} | " + " | ".join(cells) + " |")
    cells = [f"{t[0]}/{t[1]}/{t[2]}" for t in (totals[r] for r in readers)]
    print(f"| {'total':<{width}} | | " + " | ".join(cells) + " |")
    if args.details:
        with open(args.details, "w", encoding="utf-8") as out:
            out.write("\n".join(details) + "\n")


if __name__ == "__main__":
    main()
