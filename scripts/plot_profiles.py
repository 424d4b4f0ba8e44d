#!/usr/bin/python3
"""Overlay depth profiles of several RUVAK runs, optionally with a measured profile.

Each run profile is a CSV file written beside the result files
(profile_NN_AA.csv or profile_joined_GG_AA.csv) with the header row
depth_nm,concentration_cm-3,lower_cm-3,upper_cm-3; the band between the lower and
upper bounds (one statistical error) is drawn around each curve. A measured profile
(SIMS, for example) is a text file of two columns, depth in nm and concentration in
cm^-3, separated by blanks or commas; lines starting with '#' and a header row are
skipped.

Example:
  scripts/plot_profiles.py Dboron/profile_01_01.csv Dboron_0deg/profile_01_01.csv \
      --measured sims_boron.txt --output comparison.png

Needs matplotlib (Debian: python3-matplotlib, for the system /usr/bin/python3); draws
without a display.
"""

import argparse
import csv
import os
import sys

import matplotlib

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt  # noqa: E402

COLUMNS = ["depth_nm", "concentration_cm-3", "lower_cm-3", "upper_cm-3"]


def read_profile(path):
    """Columns of a RUVAK CSV profile as four lists of floats."""
    with open(path, newline="") as f:
        rows = csv.reader(f)
        header = next(rows, None)
        if header != COLUMNS:
            sys.exit(f"{path}: not a RUVAK profile (header {header}, expected {COLUMNS})")
        columns = [[], [], [], []]
        for row in rows:
            if not row:
                continue
            for column, value in zip(columns, row):
                column.append(float(value))
    return columns


def read_measured(path):
    """Depth (nm) and concentration (cm^-3) of a two-column text file."""
    depths, values = [], []
    with open(path) as f:
        for line in f:
            fields = line.replace(",", " ").split()
            if not fields or fields[0].startswith("#"):
                continue
            try:
                depth, value = float(fields[0]), float(fields[1])
            except (ValueError, IndexError):
                continue  # a header row or a malformed line
            depths.append(depth)
            values.append(value)
    if not depths:
        sys.exit(f"{path}: no two-column numeric lines")
    return depths, values


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("profiles", nargs="+", help="CSV profiles written by ruvak")
    parser.add_argument("--measured", help="measured profile: depth (nm) and concentration (cm^-3)")
    parser.add_argument("--label", action="append", default=[],
                        help="legend label of a profile, in order (default: the file path)")
    parser.add_argument("--output", "-o", default="profiles.png",
                        help="image file; its extension chooses the format (png, svg, pdf)")
    parser.add_argument("--linear", action="store_true", help="linear concentration axis")
    parser.add_argument("--xmax", type=float, help="deepest depth shown, nm")
    parser.add_argument("--floor", type=float, default=1e-6,
                        help="lowest concentration shown, relative to the highest peak (log axis)")
    args = parser.parse_args(argv)

    profiles = [read_profile(path) for path in args.profiles]
    peak = max([0.0] + [max(upper, default=0.0) for _, _, _, upper in profiles])
    bottom = peak * args.floor

    figure, axes = plt.subplots(figsize=(8, 6), dpi=100)
    for i, (path, (depth, value, lower, upper)) in enumerate(zip(args.profiles, profiles)):
        label = args.label[i] if i < len(args.label) else path
        if not args.linear:
            # Empty bins break the curve rather than dive off a log axis; bounds at 0 reach
            # down to the axis.
            value = [v if v > 0 else float("nan") for v in value]
            lower = [max(v, bottom) for v in lower]
        line, = axes.plot(depth, value, lw=1.8, label=label)
        axes.fill_between(depth, lower, upper, color=line.get_color(), alpha=0.25, lw=0)
    if args.measured:
        depths, values = read_measured(args.measured)
        axes.plot(depths, values, "k.", ms=4, label=f"measured ({os.path.basename(args.measured)})")
        peak = max([peak] + values)

    axes.set_xlabel("Depth (nm)")
    axes.set_ylabel("Concentration (cm$^{-3}$)")
    if not args.linear:
        axes.set_yscale("log")
        if peak > 0:
            axes.set_ylim(bottom=bottom, top=peak * 2)
    axes.set_xlim(left=0, right=args.xmax)
    axes.grid(True, which="major", alpha=0.4)
    axes.legend(fontsize="small")
    figure.tight_layout()
    figure.savefig(args.output)
    print(f"wrote {args.output}")


if __name__ == "__main__":
    main()
