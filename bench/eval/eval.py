#!/usr/bin/env python3
"""Reads the evaluation set with each reader and prints read / not read / wrong per category.

usage: eval.py SETDIR KODEON_SCAN [--readers kodeon,kodeon-engine,zbarimg,zxing,zxing-wasm] [--jobs N]
               [--details FILE] [--node-modules DIR]

A picture with an expected text is "read" when one of the reader's texts equals it (or the text of another
symbol the picture holds, listed in the category's also.tsv), "wrong" when the reader reports a text that
is none of these, "not read" when it reports nothing. A picture without a symbol (empty expected text)
counts every report as wrong. A picture holding several symbols (a hex column for each in expected.tsv)
counts symbols: each expected one read or not read, and each reported text that is none of them wrong;
kodeon-scan is asked for every symbol (--all) when its help lists that option, else it gives one. Texts compare after mapping control characters other than
the line feed to spaces (Kodeon's byte table) and dropping blanks at the ends of lines; a reader's bytes also match when they are the expected
UTF-8 text in Latin-1, Shift JIS or GB 2312, and
half-width and full-width forms of a character are the same (Unicode NFKC).

A message split over several symbols (structured append; the category's parts.tsv lists each part's text)
is read when the reader gives the whole message. A part's text is no wrong reading; a reader that gives
every part but not the whole is counted as not reading it, and the table's notes say how often. zxing-wasm
reports the parts with their place in the sequence: where all of one sequence's parts are there, they are
joined in order as its library's own merge would, and the whole counts.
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


def kodeon_has_all(scan):
    """Whether this kodeon-scan reports every symbol of a still (--all)."""
    proc = subprocess.run([scan, "--help"], capture_output=True, check=False)
    return b"--all" in proc.stdout


def kodeon(scan, files, mode, every):
    """{file: [bytes, ...]} from kodeon-scan runs over the files (every: with --all)."""
    results = {f: [] for f in files}
    flag = "--engine-only" if mode == "engine" else "--second-chance"
    extra = ["--all"] if every else []
    for start in range(0, len(files), 200):
        chunk = files[start:start + 200]
        proc = subprocess.run([scan, "--json", *extra, flag, *chunk], capture_output=True, check=False)
        for line in proc.stdout.decode("utf-8", "replace").splitlines():
            record = json.loads(line)
            found = results.setdefault(record["file"], [])
            if isinstance(record.get("symbols"), list):
                found.extend(bytes.fromhex(s["bytes_hex"]) for s in record["symbols"])
            elif record.get("decoded"):
                found.append(bytes.fromhex(record["bytes_hex"]))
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


def zbar(path, several):
    """zbarimg's symbols: its whole output as one text, or one per line where the picture holds several."""
    out = external(["zbarimg", "--raw", "-q", "-Sdisable", "-Sqrcode.enable"], path)
    if out is None:
        return []
    if several:
        return [line for line in out.split(b"\n") if line]
    return [out[:-1] if out.endswith(b"\n") else out]


def zxing(path, several):
    """ZXingReader's symbols: its bytes as one text, or one per line (-1) where the picture holds several."""
    if not several:
        out = external(["ZXingReader", "-format", "QRCode,MicroQRCode", "-bytes"], path)
        return [] if out is None else [out]
    out = external(["ZXingReader", "-format", "QRCode,MicroQRCode", "-1"], path)
    symbols = []
    for line in (out or b"").split(b"\n"):
        # FILE FORMAT "TEXT"
        rest = line[len(path.encode()) + 1:] if line.startswith(path.encode()) else b""
        _, _, quoted = rest.partition(b" ")
        if len(quoted) >= 2 and quoted.startswith(b'"') and quoted.endswith(b'"'):
            symbols.append(quoted[1:-1])
    return symbols


