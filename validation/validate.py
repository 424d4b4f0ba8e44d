#!/usr/bin/env python3
"""RUVAK validation suite: runs fixed cases, compares them with published reference
figures and writes docs/validation.md with a table and PNG plots (gnuplot pngcairo).

Started by validation/run.sh, which builds the program first."""
import argparse
import math
import os
import random
import shutil
import subprocess
import sys

import profiles

ELEMENTS = {  # symbol: (Z, mass in amu, Debye temperature in K)
    "B": (5, 11.009, 1480.0),
    "P": (15, 30.974, 1480.0),
    "As": (33, 74.922, 282.0),
}
SILICON = "Atom Si 14 28.086 645.0\n"
# Electronic stopping of B, P and As in Si from SRIM-2013 (eV/nm).
SRIM = {("B", 5): 64.4, ("B", 10): 91.1, ("B", 20): 128.8, ("B", 50): 230.0,
        ("P", 50): 203.2, ("As", 50): 143.3}


# Rare-event splitting of the deep tail (three orders of magnitude), so that the depths at
# 1e-2 and 1e-3 of the peak rest on more than single ions.
RARE_EVENTS = "RareEvent 3\nREThreshold 100\nREInterval 50\nREType 0\n"


# Surface normal and in-plane reference of the wafer orientations (the (100) defaults
# need no keyword).
WAFERS = {"100": "", "110": "ABC 1 1 0\nFLAT 0 0 1\n"}
OXYGEN = "Atom O 8 15.999 400.0\n"
SILICON_LATTICE = ("LatticeParameter 5.431 5.431 5.431\n"
                   "XTal 2 6 0.00 0.00 0.00 15.0\nXTal 2 6 0.25 0.25 0.25 15.0\n")
# A native oxide of thickness t (Angstrom) as the first layer: beta-cristobalite (cubic,
# a = 7.16 A, 2.2 g/cm^3 like fused silica) drawn to random orientations, i.e. amorphous
# SiO2, over the crystal from t down.
NATIVE_OXIDE = ("Amorphous 2\nLatticeParameter 7.16 7.16 7.16\n"
                "XTal 2 6 0.000 0.000 0.000 15.0\nXTal 2 6 0.250 0.250 0.250 15.0\n"
                "XTal 3 6 0.125 0.125 0.125 20.0\nXTal 3 6 0.125 0.875 0.875 20.0\n"
                "XTal 3 6 0.875 0.125 0.875 20.0\nXTal 3 6 0.875 0.875 0.125 20.0\n"
                "XMin 0.0\nXMax {t}\nNextLayer\n")


def make_input(ion, energy_kev, kind, tilt, ions, seed, extra="", wafer="100", oxide=0.0,
               divergence=0.0, rotation=None):
    z, mass, debye = ELEMENTS[ion]
    text = f"Atom {ion} {z} {mass} {debye}\n" + SILICON
    if oxide:
        text += OXYGEN + NATIVE_OXIDE.format(t=oxide)
    if kind == "amorphous":
        text += "Amorphous 2\n"
    elif kind == "random":  # the amorphous layer as a random medium
        text += "Amorphous 3\n"
    text += SILICON_LATTICE + f"XMin {oxide}\nXMax 1.0e9\n" + WAFERS[wafer]
    if rotation is None:
        rotation = 22.0 if tilt else 0.0
    rs0 = "RS0 1.85 1.85 0.0" if oxide else "RS0 1.85 0.0"
    text += (f"Projectiles 1 0.0\nENERGY {energy_kev * 1000.0}\nTha {tilt}\n"
             f"Phi {rotation}\nDivergence {divergence}\nTemperature 300.0\n"
             f"Dose 1.0e13\nNumberOfImplants {ions}\n{rs0}\n"
             f"Seed1 {seed}\nSeed2 {seed * 7 + 1}\n")
    return text + extra


