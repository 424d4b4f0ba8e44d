#!/usr/bin/env python3
"""Statistical equivalence of two ruvak builds on four standard implants.

Runs the same inputs with two ruvak binaries (or reads the outputs of earlier runs) and
compares the final depths of the ions: mean depth, straggle, peak depth, the depths where
the profile falls to 1e-2 and 1e-3 of its peak and the backscattered fraction, each within
3 standard errors (bootstrap over ions), and the two-sample Kolmogorov-Smirnov test of the
depth distributions at the 1 % level. Meant for changes that alter the number or order of
random draws but not the physics: both sides are independent samples of one distribution.

Usage:
  bench/compare_physics.py A B [-n IONS] [--cases c1,c2] [--keep DIR] [--jobs 2]
A and B are ruvak binaries or directories that hold <case>.out files kept by --keep.
Python 3 standard library only. Exit status 0 when every row passes, 1 otherwise.
"""

import argparse
import concurrent.futures
import hashlib
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# name -> (example input, description)
CASES = {
    "B10_7deg": ("boron_10keV_si100_7deg.in", "B 10 keV (100) Si 7 deg"),
    "B10_0deg": ("boron_10keV_si100_0deg.in", "B 10 keV (100) Si 0 deg"),
    "As50_7deg": ("arsenic_50keV_si100_7deg.in", "As 50 keV (100) Si 7 deg"),
    "B10_aSi": ("boron_10keV_amorphous_si.in", "B 10 keV amorphous Si"),
}

# Keywords the comparison sets itself; the example's own lines for them are dropped.
OVERRIDDEN = ("NumberOfImplants", "RareEvent", "Seed1", "Seed2", "Verbose", "ASCII")

ION_LINE = re.compile(r"^\s*(\d+)\s+(-?[\d.]+(?:[eE][-+]?\d+)?)\s+([\d.eE+-]+)\s+")


def make_input(case, ions, seeds):
    text = open(os.path.join(REPO, "examples", CASES[case][0])).read()
    lines = [line for line in text.splitlines()
             if not line.strip().startswith(OVERRIDDEN)]
    lines.append("NumberOfImplants %d" % ions)
    lines.append("RareEvent 0")
    lines.append("Verbose Off")
    if seeds:
        lines.append("Seed1 %d" % seeds[0])
        lines.append("Seed2 %d" % seeds[1])
    return "\n".join(lines) + "\n"


def table_dir(binary, work):
    """Table cache of one binary, kept between calls (keyed by the binary's path)."""
    key = hashlib.sha1(os.path.realpath(binary).encode()).hexdigest()[:12]
    path = os.path.join(work, "tables-" + key)
    if not os.path.isdir(path):
        # Filled under a name of its own and renamed into place: the cases of one binary
        # start together and must neither fail on each other's directory nor read a radial
        # table that is still being copied.
        os.makedirs(work, exist_ok=True)
        filling = tempfile.mkdtemp(dir=work, prefix="filling-")
        for name in os.listdir(os.path.join(REPO, "Tables")):
            if re.match(r"N\d\d\.den$", name):
                shutil.copy(os.path.join(REPO, "Tables", name), filling)
        try:
            os.rename(filling, path)
        except OSError:  # another case of this binary was first
            shutil.rmtree(filling)
    return path + "/"


