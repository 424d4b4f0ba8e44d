#!/usr/bin/env python3
"""The mask-edge case of docs/validation.md ("Implants at a mask edge", a section written by
hand from this script's output): boron at 10 keV into amorphous silicon (a random medium)
next to the edge of a 100 nm oxide mask, at 0 and 7 degrees, beside the bare wafer.

  python3 validation/mask_edge.py --build build --work /tmp/mask --ions 20000 --workers 8

Prints the section's table and draws docs/validation/mask_edge_b10.png: the lateral cut at
the open area's peak depth against the edge profile the bare wafer predicts, a uniform beam
spread by the lateral distribution of the ions at that depth, c0 erfc(-y / (s sqrt 2)) / 2."""
import argparse
import json
import math
import os
import shutil
import subprocess

ELEMENTS = "Atom B 5 11.009 1480.0\nAtom Si 14 28.086 645.0\nAtom O 8 15.999 400.0\n"
OXIDE = ("Amorphous 3\nLatticeParameter 7.16 7.16 7.16\n"
         "XTal 2 6 0.000 0.000 0.000 15.0\nXTal 2 6 0.250 0.250 0.250 15.0\n"
         "XTal 3 6 0.125 0.125 0.125 20.0\nXTal 3 6 0.125 0.875 0.875 20.0\n"
         "XTal 3 6 0.875 0.125 0.875 20.0\nXTal 3 6 0.875 0.875 0.125 20.0\n"
         "XMin -1000.0\nXMax 0.0\nNextLayer\n")
SILICON = ("Amorphous 3\nLatticeParameter 5.431 5.431 5.431\n"
           "XTal 2 6 0.00 0.00 0.00 15.0\nXTal 2 6 0.25 0.25 0.25 15.0\n"
           "XMin 0.0\nXMax 1.0e9\n")
MASK = "Plot png\nMaskLayer 1\nLateralRange 1500.0\nDepthBin2D 50.0\nLateralBin2D 40.0\nRS0 1.85 1.85 0.0\n"
THICKNESS_NM = 100.0


def beam(ions, tilt):
    return (f"Projectiles 1 0.0\nENERGY 10000.0\nTha {tilt}\nPhi 90.0\nTemperature 300.0\n"
            f"Dose 1e14\nRandomize 1\nNumberOfImplants {ions}\nASCII On\nHSTFile[ B ]\n")