def zxing_wasm(node_modules, chunk):
    """{file: [bytes, ...]} from one node run of zxing-wasm over the files."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "zxing-wasm-read.cjs")
    proc = subprocess.run(["node", script, node_modules, *chunk], capture_output=True, check=False)
    results = {f: [] for f in chunk}
    for line in proc.stdout.decode("utf-8", "replace").splitlines():
        record = json.loads(line)
        texts = [bytes.fromhex(s["bytes_hex"]) for s in record["symbols"]]
        # The parts of a structured-append sequence, joined once all of them are there.
        sequences = {}
        for s in record["symbols"]:
            if "sequence" in s:
                q = s["sequence"]
                sequences.setdefault((q["id"], q["size"]), {})[q["index"]] = bytes.fromhex(s["bytes_hex"])
        for (_, size), parts in sequences.items():
            if sorted(parts) == list(range(size)):
                texts.append(b"".join(parts[k] for k in range(size)))
        results[record["file"]] = texts
    return results


def judge(got, wanted, alternatives, parts=()):
    """(found, missed, wrong texts) for one picture: which expected symbols a reader's texts give, and the
    texts that are none of them nor another symbol the picture holds (nor a part of its split message)."""
    found = sum(1 for w in wanted if any(same(w, g) for g in got))
    if len(wanted) == 1 and not found and any(same(a, g) for a in alternatives for g in got):
        found = 1
    wrong = [g for g in got if not any(same(w, g) for w in [*wanted, *alternatives, *parts])]
    return found, len(wanted) - found, wrong


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("setdir")
    parser.add_argument("scan")
    parser.add_argument("--readers", default="kodeon-engine,kodeon,zbarimg,zxing")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--details")
    parser.add_argument("--node-modules", default="build/eval-node",
                        help="the folder npm installed zxing-wasm into (reader zxing-wasm)")
    args = parser.parse_args()
    readers = args.readers.split(",")
    every = any(r.startswith("kodeon") for r in readers) and kodeon_has_all(args.scan)

    categories = sorted(d for d in os.listdir(args.setdir) if os.path.isfile(os.path.join(args.setdir, d, "expected.tsv")))
    table = {}
    pictures = {}
    details = []
    unjoined = {}  # (category, reader): pictures whose every part the reader gave, but not the whole
    totals = {r: [0, 0, 0] for r in readers}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for category in categories:
            folder = os.path.join(args.setdir, category)
            expected = {}
            with open(os.path.join(folder, "expected.tsv"), encoding="ascii") as tsv:
                for line in tsv:
                    name, *hexed = line.rstrip("\n").split("\t")
                    expected[os.path.join(folder, name)] = [bytes.fromhex(h) for h in hexed if h]
            # Pictures with a second symbol: its text (also.tsv) is a right reading too.
            others = {}
            also_path = os.path.join(folder, "also.tsv")
            if os.path.isfile(also_path):
                with open(also_path, encoding="ascii") as tsv:
                    for line in tsv:
                        name, _, hexed = line.rstrip("\n").partition("\t")
                        others.setdefault(os.path.join(folder, name), []).append(bytes.fromhex(hexed))
            # A message split over several symbols: each part's text (parts.tsv).
            parts = {}
            parts_path = os.path.join(folder, "parts.tsv")
            if os.path.isfile(parts_path):
                with open(parts_path, encoding="ascii") as tsv:
                    for line in tsv:
                        name, _, hexed = line.rstrip("\n").partition("\t")
                        parts.setdefault(os.path.join(folder, name), []).append(bytes.fromhex(hexed))
            files = sorted(expected)
            symbols = sum(len(w) for w in expected.values())
            pictures[category] = (len(files), symbols if any(len(w) > 1 for w in expected.values()) else None)
            for reader in readers:
                if reader in ("kodeon", "kodeon-engine"):
                    got = kodeon(args.scan, files, "engine" if reader == "kodeon-engine" else "second-chance", every)
                elif reader in ("zbarimg", "zxing"):
                    read = zbar if reader == "zbarimg" else zxing
                    # A split message is several symbols too: each part and the whole on lines of their own.
                    got = dict(zip(files, pool.map(lambda f: read(f, len(expected[f]) > 1 or f in parts), files)))
                elif reader == "zxing-wasm":
                    chunks = [files[k:k + 25] for k in range(0, len(files), 25)]
                    got = {}
                    for part in pool.map(lambda c: zxing_wasm(args.node_modules, c), chunks):
                        got.update(part)
                else:
                    sys.exit(f"unknown reader {reader}")
                counts = [0, 0, 0]  # read, not read, wrong
                for f in files:
                    texts, wanted = got.get(f, []), expected[f]
                    found, missed, wrong = judge(texts, wanted, others.get(f, []), parts.get(f, []))
                    if missed and parts.get(f) and all(any(same(p, g) for g in texts) for p in parts[f]):
                        unjoined[(category, reader)] = unjoined.get((category, reader), 0) + 1
                        details.append(f"{reader}\tunjoined\t{f}\tevery part, not the whole")
                    for text in wrong:
                        details.append(f"{reader}\tWRONG\t{f}\t{text[:80]!r}\t{[w[:80] for w in wanted]!r}")
                    if missed and not wrong:
                        details.append(f"{reader}\tmissed\t{f}\t{missed} of {len(wanted)}")
                    if len(wanted) > 1:
                        # Several symbols: every symbol counts, and every text that is none of them.
                        counts[0] += found
                        counts[1] += missed
                        counts[2] += len(wrong)
                    elif wrong:
                        counts[2] += 1
                    elif wanted:
                        counts[0 if found else 1] += 1
                table[(category, reader)] = counts
                for k in range(3):
                    totals[reader][k] += counts[k]

    width = max(len(c) for c in categories + ["category", "total"])
    header = f"| {'category':<{width}} | pictures | " + " | ".join(f"{r} read/miss/wrong" for r in readers) + " |"
    print(header)
    print("|" + "-" * (width + 2) + "|---:|" + "|".join("---:" for _ in readers) + "|")
    for category in categories:
        count, symbols = pictures[category]
        cells = []
        for r in readers:
            read, miss, wrong = table[(category, r)]
            cells.append(f"{read}/{miss}/{wrong}")
        shown = f"{count} ({symbols} symbols)" if symbols else f"{count}"
        print(f"| {category:<{width}} | {shown} | " + " | ".join(cells) + " |")
    cells = [f"{t[0]}/{t[1]}/{t[2]}" for t in (totals[r] for r in readers)]
    print(f"| {'total':<{width}} | | " + " | ".join(cells) + " |")
    for category in categories:
        notes = [f"{r} {unjoined[(category, r)]}" for r in readers if (category, r) in unjoined]
        if notes:
            print(f"\n{category}: every part given but not the whole message (counted as not read): "
                  + ", ".join(notes))
    if args.details:
        with open(args.details, "w", encoding="utf-8") as out:
            out.write("\n".join(details) + "\n")


if __name__ == "__main__":
    main()
