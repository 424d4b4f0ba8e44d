#!/usr/bin/env python3
"""Boron into (100) silicon, 7 degrees off the normal, at 5 to 40 keV: the depth profiles
drawn on one plot (boron_energy_sweep.png) and the projected range of each energy printed.

    PYTHONPATH=build/python python3 examples/python/boron_energy_sweep.py [--ions N]
"""

import argparse
import os

import ruvak

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ions", type=int, default=1000, help="ions per energy")
    parser.add_argument("--plot", default="boron_energy_sweep.png", help="picture to write")
    arguments = parser.parse_args()

    with open(os.path.join(HERE, "..", "boron_10keV_si100_7deg.in")) as file:
        template = file.read()
    # The example draws its own plot; the program's pictures are not wanted here.
    template = template.replace("Plot        png", "Plot        off")

    profiles = {}
    for kev in (5, 10, 20, 40):
        text = template.replace("ENERGY      10000.0", f"ENERGY      {kev * 1000.0}")
        result = ruvak.run(text, ions=arguments.ions, seeds=(1802, 9373))
        boron = result.summary["simulations"][0]["elements"][0]
        print(f"{kev:3d} keV: Rp {boron['range']['Rp_nm']['value']:.1f} nm, "
              f"straggle {boron['range']['straggle_nm']['value']:.1f} nm")
        profiles[kev] = result.profiles["B"]

    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed: no plot")
        return
    figure, axes = plt.subplots()
    for kev, profile in profiles.items():
        shown = profile.concentration > 0
        axes.semilogy(profile.depth_nm[shown], profile.concentration[shown], label=f"{kev} keV")
        axes.fill_between(profile.depth_nm[shown], profile.lower[shown], profile.upper[shown],
                          alpha=0.2)
    axes.set_xlabel("depth (nm)")
    axes.set_ylabel("B concentration (atoms/cm$^3$)")
    axes.legend()
    figure.savefig(arguments.plot, dpi=120)
    print(f"plot: {arguments.plot}")


if __name__ == "__main__":
    main()
