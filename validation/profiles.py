"""Depth profiles of the validation suite as concentrations: measured SIMS profiles read from
their files, RUVAK's from the depths and weights of its implanted ions, and the figures by
which the two are compared (depths at a concentration, the shape figure).

Both profiles are normalised to the same dose before they are compared: a SIMS file
integrates to its measured dose, which is not the nominal one, and only the shape matters.
Pure Python, so that the suite runs with any python3."""
import math

NM_PER_CM = 1.0e7
SMOOTHING_NM = 7.0  # half-width of the running mean: a few SIMS points, a few RUVAK bins
SHAPE_FROM_NM = 20.0  # SIMS profiles carry a surface transient over their first 10-20 nm
SHAPE_TO_LEVEL = 1.0e16  # below about 2e16 cm^-3 a SIMS profile is counting noise
FLOOR = 1.0e10  # cm^-3: where RUVAK has no ion at all, its logarithm is taken here


def read_sims(path):
    """Depths (nm) and concentrations (cm^-3) of a file of depth (um) and concentration."""
    depth, conc = [], []
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            a, b = line.split()[:2]
            depth.append(float(a) * 1000.0)
            conc.append(float(b))
    return depth, conc


def dose(depth, conc):
    """Integral of the profile (cm^-2), trapezoids over depths in nm."""
    area = sum(0.5 * (conc[i] + conc[i + 1]) * (depth[i + 1] - depth[i])
               for i in range(len(depth) - 1))
    return area / NM_PER_CM


def normalise(depth, conc, to=1.0e13):
    scale = to / dose(depth, conc)
    return [c * scale for c in conc]


def from_ions(ions, bin_nm, to=1.0e13):
    """Concentration (cm^-3) at the bin centres of weighted ion depths, at dose `to` for
    the ions given (those that stay in the target)."""
    total = sum(w for _, w in ions)
    bins = int(max(d for d, _ in ions) // bin_nm) + 2
    counts = [0.0] * bins
    for d, w in ions:
        counts[int(max(d, 0.0) // bin_nm)] += w
    per_bin = to * NM_PER_CM / (total * bin_nm)
    return [(b + 0.5) * bin_nm for b in range(bins)], [c * per_bin for c in counts]


def smooth(depth, conc, half=SMOOTHING_NM):
    """Running mean over the points within `half` nm of each point."""
    out, lo, hi, total = [], 0, 0, 0.0
    for x in depth:
        while hi < len(depth) and depth[hi] <= x + half:
            total += conc[hi]
            hi += 1
        while depth[lo] < x - half:
            total -= conc[lo]
            lo += 1
        out.append(total / (hi - lo))
    return out


def depth_at(depth, conc, level):
    """Deepest depth (nm) where the profile is at `level`, interpolated in the logarithm
    between the last point at or above it and the next one; NaN when never reached."""
    above = [i for i, c in enumerate(conc) if c >= level]
    if not above:
        return float("nan")
    i = above[-1]
    if i + 1 >= len(depth):
        return depth[i]
    c0, c1 = conc[i], max(conc[i + 1], 1.0e-30)
    t = (math.log(c0) - math.log(level)) / (math.log(c0) - math.log(c1)) if c0 != c1 else 0.0
    return depth[i] + t * (depth[i + 1] - depth[i])


def log_interp(depth, conc, x):
    """log10 of the profile at depth x, linear in the logarithm between points."""
    if x <= depth[0]:
        return math.log10(max(conc[0], FLOOR))
    for i in range(1, len(depth)):
        if x <= depth[i]:
            t = (x - depth[i - 1]) / (depth[i] - depth[i - 1])
            a, b = (math.log10(max(conc[j], FLOOR)) for j in (i - 1, i))
            return a + t * (b - a)
    return math.log10(FLOOR)


def shape(sims_depth, sims_conc, ruvak_depth, ruvak_conc):
    """Mean |log10(RUVAK / SIMS)| of the smoothed profiles at the SIMS depths from 20 nm to
    where the smoothed SIMS profile falls below 1e16 cm^-3."""
    s = smooth(sims_depth, sims_conc)
    r = smooth(ruvak_depth, ruvak_conc)
    end = depth_at(sims_depth, s, SHAPE_TO_LEVEL)
    terms = [abs(log_interp(ruvak_depth, r, x) - math.log10(max(c, FLOOR)))
             for x, c in zip(sims_depth, s) if SHAPE_FROM_NM <= x <= end]
    return sum(terms) / len(terms)


def levels(depth, conc, at=(1.0e17, 3.0e16)):
    """Depths (nm) of the smoothed profile at the given concentrations."""
    s = smooth(depth, conc)
    return [depth_at(depth, s, level) for level in at]
