#!/usr/bin/env python3
"""Statistical comparison of the final ion depths of two RUVAK binaries.

Runs each binary on the same input (with ASCII output switched on, one worker, different
seeds for the two), reads the final positions from Ion.NN.coordinates.dat and compares
mean depth, straggle and the depths at 1e-2 and 1e-3 of the peak (bootstrap standard
errors over ions), and the whole depth distribution by the two-sample Kolmogorov-Smirnov
test. Usage:

  compare_depths.py BINARY_A BINARY_B INPUT [INPUT ...] [--ions N] [--work DIR]

Each INPUT is a RUVAK input file; its NumberOfImplants, Seed1/Seed2 and ASCII lines are
replaced. The table directory is taken from the environment (EDTDIR, TABLES3DDIR) or
defaults to DIR/Tables, filled from the source tree's Tables/.
"""
import argparse
import math
import os
import random
import re
import shutil
import subprocess
import sys


def run(binary, input_text, ions, seeds, work, name):
    directory = os.path.join(work, name)
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    text = re.sub(r"(?m)^\s*(NumberOfImplants|Seed1|Seed2|ASCII|RareEvent)\b.*$", "", input_text)
    text += "\nNumberOfImplants %d\nSeed1 %d\nSeed2 %d\nASCII On\n" % (ions, seeds[0], seeds[1])
    with open(os.path.join(directory, "case.in"), "w") as f:
        f.write(text)
    with open(os.path.join(directory, "load"), "w") as f:
        f.write("localhost 1\n")
    subprocess.run([binary, "case.in"], cwd=directory, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    depths = []
    output = os.path.join(directory, "Dcase.in")
    # Ion.NN: NN is the number of the implanted element in the input's Atom list.
    names = sorted(n for n in os.listdir(output) if re.fullmatch(r"Ion\.\d+\.coordinates\.dat", n))
    with open(os.path.join(output, names[0])) as f:
        for line in f:
            if line.startswith("#"):
                continue
            fields = line.split()
            if len(fields) >= 4:
                depths.append(float(fields[0]))
    return depths


def moments(x):
    n = len(x)
    mean = sum(x) / n
    return mean, math.sqrt(sum((v - mean) ** 2 for v in x) / (n - 1))


def tail_depth(x, fraction, bins=200):
    """Depth beyond the histogram peak where the histogram falls below fraction of it."""
    top = max(x)
    width = top / bins if top > 0 else 1.0
    counts = [0] * (bins + 1)
    for v in x:
        if v >= 0:
            counts[min(int(v / width), bins)] += 1
    peak = max(range(len(counts)), key=lambda i: counts[i])
    for i in range(peak, len(counts)):
        if counts[i] < fraction * counts[peak]:
            return (i + 0.5) * width
    return top


def statistics(x):
    mean, straggle = moments(x)
    return {"mean depth": mean, "straggle": straggle, "depth at 1e-2 of peak": tail_depth(x, 1e-2),
            "depth at 1e-3 of peak": tail_depth(x, 1e-3)}


def bootstrap_errors(x, rounds, rng):
    samples = {}
    for _ in range(rounds):
        s = statistics([x[rng.randrange(len(x))] for _ in range(len(x))])
        for k, v in s.items():
            samples.setdefault(k, []).append(v)
    return {k: moments(v)[1] for k, v in samples.items()}


def ks_test(a, b):
    a, b = sorted(a), sorted(b)
    i = j = 0
    d = 0.0
    while i < len(a) and j < len(b):
        if a[i] <= b[j]:
            i += 1
        else:
            j += 1
        d = max(d, abs(i / len(a) - j / len(b)))
    n = len(a) * len(b) / (len(a) + len(b))
    lam = (math.sqrt(n) + 0.12 + 0.11 / math.sqrt(n)) * d
    p = 2 * sum((-1) ** (k - 1) * math.exp(-2 * k * k * lam * lam) for k in range(1, 101))
    return d, min(max(p, 0.0), 1.0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("a")
    parser.add_argument("b")
    parser.add_argument("inputs", nargs="+")
    parser.add_argument("--ions", type=int, default=4000)
    parser.add_argument("--work", default="/tmp/ruvak-compare")
    parser.add_argument("--bootstrap", type=int, default=100)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    here = os.path.dirname(os.path.abspath(__file__))
    tables = os.path.join(args.work, "Tables")
    if not os.path.isdir(tables):
        shutil.copytree(os.path.join(here, "..", "Tables"), tables)
    os.environ.setdefault("EDTDIR", tables + "/")
    os.environ.setdefault("TABLES3DDIR", tables + "/")
    rng = random.Random(1)
    worst = 0.0
    rejected = False
    for path in args.inputs:
        name = os.path.splitext(os.path.basename(path))[0]
        with open(path) as f:
            text = f.read()
        a = run(os.path.abspath(args.a), text, args.ions, (1234, 5678), args.work, name + ".a")
        b = run(os.path.abspath(args.b), text, args.ions, (4321, 8765), args.work, name + ".b")
        sa, sb = statistics(a), statistics(b)
        ea, eb = bootstrap_errors(a, args.bootstrap, rng), bootstrap_errors(b, args.bootstrap, rng)
        print("%s: %d / %d ions" % (name, len(a), len(b)))
        for k in sa:
            sigma = math.hypot(ea[k], eb[k])
            z = (sb[k] - sa[k]) / sigma if sigma > 0 else 0.0
            worst = max(worst, abs(z))
            print("  %-22s A %9.2f  B %9.2f  diff %+8.2f A  (%+.2f sigma)" % (k, sa[k], sb[k],
                                                                           sb[k] - sa[k], z))
        d, p = ks_test(a, b)
        rejected |= p < 0.01
        print("  %-22s D %.4f  p %.3f" % ("Kolmogorov-Smirnov", d, p))
    print("largest difference %.2f sigma; KS %s at 1 %%" % (worst, "rejects" if rejected else
                                                             "does not reject"))
    return 1 if worst > 3 or rejected else 0


if __name__ == "__main__":
    sys.exit(main())