class Runner:
    def __init__(self, root, build, work, quick, workers):
        self.root, self.build, self.work, self.quick = root, build, work, quick
        self.tables = os.path.join(work, "tables") + "/"
        os.makedirs(self.tables, exist_ok=True)
        for z in (5, 8, 14, 15, 33):
            name = f"N{z:02d}.den"
            if not os.path.exists(self.tables + name):
                shutil.copy(os.path.join(root, "Tables", name), self.tables + name)
        self.env = dict(os.environ, TABLES3DDIR=self.tables, EDTDIR=self.tables)
        with open(os.path.join(work, "load"), "w") as load:
            load.write(f"localhost {workers}\n")

    def ions(self, n):
        return max(n // 10, 20) if self.quick else n

    def write(self, name, text):
        path = os.path.join(self.work, name)
        with open(path, "w") as f:
            f.write(text)
        return name

    def profile(self, name, text):
        """Runs the program on one case; the final depths (nm) of the implanted ions."""
        self.write(name, text)
        out = subprocess.run([os.path.join(self.build, "ruvak"), name], cwd=self.work,
                             env=self.env, capture_output=True, text=True, check=True).stdout
        depths, header = [], False
        for line in out.splitlines():
            if line.startswith(" ------"):
                header = True
                continue
            fields = line.split()
            if header and len(fields) >= 3:
                try:
                    int(fields[0])
                    depths.append((float(fields[1]), float(fields[2])))
                except ValueError:
                    pass
        return depths

    def implanted(self, name, text):
        """Depths of the ions that stay in the target (the backscattered end at depth 0 or
        above the surface), and the backscattered fraction."""
        ions = self.profile(name, text)
        inside = [(d, w) for d, w in ions if d > 0.0]
        total = sum(w for _, w in ions)
        return inside, 1.0 - sum(w for _, w in inside) / total

    def probe(self, name, text, window, depth_nm=0.0):
        """Electronic stopping measured from the transport (see stopping_probe.cpp)."""
        self.write(name, text)
        out = subprocess.run([os.path.join(self.build, "validation", "ruvak-stopping-probe"),
                              name, str(window), str(depth_nm)], cwd=self.work, env=self.env,
                             capture_output=True, text=True, check=True).stdout.split()
        keys = ("e0", "mean_energy", "local", "nonlocal", "total", "error", "path", "ions")
        return dict(zip(keys, map(float, out)))


def figures(ions, bin_nm):
    """Mean, straggle, peak and the deepest depths at 1e-2 and 1e-3 of the peak (nm) of
    weighted depths (rare-event copies carry fractions of an ion)."""
    w = sum(weight for _, weight in ions)
    mean = sum(d * weight for d, weight in ions) / w
    straggle = math.sqrt(sum(weight * (d - mean) ** 2 for d, weight in ions) / w)
    counts = histogram(ions, bin_nm)
    top = max(counts.values())
    peak = (max(counts, key=lambda b: (counts[b], -b)) + 0.5) * bin_nm
    tail = {f: (max(b for b, c in counts.items() if c >= f * top) + 1) * bin_nm
            for f in (1e-2, 1e-3)}
    return {"mean": mean, "straggle": straggle, "peak": peak, "d1e-2": tail[1e-2],
            "d1e-3": tail[1e-3]}


def histogram(ions, bin_nm):
    counts = {}
    for d, weight in ions:
        b = int(max(d, 0.0) // bin_nm)
        counts[b] = counts.get(b, 0.0) + weight
    return counts


def with_errors(ions, bin_nm, resamples=40):
    """Figures with bootstrap errors over the ion lines."""
    value = figures(ions, bin_nm)
    rng = random.Random(12345)
    samples = [figures([rng.choice(ions) for _ in ions], bin_nm) for _ in range(resamples)]
    error = {}
    for key in value:
        m = sum(s[key] for s in samples) / resamples
        error[key] = math.sqrt(sum((s[key] - m) ** 2 for s in samples) / (resamples - 1))
    return value, error


def histogram_file(path, ions, bin_nm):
    counts = histogram(ions, bin_nm)
    w = sum(weight for _, weight in ions)
    with open(path, "w") as f:
        for b in range(0, max(counts) + 2):
            f.write(f"{(b + 0.5) * bin_nm} {counts.get(b, 0.0) / (w * bin_nm)}\n")


def plot(png, title, series, logscale):
    """PNG of depth distributions; series: (data file, legend)."""
    lines = ["set terminal pngcairo size 640,400 font 'sans,9'", f"set output '{png}'",
             f"set title '{title}'", "set xlabel 'depth (nm)'",
             "set ylabel 'fraction of ions per nm'", "set key top right"]
    if logscale:
        lines.append("set logscale y")
        lines.append("set format y '10^{%L}'")
    plots = ", ".join(f"'{data}' using 1:2 with steps title '{legend}'"
                      for data, legend in series)
    lines.append("plot " + plots)
    subprocess.run(["gnuplot"], input="\n".join(lines) + "\n", text=True, check=True)


def fmt(value, error, digits=1):
    return f"{value:.{digits}f} ± {error:.{digits}f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--sections", default="ranges,crystal,stopping,channel,sims,dose",
                        help="comma-separated subset of ranges, crystal, stopping, channel, "
                        "sims, dose")
    parser.add_argument("--sims", action="store_true",
                        help="only the measured SIMS profiles; the table and plots go to "
                        "the work directory, docs/ stays as it is")
    parser.add_argument("--ions", type=int, default=4000,
                        help="ions of each measured-profile run (default 4000)")
    parser.add_argument("--dose", action="store_true",
                        help="only the dose trends of boron; into the work directory like "
                        "--sims (both flags: both sections)")
    parser.add_argument("--dose-ions", type=int, default=10000,
                        help="ions of each dose-trend run (default 10000)")
    parser.add_argument("--workers", type=int, default=2,
                        help="worker processes of each run (default 2; the random streams "
                        "are the workers', so another count gives other samples)")
    parser.add_argument("--output", help="markdown file (default docs/validation.md)")
    args = parser.parse_args()
    alone = [name for name, flag in (("sims", args.sims), ("dose", args.dose)) if flag]
    sections = alone or args.sections.split(",")
    work = os.path.join(args.build, "validation-work")
    os.makedirs(work, exist_ok=True)
    run = Runner(args.root, args.build, work, args.quick, args.workers)
    docs = os.path.join(args.root, "docs")
    images = os.path.join(docs, "validation")
    output = args.output or os.path.join(docs, "validation.md")
    if alone:
        images = os.path.join(work, "-".join(alone))
        output = args.output or os.path.join(images, f"validation-{'-'.join(alone)}.md")
    os.makedirs(images, exist_ok=True)
    md = ["# Validation", "",
          "Produced by `validation/run.sh` (Release build, seeds fixed in the inputs, "
          f"{args.workers} worker processes; "
          "errors are one standard error: of the mean from the straggle, of the other "
          "depths from 40 bootstrap resamples, of the stopping from the spread between "
          "ions). Ranges are those of the ions that stay in the target. Reference figures are public ones measured with other codes; RUVAK's "
          "electronic stopping is its default (`Stopping[ Our ]`, RS0 1.85) unless said.",
          ""]

    if "ranges" in sections:
        md += ranges(run, work, images)
    if "crystal" in sections:
        md += crystal(run, work, images)
    if "stopping" in sections:
        md += stopping(run)
    if "channel" in sections:
        md += channel(run)
    if "sims" in sections:
        md += measured(run, work, images, args.ions)
    if "dose" in sections:
        md += dose_trends(run, work, args.dose_ions)
    text = keep_hand_written("\n".join(md) + "\n", output)
    with open(output, "w") as f:
        f.write(text)
    print("wrote", output)


HAND_WRITTEN = "Written by hand"


def keep_hand_written(text, output):
    """Carries over the sections of the present file that say they are written by hand
    (their first paragraph begins "Written by hand"), each after the generated section it
    followed, or at the end when that one is no longer generated."""
    if not os.path.exists(output):
        return text
    with open(output) as f:
        old = f.read().split("\n## ")
    sections = text.split("\n## ")
    for k in range(1, len(old)):
        body = old[k].split("\n", 1)[1].lstrip() if "\n" in old[k] else ""
        if not body.startswith(HAND_WRITTEN):
            continue
        before = old[k - 1].split("\n", 1)[0]
        at = next((i + 1 for i, sec in enumerate(sections)
                   if sec.split("\n", 1)[0] == before), len(sections))
        section = old[k].rstrip("\n") + "\n"
        if at == len(sections):
            sections[-1] = sections[-1].rstrip("\n") + "\n"
        sections.insert(at, section)
    return "\n## ".join(sections)


def ranges(run, work, images):
    md = []
    print("ranges in amorphous silicon", flush=True)
    amorphous_cases = [
        ("B 10 keV, electronic stopping off", "B", 10, "ElectronicStopping Off\n", 600,
         "62.6–63.4 (three BCA codes)", (62.6, 63.4)),
        ("B 10 keV", "B", 10, "", 600,
         "39.4–45.0 (SRIM-type stopping); 46.1 (Lindhard-Scharff)", (39.4, 46.1)),
        ("B 50 keV", "B", 50, "", 600, "176.8–183.5 (SRIM-type stopping)", (176.8, 183.5)),
        ("P 50 keV", "P", 50, "", 500, "", None),
        ("As 50 keV", "As", 50, "", 500, "", None),
    ]
    md += ["## Projected range in amorphous silicon", "",
           "Kind 2 is the silicon lattice turned after every close approach, kind 3 the "
           "random medium of silicon's composition and density (README, Layer kinds).", "",
           "| case | kind | ions | backscattered | Rp (nm) | straggle (nm) | reference Rp (nm) | "
           "within 2σ |", "|---|---|---|---|---|---|---|---|"]
    series = {"amorphous": [], "random": []}
    for k, (label, ion, e, extra, n, ref, span) in enumerate(amorphous_cases):
        for kind, number in (("amorphous", 2), ("random", 3)):
            name = f"a{k}.in" if kind == "amorphous" else f"r{k}.in"
            depths, back = run.implanted(name, make_input(ion, e, kind, 7.0, run.ions(n),
                                                          101 + k, extra))
            value, error = with_errors(depths, 2.0)
            verdict = ""
            if span:
                low, high = span
                verdict = "yes" if low - 2 * error["mean"] <= value["mean"] <= high + 2 * error[
                    "mean"] else "no"
            md.append(f"| {label} | {number} | {len(depths)} | {100 * back:.1f} % | "
                      f"{fmt(value['mean'], error['mean'])} | "
                      f"{fmt(value['straggle'], error['straggle'])} | {ref} | {verdict} |")
            print(md[-1], flush=True)
            data = os.path.join(work, name.replace(".in", ".hist"))
            histogram_file(data, depths, 4.0 if e < 50 else 8.0)
            series[kind].append((data, f"{label}, kind {number}"))
    both = [s for pair in zip(series["amorphous"], series["random"]) for s in pair]
    plot(os.path.join(images, "amorphous_b10.png"), "B 10 keV into amorphous Si",
         both[:4], False)
    plot(os.path.join(images, "amorphous_50kev.png"), "50 keV into amorphous Si",
         both[4:], False)
    md += ["", "![B 10 keV](validation/amorphous_b10.png)",
           "![50 keV](validation/amorphous_50kev.png)", ""]

    return md


def crystal(run, work, images):
    md = []
    print("crystalline silicon", flush=True)
    crystal_cases = [
        ("B 10 keV, 0°", "B", 10, 0.0, 1000, 5.0),
        ("B 10 keV, 7°", "B", 10, 7.0, 1000, 5.0),
        ("P 50 keV, 7°", "P", 50, 7.0, 500, 10.0),
        ("As 50 keV, 7°", "As", 50, 7.0, 500, 5.0),
    ]
    md += ["## (100) silicon", "",
           "No external reference: the figures record the profiles so that a change of the "
           "physics shows. The tail is sampled with rare-event splitting (`RareEvent 3`); "
           "the depths at 1e-2 and 1e-3 of the peak are those of the deepest histogram bin "
           "(5 or 10 nm) still at that fraction of the peak bin.", "",
           "| case | ions | mean (nm) | straggle (nm) | peak (nm) | 1e-2 of peak (nm) | "
           "1e-3 of peak (nm) |", "|---|---|---|---|---|---|---|"]
    crystal_series = []
    for k, (label, ion, e, tilt, n, bin_nm) in enumerate(crystal_cases):
        name = f"c{k}.in"
        depths, _ = run.implanted(name, make_input(ion, e, "crystal", tilt, run.ions(n), 201 + k,
                                                   RARE_EVENTS))
        value, error = with_errors(depths, bin_nm)
        md.append(f"| {label} | {run.ions(n)} | {fmt(value['mean'], error['mean'])} | "
                  f"{fmt(value['straggle'], error['straggle'])} | "
                  f"{fmt(value['peak'], error['peak'])} | "
                  f"{fmt(value['d1e-2'], error['d1e-2'])} | "
                  f"{fmt(value['d1e-3'], error['d1e-3'])} |")
        print(md[-1], flush=True)
        data = os.path.join(work, f"c{k}.hist")
        histogram_file(data, depths, bin_nm)
        crystal_series.append((data, label))
    plot(os.path.join(images, "crystal_b10.png"), "B 10 keV into (100) Si",
         crystal_series[:2], True)
    plot(os.path.join(images, "crystal_50kev.png"), "50 keV into (100) Si, 7 degrees",
         crystal_series[2:], True)
    md += ["", "![B 10 keV crystal](validation/crystal_b10.png)",
           "![50 keV crystal](validation/crystal_50kev.png)", ""]

    return md


def stopping(run):
    print("electronic stopping", flush=True)
    md = ["## Electronic stopping in amorphous silicon", "",
           "Measured from the transport by `ruvak-stopping-probe`: the electronic loss the "
           "collision steps hand out (local and non-local) over the path of each ion while "
           "its energy is above 95 % of the starting energy, scaled to the starting energy "
           "by sqrt(E0/E) from the mean energy of the measured steps. Where SRIM-2013 gives "
           "a figure, the last column is the RS0 that brings RUVAK to it (secant through "
           "runs at RS0 1.85 and 1.5; RS0 enters the non-local part only).", "",
           "| ion | E (keV) | local (eV/nm) | non-local (eV/nm) | total (eV/nm) | "
           "SRIM-2013 (eV/nm) | RUVAK / SRIM | RS0 for SRIM |",
           "|---|---|---|---|---|---|---|---|"]
    for ion in ("B", "P", "As"):
        for e in (5, 10, 20, 50):
            text = make_input(ion, e, "amorphous", 7.0, run.ions(150), 301)
            m = run.probe(f"s_{ion}{e}.in", text, 0.95)
            scale = math.sqrt(m["e0"] / m["mean_energy"])
            total, err = m["total"] * scale, m["error"] * scale
            ref = SRIM.get((ion, e))
            ratio = rs0 = ""
            if ref:
                ratio = f"{total / ref:.3f}"
                other = run.probe(f"s_{ion}{e}_rs.in", text.replace("RS0 1.85", "RS0 1.5"),
                                  0.95)
                total15 = other["total"] * math.sqrt(other["e0"] / other["mean_energy"])
                if abs(total15 - total) > 1e-9:
                    rs0 = f"{1.85 + (ref - total) * (1.5 - 1.85) / (total15 - total):.2f}"
            md.append(f"| {ion} | {e} | {m['local'] * scale:.1f} | {m['nonlocal'] * scale:.1f} |"
                      f" {fmt(total, err)} | {ref if ref else ''} | {ratio} | {rs0} |")
            print(md[-1], flush=True)

    return md


def channel(run):
    print("channel to random", flush=True)
    md = ["", "## Electronic stopping of channelled ions", "",
          "The same measurement along the <100> and <110> axes (beam along the normal of a "
          "(100) or (110) wafer, no divergence) over the steps deeper than 10 nm while the "
          "ion keeps 90 % of its energy, against amorphous silicon over the same window: "
          "the channel-to-random ratio of each part and of the total. Ions enter at random "
          "points of the surface cell, so the channel figure averages over the ions that "
          "stay channelled and those that leave the channel.", "",
          "| ion | E (keV) | axis | local ratio | non-local ratio | total ratio | "
          "channel total (eV/nm) | random total (eV/nm) |",
          "|---|---|---|---|---|---|---|---|"]
    for ion, e in (("B", 20), ("P", 25), ("P", 50), ("As", 50)):
        rand = run.probe(f"rn_{ion}{e}.in", make_input(ion, e, "amorphous", 0.0,
                                                       run.ions(150), 402), 0.9, 10.0)
        for wafer in ("100", "110"):
            channel = run.probe(f"ch_{ion}{e}_{wafer}.in",
                                make_input(ion, e, "crystal", 0.0, run.ions(150), 401,
                                           wafer=wafer), 0.9, 10.0)
            r = [channel[k] / rand[k] if rand[k] else float("nan")
                 for k in ("local", "nonlocal", "total")]
            md.append(f"| {ion} | {e} | <{wafer}> | {r[0]:.2f} | {r[1]:.2f} | {r[2]:.2f} | "
                      f"{fmt(channel['total'], channel['error'])} | "
                      f"{fmt(rand['total'], rand['error'])} |")
            print(md[-1], flush=True)

    return md


# Measured SIMS profiles (validation/data/README.md says where they come from):
# phosphorus 25 keV, 1e13 cm^-2, along the normal of (100) and (110) wafers under a 1 nm
# native oxide, beam divergence 0.3 deg, room temperature.
SIMS_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
SIMS_CASES = [("(100)", "100", "P25keV_si100_0deg_1e13.txt", 501),
              ("(110)", "110", "P25keV_si110_0deg_1e13.txt", 502)]
SIMS_BIN_NM = 2.0


def measured(run, work, images, ions):
    print("measured SIMS profiles", flush=True)
    md = ["", "## Phosphorus 25 keV along the wafer normal against SIMS", "",
          "P 25 keV, 1e13 cm^-2, beam along the normal of (100) and (110) silicon under the "
          "samples' 1 nm native oxide (amorphous SiO2: beta-cristobalite, 2.2 g/cm^3, drawn "
          "to random orientations), divergence 0.3°, 300 K, "
          f"{run.ions(ions)} ions with rare-event splitting of the tail (`RareEvent 3`). "
          "Both profiles are normalised to 1e13 cm^-2 (the SIMS files integrate to 1.5e13 "
          f"and 1.2e13) and smoothed over ±{profiles.SMOOTHING_NM:g} nm before the depths "
          "at a concentration are read; RUVAK's is binned in "
          f"{SIMS_BIN_NM:g} nm. Shape: the mean |log10(RUVAK / SIMS)| of the smoothed "
          f"profiles at the SIMS depths from {profiles.SHAPE_FROM_NM:g} nm to where the "
          "smoothed SIMS profile falls below 1e16 cm^-3 (below that the SIMS is counting "
          "noise). Measured data: SIMS from the public test suite of the IMSIL simulator.",
          "",
          "| wafer | x(1e17) RUVAK (nm) | x(1e17) SIMS (nm) | ratio | x(3e16) RUVAK (nm) | "
          "x(3e16) SIMS (nm) | ratio | shape |", "|---|---|---|---|---|---|---|---|"]
    pictures = []
    for label, wafer, sims_file, seed in SIMS_CASES:
        text = make_input("P", 25, "crystal", 0.0, run.ions(ions), seed, RARE_EVENTS,
                          wafer=wafer, oxide=10.0, divergence=0.3)
        ions_in, _ = run.implanted(f"sims_{wafer}.in", text)
        rd, rc = profiles.from_ions(ions_in, SIMS_BIN_NM)
        sd, sc = profiles.read_sims(os.path.join(SIMS_DIR, sims_file))
        sc = profiles.normalise(sd, sc)
        ours, theirs = profiles.levels(rd, rc), profiles.levels(sd, sc)
        errors = bootstrap_errors(ions_in, sims_levels)
        row = [f"{label} P 25 keV, 0°"]
        for k in range(2):
            row += [fmt(ours[k], errors[k]), f"{theirs[k]:.1f}", f"{ours[k] / theirs[k]:.2f}"]
        row.append(f"{profiles.shape(sd, sc, rd, rc):.3f}")
        md.append("| " + " | ".join(row) + " |")
        print(md[-1], flush=True)
        ruvak_data, sims_data = (os.path.join(work, f"sims_{wafer}.{k}") for k in
                                 ("ruvak", "sims"))
        write_columns(ruvak_data, rd, rc)
        write_columns(sims_data, sd, sc)
        png = f"sims_p25_{wafer}.png"
        plot_concentration(os.path.join(images, png), f"P 25 keV along the normal of {label} "
                           "Si, 1 nm oxide", ruvak_data, sims_data)
        pictures.append(f"![P 25 keV {label}](validation/{png})")
    return md + [""] + pictures + [""]


def sims_levels(ions):
    return profiles.levels(*profiles.from_ions(ions, SIMS_BIN_NM))


def bootstrap_errors(ions, figures, resamples=20, seed=54321):
    """Standard errors of the figures (a tuple) of weighted ion depths, from bootstrap
    resamples of the ion lines."""
    rng = random.Random(seed)
    samples = [figures([rng.choice(ions) for _ in ions]) for _ in range(resamples)]
    errors = []
    for k in range(len(samples[0])):
        values = [s[k] for s in samples]
        m = sum(values) / resamples
        errors.append(math.sqrt(sum((v - m) ** 2 for v in values) / (resamples - 1)))
    return errors


def write_columns(path, depth, conc):
    with open(path, "w") as f:
        for d, c in zip(depth, conc):
            f.write(f"{d} {c}\n")


def plot_concentration(png, title, ruvak_data, sims_data):
    lines = ["set terminal pngcairo size 640,400 font 'sans,9'", f"set output '{png}'",
             f"set title '{title}'", "set xlabel 'depth (nm)'",
             "set ylabel 'concentration at 1e13 cm^{-2} (cm^{-3})'", "set key top right",
             "set logscale y", "set format y '10^{%L}'", "set yrange [1e15:1e19]",
             f"plot '{ruvak_data}' using 1:($2 > 0 ? $2 : 1/0) with steps title 'RUVAK', "
             f"'{sims_data}' using 1:2 with linespoints pt 7 ps 0.4 title 'SIMS'"]
    subprocess.run(["gnuplot"], input="\n".join(lines) + "\n", text=True, check=True)


# Dose trends of boron 20 keV measured on the same kind of samples as the SIMS profiles (1 nm
# native oxide, divergence 0.3 deg, room temperature), published only as ratios to the same
# figure at about 1e13 cm^-2: the mean depth and the depth where the smoothed profile falls to
# 1e-2 of its peak (validation/data/README.md). They judge the damage model: the surviving
# defects, their build-up towards the amorphisation density and how they dechannel the ions.
DOSE_TRENDS = [
    ("(100), 0°", "100", 0.0, 0.0, 601, {1e14: (1.00, 0.99), 1e15: (0.85, 0.94)}),
    ("(100), 7°, 15° rotation", "100", 7.0, 15.0, 602,
     {1e14: (1.00, 1.02), 1e15: (1.02, 1.00), 1e16: (1.05, 0.91)}),
    ("(110), 0°", "110", 0.0, 0.0, 603, {1e14: (0.96, 0.98), 1e15: (0.78, 0.96), 1e16: (0.48, 0.86)}),
]
DOSE_REFERENCE = 1e13
# The damage constants are those of the dose-series examples, so that the table judges what
# a user starts from.
DAMAGE_EXAMPLE = "examples/boron_20keV_si100_0deg_dose_1e15.in"
DAMAGE_KEYWORDS = ("CteB", "CteC", "CteD", "DoseRate", "AmorphizationDensity",
                   "RecombinationFactor", "KinchinPeaseConstant", "DisplacementEnergy")


def damage_constants(root):
    lines = []
    with open(os.path.join(root, DAMAGE_EXAMPLE)) as f:
        for line in f:
            words = line.split()
            if words and words[0] in DAMAGE_KEYWORDS:
                lines.append(" ".join(words[:2]))
    return lines


def dose_figures(ions):
    """Mean depth and x(1e-2 of the smoothed peak), nm."""
    w = sum(weight for _, weight in ions)
    mean = sum(d * weight for d, weight in ions) / w
    depth, conc = profiles.from_ions(ions, SIMS_BIN_NM)
    smoothed = profiles.smooth(depth, conc)
    return mean, profiles.depth_at(depth, smoothed, 1e-2 * max(smoothed))


def peak_damage(work, name):
    """Largest share of the amorphisation density the damage profile reached."""
    top = 0.0
    with open(os.path.join(work, "D" + name, "Amorph1D.dat")) as f:
        for line in f:
            if not line.startswith("#"):
                top = max(top, float(line.split()[2]))
    return top


def ratio(value, error, base, base_error):
    r = value / base
    return r, r * math.hypot(error / value, base_error / base)


def dose_trends(run, work, ions):
    print("dose trends", flush=True)
    constants = damage_constants(run.root)
    md = ["", "## Dose trends of boron 20 keV against measurement", "",
          "B 20 keV under the 1 nm native oxide, divergence 0.3°, 300 K, "
          f"{run.ions(ions)} ions a run with `RareEvent 3`, each dose a run of its own in "
          "which the later ions see the damage of the earlier ones; the damage constants of "
          f"`{DAMAGE_EXAMPLE}` (" + ", ".join(f"`{c}`" for c in constants) + "). "
          "Figures are ratios to the run at 1e13 cm^-2 of the same orientation: the mean "
          "depth and x(1e-2), the depth where the profile smoothed over ±7 nm falls to 1e-2 "
          "of its peak; errors from 20 bootstrap resamples of each run's ions (they leave out "
          "the spread between repeated runs, which take the ions in another order: about "
          "1 % on the mean and 1-3 % on x(1e-2)). Measured: ratios of "
          "SIMS profiles of the public test suite of the IMSIL simulator. Peak damage: the "
          "largest defect density of the run's damage profile, in % of the amorphisation "
          "density.", "",
          "| wafer, beam | dose (cm^-2) | mean ratio | measured | x(1e-2) ratio | measured | "
          "peak damage |", "|---|---|---|---|---|---|---|"]
    for label, wafer, tilt, rotation, seed, measured in DOSE_TRENDS:
        base = None
        for dose in [DOSE_REFERENCE] + sorted(measured):
            text = make_input("B", 20, "crystal", tilt, run.ions(ions), seed,
                              RARE_EVENTS + "\n".join(constants) + "\n", wafer=wafer,
                              oxide=10.0, divergence=0.3, rotation=rotation)
            text = text.replace("Dose 1.0e13", f"Dose {dose:g}")
            name = f"dose_{wafer}_{tilt:g}_{dose:.0e}.in"
            ions_in, _ = run.implanted(name, text)
            value, error = dose_figures(ions_in), bootstrap_errors(ions_in, dose_figures)
            damage = f"{peak_damage(work, name):.1f} %"
            if base is None:
                base = value, error
                md.append(f"| {label} | {dose:.0e} | mean {fmt(value[0], error[0])} nm | | "
                          f"x(1e-2) {fmt(value[1], error[1])} nm | | {damage} |")
            else:
                r = [ratio(value[k], error[k], base[0][k], base[1][k]) for k in range(2)]
                md.append(f"| {label} | {dose:.0e} | {fmt(*r[0], 2)} | {measured[dose][0]:.2f} | "
                          f"{fmt(*r[1], 2)} | {measured[dose][1]:.2f} | {damage} |")
            print(md[-1], flush=True)
    return md + [""]


if __name__ == "__main__":
    sys.exit(main())