def run(args, name, text):
    with open(os.path.join(args.work, name), "w") as f:
        f.write(text)
    subprocess.run([os.path.abspath(os.path.join(args.build, "ruvak")), name], cwd=args.work,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    out = os.path.join(args.work, "D" + name)
    ions = []
    with open(os.path.join(out, "Ion.01.coordinates.dat")) as f:
        for line in f:
            if not line.startswith("#"):
                x, y, _, w, _ = map(float, line.split())
                ions.append((x * 0.1, y * 0.1, w))  # nm
    with open(os.path.join(out, "summary.json")) as f:
        summary = json.load(f)["simulations"][0]["elements"][0]
    return out, ions, summary


def mean_sd(values):
    n = len(values)
    m = sum(values) / n
    sd = math.sqrt(sum((v - m) ** 2 for v in values) / (n - 1))
    return m, sd, sd / math.sqrt(n)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--ions", type=int, default=20000)
    parser.add_argument("--workers", type=int, default=8)
    parser.add_argument("--png", default="docs/validation/mask_edge_b10.png")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    with open(os.path.join(args.work, "load"), "w") as f:
        f.write(f"localhost {args.workers}\n")
    # The bare wafer, whose ions enter in one cell (WinA x WinB): their lateral spread.
    _, bare, bare_summary = run(args, "bare.in", ELEMENTS + SILICON + "RS0 1.85 0.0\n" +
                                beam(args.ions // 2, 0.0))
    _, bare7, _ = run(args, "bare7.in", ELEMENTS + SILICON + "RS0 1.85 0.0\n" +
                      beam(args.ions // 2, 7.0))
    out0, edge0, summary0 = run(args, "edge0.in", ELEMENTS + OXIDE + SILICON + MASK +
                                beam(args.ions, 0.0))
    _, edge7, summary7 = run(args, "edge7.in", ELEMENTS + OXIDE + SILICON + MASK +
                             beam(args.ions, 7.0))
    mask = summary0["mask_edge"]
    peak = mask["lateral_profile_depth_nm"]
    # The bare wafer's lateral spread of the ions at rest within the peak's depth bin.
    band = [y for x, y, _ in bare if abs(x - peak) <= 2.5]
    _, s_band, _ = mean_sd(band)
    _, s_all, _ = mean_sd([y for x, y, _ in bare if x > 0.0])
    predicted = s_band * 2.3263  # erfc(-y/(s sqrt 2))/2 = 1e-2
    # Shadow: the wafer's ions move by t tan(7) plus the drift of the tilted path in the
    # wafer itself, which the bare wafer at 7 degrees gives.
    m0, _, e0 = mean_sd([y for x, y, _ in edge0 if x > 0.0])
    m7, _, e7 = mean_sd([y for x, y, _ in edge7 if x > 0.0])
    d7, _, ed = mean_sd([y for x, y, _ in bare7 if x > 0.0])
    shift, shift_error = m7 - m0 - d7, math.sqrt(e0 ** 2 + e7 ** 2 + ed ** 2)
    print("| figure | RUVAK | expected |\n|---|---|---|")
    print(f"| lateral straggle, bare wafer (nm) | {s_all:.1f} | |")
    print(f"| lateral spread at the peak depth {peak:.1f} nm, bare wafer (nm) | {s_band:.1f} | |")
    print(f"| spread under the edge at 1e-2 (nm) | {mask['lateral_spread_under_edge_nm']:.1f} "
          f"| {predicted:.1f} (2.326 x the spread at that depth; bins of 4 nm) |")
    print(f"| shadow at 7 degrees (nm) | {shift:.1f} ± {shift_error:.1f} "
          f"| {THICKNESS_NM * math.tan(math.radians(7.0)):.1f} (100 nm x tan 7) |")
    rb, _, rbe = mean_sd([x for x, _, _ in bare if x > 0.0])
    ro, _, roe = mean_sd([x for x, y, _ in edge0 if x > 0.0 and 50.0 < y < 100.0])
    print(f"| mean depth 50-100 nm into the opening (nm) | {ro:.1f} ± {roe:.1f} "
          f"| {rb:.1f} ± {rbe:.1f} (the bare wafer) |")
    cut = os.path.join(out0, mask["lateral_profile_file"])
    with open(cut) as f:
        rows = [tuple(map(float, line.split(","))) for line in list(f)[1:]]
    open_rows = [c for y, c in rows if 50.0 <= y <= 100.0]
    c0 = sum(open_rows) / len(open_rows)
    model = os.path.join(args.work, "erfc.dat")
    with open(model, "w") as f:
        for k in range(301):
            y = -150.0 + k
            f.write(f"{y},{c0 * 0.5 * math.erfc(-y / (s_band * math.sqrt(2.0)))}\n")
    script = "\n".join([
        "set terminal pngcairo size 640,400 font 'sans,9'", f"set output '{args.png}'",
        f"set title 'B 10 keV, amorphous Si under a 100 nm oxide edge: lateral cut at {peak:.1f} nm'",
        "set xlabel 'lateral position (nm), mask over y < 0'", "set ylabel 'concentration (cm^{-3})'",
        "set logscale y", "set format y '10^{%L}'", "set key bottom right", "set datafile separator ','",
        f"plot '{cut}' skip 1 using 1:($2>0?$2:1/0) with steps title 'RUVAK 2-D', "
        f"'{model}' using 1:2 with lines title 'uniform beam spread "
        "by the bare wafer'"])
    subprocess.run(["gnuplot"], input=script + "\n", text=True, check=True)
    shutil.copy(os.path.join(out0, "profile2d_01_01.png"),
                os.path.join(os.path.dirname(args.png), "mask_edge_b10_map.png"))


if __name__ == "__main__":
    main()