def run_case(binary, case, ions, seeds, work, keep, label):
    tables = table_dir(binary, work)
    with tempfile.TemporaryDirectory(dir=work) as run:
        with open(os.path.join(run, "input.in"), "w") as f:
            f.write(make_input(case, ions, seeds))
        with open(os.path.join(run, "load"), "w") as f:
            f.write("localhost 1\n")
        env = dict(os.environ, TABLES3DDIR=tables, EDTDIR=tables)
        result = subprocess.run([os.path.abspath(binary), "input.in"], cwd=run, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            sys.exit("%s: %s ended with status %d\n%s" %
                     (label, case, result.returncode, result.stderr[-2000:]))
        output = result.stdout
    if keep:
        os.makedirs(os.path.join(keep, label), exist_ok=True)
        with open(os.path.join(keep, label, case + ".out"), "w") as f:
            f.write(output)
    return output


def read_depths(output):
    """Final depths (nm) and weights of the per-ion lines of a run's standard output."""
    depths, weights = [], []
    started = False
    for line in output.splitlines():
        if line.startswith("# Total slaves started"):
            started = True
            continue
        if not started:
            continue
        m = ION_LINE.match(line)
        if m:
            depths.append(float(m.group(2)))
            weights.append(float(m.group(3)))
    return depths, weights


# ---------------------------------------------------------------- profile figures

class Profile:
    """Figures of one sample of final depths; backscattered ions have negative depths."""

    def __init__(self, depths, width, windows):
        self.width = width
        self.n = len(depths)
        inside = [d for d in depths if d >= 0.0]
        self.back = (self.n - len(inside)) / self.n
        m = len(inside)
        self.mean = sum(inside) / m
        self.straggle = math.sqrt(max(0.0, sum((d - self.mean) ** 2 for d in inside) / (m - 1)))
        bins = [0] * (int(max(inside) / width) + 8)
        for d in inside:
            bins[int(d / width)] += 1
        smooth = boxcar(bins, PEAK_WINDOW)
        top = max(range(len(smooth)), key=smooth.__getitem__)
        self.peak = (top + 0.5) * width
        # The tail is smoothed over a window wide enough to hold several ions at the level
        # sought, so that the fall depth is not just the depth of the last ion or two.
        self.fall2 = fall_depth(boxcar(bins, windows[0]), smooth[top], top, 1e-2, width)
        self.fall3 = fall_depth(boxcar(bins, windows[1]), smooth[top], top, 1e-3, width)

    def figures(self):
        return [self.mean, self.straggle, self.peak, self.fall2, self.fall3, self.back]


FIGURES = ["mean depth (nm)", "straggle (nm)", "peak depth (nm)", "depth at 1e-2 peak (nm)",
           "depth at 1e-3 peak (nm)", "backscattered fraction"]


PEAK_WINDOW = 2        # half width in bins of the smoothing that finds the peak
IONS_AT_LEVEL = 10.0   # expected ions in the tail window at the level of a fall depth


def tail_windows(depths, width, samples):
    """Half widths (bins) of the tail smoothing for the falls to 1e-2 and 1e-3 of the peak:
    the window holds about IONS_AT_LEVEL ions of one sample at that level (`depths` pools
    `samples` samples)."""
    inside = [d for d in depths if d >= 0.0]
    bins = [0] * (int(max(inside) / width) + 8)
    for d in inside:
        bins[int(d / width)] += 1
    peak = max(boxcar(bins, PEAK_WINDOW)) / samples
    return [max(PEAK_WINDOW, int(math.ceil((IONS_AT_LEVEL / (f * peak) - 1.0) / 2.0)))
            for f in (1e-2, 1e-3)]


def boxcar(values, half):
    out = []
    n = len(values)
    for i in range(n):
        lo, hi = max(0, i - half), min(n, i + half + 1)
        out.append(sum(values[lo:hi]) / (2 * half + 1))
    return out


def fall_depth(smooth, peak, top, fraction, width):
    """Deepest depth beyond the peak where the smoothed profile still reaches the fraction
    of the peak, interpolated linearly to the next bin."""
    level = fraction * peak
    last = top
    for i in range(top, len(smooth)):
        if smooth[i] >= level:
            last = i
    if last + 1 >= len(smooth):
        return (last + 0.5) * width
    a, b = smooth[last], smooth[last + 1]
    t = (a - level) / (a - b) if a != b else 0.0
    return (last + 0.5 + t) * width


def bin_width(depths_a, depths_b):
    """About 100 bins between the surface and the mean plus three straggles of both."""
    inside = [d for d in depths_a + depths_b if d >= 0.0]
    mean = sum(inside) / len(inside)
    sd = math.sqrt(sum((d - mean) ** 2 for d in inside) / len(inside))
    return max(0.2, (mean + 3.0 * sd) / 100.0)


def bootstrap_errors(depths, width, windows, samples, rng):
    values = [Profile(rng.choices(depths, k=len(depths)), width, windows).figures()
              for _ in range(samples)]
    errors = []
    for k in range(len(FIGURES)):
        column = [v[k] for v in values]
        mean = sum(column) / samples
        errors.append(math.sqrt(sum((c - mean) ** 2 for c in column) / (samples - 1)))
    return errors


# ---------------------------------------------------------------- Kolmogorov-Smirnov

def ks_statistic(a, b):
    a, b = sorted(a), sorted(b)
    i = j = 0
    d = 0.0
    while i < len(a) and j < len(b):
        x = min(a[i], b[j])
        while i < len(a) and a[i] == x:
            i += 1
        while j < len(b) and b[j] == x:
            j += 1
        d = max(d, abs(i / len(a) - j / len(b)))
    return d


def ks_p_value(d, n, m):
    """Asymptotic p-value of the two-sample statistic (Kolmogorov's distribution with the
    Stephens small-sample correction)."""
    ne = n * m / (n + m)
    lam = (math.sqrt(ne) + 0.12 + 0.11 / math.sqrt(ne)) * d
    if lam < 0.2:
        return 1.0
    total = 0.0
    for j in range(1, 101):
        term = 2.0 * (-1) ** (j - 1) * math.exp(-2.0 * j * j * lam * lam)
        total += term
        if abs(term) < 1e-12:
            break
    return min(1.0, max(0.0, total))


# ---------------------------------------------------------------- main

def outputs_of(source, cases, args, label):
    if os.path.isdir(source):
        result = {}
        for case in cases:
            with open(os.path.join(source, case + ".out")) as f:
                result[case] = f.read()
        return result
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("a", help="reference: ruvak binary or directory of kept outputs")
    parser.add_argument("b", help="candidate: ruvak binary or directory of kept outputs")
    parser.add_argument("-n", "--ions", type=int, default=20000)
    parser.add_argument("--cases", default=",".join(CASES))
    parser.add_argument("--seeds", default="", help="Seed1,Seed2 for both sides")
    parser.add_argument("--bootstrap", type=int, default=200)
    parser.add_argument("--keep", default="", help="keep outputs under DIR/a and DIR/b")
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(),
                                                       "ruvak-compare-%d" % os.getuid()))
    parser.add_argument("--jobs", type=int, default=1, help="runs at once (at most 2)")
    args = parser.parse_args()
    cases = args.cases.split(",")
    for case in cases:
        if case not in CASES:
            sys.exit("unknown case %s (known: %s)" % (case, ", ".join(CASES)))
    seeds = tuple(int(s) for s in args.seeds.split(",")) if args.seeds else ()
    os.makedirs(args.work, exist_ok=True)

    outputs = {}
    jobs = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, min(2, args.jobs))) as pool:
        for label, source in (("a", args.a), ("b", args.b)):
            kept = outputs_of(source, cases, args, label)
            if kept is not None:
                for case in cases:
                    outputs[(label, case)] = kept[case]
                continue
            for case in cases:
                jobs.append(((label, case), pool.submit(run_case, source, case, args.ions, seeds,
                                                        args.work, args.keep, label)))
        for key, job in jobs:
            outputs[key] = job.result()

    rng = random.Random(12345)
    failures = 0
    print("A = %s\nB = %s" % (args.a, args.b))
    for case in cases:
        da, wa = read_depths(outputs[("a", case)])
        db, wb = read_depths(outputs[("b", case)])
        if not da or not db:
            sys.exit("%s: no per-ion lines in an output" % case)
        if len(set(wa + wb)) > 1:
            print("note: %s has unequal ion weights; the figures are unweighted" % case)
        width = bin_width(da, db)
        windows = tail_windows(da + db, width, 2)
        pa, pb = Profile(da, width, windows), Profile(db, width, windows)
        ea = bootstrap_errors(da, width, windows, args.bootstrap, rng)
        eb = bootstrap_errors(db, width, windows, args.bootstrap, rng)
        print("\n%s: %d vs %d ions, bins %.2f nm, tail windows %d and %d bins" %
              (CASES[case][1], len(da), len(db), width, 2 * windows[0] + 1, 2 * windows[1] + 1))
        print("| figure | A | B | B-A | sigma | z | verdict |")
        print("|---|---|---|---|---|---|---|")
        for k, name in enumerate(FIGURES):
            a, b = pa.figures()[k], pb.figures()[k]
            sigma = math.sqrt(ea[k] ** 2 + eb[k] ** 2)
            z = (b - a) / sigma if sigma > 0 else (0.0 if a == b else float("inf"))
            ok = abs(z) <= 3.0
            failures += not ok
            fmt = "%.5f" if k == len(FIGURES) - 1 else "%.2f"
            print("| %s | %s | %s | %s | %s | %+.2f | %s |" %
                  (name, fmt % a, fmt % b, fmt % (b - a), fmt % sigma, z,
                   "PASS" if ok else "FAIL"))
        d = ks_statistic(da, db)
        p = ks_p_value(d, len(da), len(db))
        ok = p >= 0.01
        failures += not ok
        print("| KS test of depths | D = %.4f | p = %.3g | | | | %s |" %
              (d, p, "PASS" if ok else "FAIL"))
    print("\n%s" % ("ALL PASS" if failures == 0 else "%d FAILED" % failures))
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
