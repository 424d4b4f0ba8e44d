#!/usr/bin/env python3
"""The two amorphous layer kinds side by side: the rotated crystal ("Amorphous 2") and the
random medium ("Amorphous 3"), one binary, on B 10 and 50 keV, P and As 50 keV into
amorphous Si and amorphous SiO2 (beta-cristobalite's composition and density, 2.2 g/cm^3).

Each case is run with both kinds and the final depths compared with the figures of
bench/compare_physics.py (errors by bootstrap over ions). The model tolerances: mean depth
and straggle within 2 %, depth at 1e-3 of the peak within 5 %, backscattered fraction
within 3 standard errors. The Kolmogorov-Smirnov p-value is shown, not judged: two models
need not give the same distribution to the last ion.

Usage:
  bench/compare_kinds.py RUVAK [-n IONS] [--cases c1,c2] [--workers 4] [--keep DIR]
                        [--reference KIND]
KIND is the layer kind kind 3 is compared with: 2 (the default), or 1, the polycrystal
(one random orientation per ion, never turned along the path).
RUVAK is a ruvak binary, or a directory of <case>-<kind>.out files kept by --keep.
Exit status 0 when every judged row passes, 1 otherwise.
"""

import argparse
import math
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_physics as cp  # noqa: E402

ATOMS = {
    "B": "Atom B  5  11.009 1480.0",
    "P": "Atom P  15 30.974 1000.0",
    "As": "Atom As 33 74.922  282.0",
    "Si": "Atom Si 14 28.086  645.0",
    "O": "Atom O  8  15.999  400.0",
}

# name -> (atoms of the target, the layer's cell and basis)
TARGETS = {
    "aSi": (["Si"], """LatticeParameter 5.431 5.431 5.431
XTal {Si} 6 0.00 0.00 0.00 15.0
XTal {Si} 6 0.25 0.25 0.25 15.0"""),
    "aSiO2": (["Si", "O"], """LatticeParameter 7.16 7.16 7.16
XTal {Si} 6 0.000 0.000 0.000 15.0
XTal {Si} 6 0.250 0.250 0.250 15.0
XTal {O} 6 0.125 0.125 0.125 20.0
XTal {O} 6 0.125 0.875 0.875 20.0
XTal {O} 6 0.875 0.125 0.875 20.0
XTal {O} 6 0.875 0.875 0.125 20.0"""),
}

IMPLANTS = {"B10": ("B", 10000.0), "B50": ("B", 50000.0), "P50": ("P", 50000.0),
            "As50": ("As", 50000.0)}

CASES = ["%s_%s" % (i, t) for t in TARGETS for i in IMPLANTS]


def make_input(case, kind, ions):
    implant, target = case.split("_")
    ion, energy = IMPLANTS[implant]
    atoms, layer = TARGETS[target]
    order = [ion] + atoms
    numbers = {symbol: order.index(symbol) + 1 for symbol in order}
    lines = [ATOMS[s] for s in order]
    lines.append("Amorphous %d" % kind)
    lines.append(layer.format(**numbers))
    lines += ["XMin 0.0", "XMax 1.0e9", "Projectiles 1 0.0", "ENERGY %.1f" % energy,
              "Tha 7.0", "Phi 22.0", "Temperature 300.0", "Dose 1.0e13",
              "NumberOfImplants %d" % ions, "RS0 1.85 0.0", "RareEvent 0", "Verbose Off",
              "HSTFile[ %s ]" % case, "PearsonIV Off"]
    return "\n".join(lines) + "\n"


def run(binary, case, kind, ions, workers, work, keep):
    name = "%s-%d" % (case, kind)
    if os.path.isdir(binary):
        with open(os.path.join(binary, name + ".out")) as f:
            return f.read()
    tables = cp.table_dir(binary, work)
    with tempfile.TemporaryDirectory(dir=work) as directory:
        with open(os.path.join(directory, "input.in"), "w") as f:
            f.write(make_input(case, kind, ions))
        with open(os.path.join(directory, "load"), "w") as f:
            f.write("localhost %d\n" % workers)
        env = dict(os.environ, TABLES3DDIR=tables, EDTDIR=tables)
        result = subprocess.run([os.path.abspath(binary), "input.in"], cwd=directory, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            sys.exit("%s ended with status %d\n%s" % (name, result.returncode,
                                                      result.stderr[-2000:]))
    if keep:
        os.makedirs(keep, exist_ok=True)
        with open(os.path.join(keep, name + ".out"), "w") as f:
            f.write(result.stdout)
    return result.stdout


# Judged figures: index into Profile.figures() -> relative tolerance (None: within 3 sigma).
JUDGED = {0: 0.02, 1: 0.02, 4: 0.05, 5: None}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("ruvak")
    parser.add_argument("-n", "--ions", type=int, default=20000)
    parser.add_argument("--cases", default=",".join(CASES))
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--bootstrap", type=int, default=100)
    parser.add_argument("--keep", default="")
    parser.add_argument("--reference", type=int, default=2, choices=(1, 2))
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(),
                                                       "ruvak-kinds-%d" % os.getuid()))
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    rng = random.Random(12345)
    failures = 0
    r = args.reference
    print("| case | figure | kind %d | kind 3 | 3/%d - 1 | sigma | verdict |" % (r, r))
    print("|---|---|---|---|---|---|---|")
    for case in args.cases.split(","):
        if case not in CASES:
            sys.exit("unknown case %s (known: %s)" % (case, ", ".join(CASES)))
        da, _ = cp.read_depths(run(args.ruvak, case, r, args.ions, args.workers, args.work,
                                   args.keep))
        db, _ = cp.read_depths(run(args.ruvak, case, 3, args.ions, args.workers, args.work,
                                   args.keep))
        width = cp.bin_width(da, db)
        windows = cp.tail_windows(da + db, width, 2)
        pa, pb = cp.Profile(da, width, windows), cp.Profile(db, width, windows)
        ea = cp.bootstrap_errors(da, width, windows, args.bootstrap, rng)
        eb = cp.bootstrap_errors(db, width, windows, args.bootstrap, rng)
        for k, name in enumerate(cp.FIGURES):
            a, b = pa.figures()[k], pb.figures()[k]
            sigma = math.sqrt(ea[k] ** 2 + eb[k] ** 2)
            relative = b / a - 1.0 if a != 0 else 0.0
            verdict = ""
            if k in JUDGED:
                tolerance = JUDGED[k]
                ok = abs(b - a) <= 3.0 * sigma if tolerance is None else abs(relative) <= tolerance
                failures += not ok
                verdict = "PASS" if ok else "FAIL"
            fmt = "%.5f" if k == len(cp.FIGURES) - 1 else "%.2f"
            print("| %s | %s | %s | %s | %+.2f %% | %s | %s |" %
                  (case, name, fmt % a, fmt % b, 100.0 * relative, fmt % sigma, verdict))
        d = cp.ks_statistic(da, db)
        print("| %s | KS test of depths | D = %.4f | p = %.3g | | | |" %
              (case, d, cp.ks_p_value(d, len(da), len(db))))
        sys.stdout.flush()
    print("\n%s" % ("ALL PASS" if failures == 0 else "%d FAILED" % failures))
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
