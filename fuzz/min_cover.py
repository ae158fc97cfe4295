#!/usr/bin/env python3
"""Picks a small set of fuzz inputs that together reach every edge a larger set reaches.

libFuzzer's -merge=1 keeps inputs in order of size, smallest first, so it keeps many inputs that each add
a little. This tool measures every input's edges on its own (one -merge=1 run per input, with
-use_counters=0, into an empty directory) and then covers greedily: the input that adds the most edges
first, the smaller one on a tie. The edges of the inputs that are always kept count as covered from the
start.

Usage: min_cover.py FUZZER CANDIDATE_DIR [KEPT_FILE...]
Prints the names of the candidates to keep, one per line.
"""

import os
import subprocess
import sys
import tempfile


def features(fuzzer, path):
    with tempfile.TemporaryDirectory() as work:
        control = os.path.join(work, "control")
        out = os.path.join(work, "out")
        inputs = os.path.join(work, "in")
        os.mkdir(out)
        os.mkdir(inputs)  # merge reads directories only
        os.symlink(os.path.abspath(path), os.path.join(inputs, "input"))
        subprocess.run([fuzzer, "-merge=1", "-use_counters=0", "-merge_control_file=" + control, out, inputs],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        found = set()
        try:
            with open(control) as lines:
                for line in lines:
                    if line.startswith("FT "):
                        found.update(int(f) for f in line.split()[2:])
        except OSError:
            pass
        return found


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    fuzzer, candidates_dir, kept = sys.argv[1], sys.argv[2], sys.argv[3:]
    covered = set()
    for path in kept:
        covered |= features(fuzzer, path)
    candidates = {}
    for name in sorted(os.listdir(candidates_dir)):
        path = os.path.join(candidates_dir, name)
        if os.path.isfile(path):
            candidates[name] = (features(fuzzer, path) - covered, os.path.getsize(path))
    while candidates:
        name, (gain, _) = max(candidates.items(), key=lambda item: (len(item[1][0]), -item[1][1], item[0]))
        if not gain:
            break
        print(name)
        covered |= gain
        del candidates[name]
        candidates = {n: (f - gain, s) for n, (f, s) in candidates.items()}
    return 0


if __name__ == "__main__":
    sys.exit(main())
