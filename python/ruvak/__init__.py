"""RUVAK from Python: run an implant, check an input, follow one ion.

The runs are those of the ruvak program (the same reader, the same master and workers, the
same result files, bit for bit); the results come back as numpy arrays and dictionaries.
"""

import contextlib
import json
import os
import re
import shutil
import tempfile

import numpy

from . import _ruvak
from ._errors import Error, InputError
from ._paths import PROGRAM_CANDIDATES

__all__ = ["Error", "InputError", "Finding", "Path", "Profile", "Result", "check", "run", "follow_ion"]

_INPUT_NAME = "input.in"


class Finding:
    """A problem `check` found: its line (0 when not tied to one), keyword and message."""

    def __init__(self, line, keyword, message):
        self.line = line
        self.keyword = keyword
        self.message = message

    def __repr__(self):
        return f"Finding(line={self.line}, keyword={self.keyword!r}, message={self.message!r})"


class Profile:
    """One element's depth profile: bin centres (nm), concentration and its +-1 sigma band
    (atoms/cm^3)."""

    def __init__(self, table):
        self.depth_nm = table[:, 0]
        self.concentration = table[:, 1]
        self.lower = table[:, 2]
        self.upper = table[:, 3]


class Result:
    """What a run produced.

    profiles: symbol -> Profile of the run (the dose pieces joined when it has several);
    damage: the damage profile of the last simulation (columns depth_nm, defects_cm-3,
    amorphization_percent) or None; summary: the run summary (the fields of summary.json);
    simulations: per simulation, its profiles and damage; interrupted: the run was stopped
    (Ctrl-C) and holds what had been collected; output_dir: where the files were kept, or
    None."""

    def __init__(self, summary, profiles, damage, simulations, interrupted, output_dir):
        self.summary = summary
        self.profiles = profiles
        self.damage = damage
        self.simulations = simulations
        self.interrupted = interrupted
        self.output_dir = output_dir


def _program():
    """The ruvak program the workers run; its data (the radial densities) are the runs'."""
    candidates = [os.environ.get("RUVAK_PROGRAM")] + list(PROGRAM_CANDIDATES)
    candidates.append(shutil.which("ruvak"))
    for candidate in candidates:
        if candidate and os.access(candidate, os.X_OK):
            program = os.path.abspath(candidate)
            _ruvak.set_program(os.path.dirname(program))
            return program
    raise Error("no ruvak program found for the workers (set RUVAK_PROGRAM)", 127)


def _input_text(text_or_path):
    if isinstance(text_or_path, os.PathLike) or (
        "\n" not in text_or_path and os.path.isfile(text_or_path)
    ):
        with open(text_or_path, encoding="latin-1") as file:
            return file.read()
    return text_or_path


def _with_value(text, keyword, value):
    """`text` with every value of `keyword` replaced by `value` (appended when absent)."""
    pattern = re.compile(r"(^|\s)(" + keyword + r")(\s+)\S+")
    if pattern.search(text):
        return pattern.sub(lambda m: m.group(1) + m.group(2) + m.group(3) + str(value), text)
    return text.rstrip("\n") + f"\n{keyword} {value}\n"


def _prepared_input(text_or_path, ions=None, seeds=None):
    text = _input_text(text_or_path)
    if ions is not None:
        text = _with_value(text, "NumberOfImplants", int(ions))
    if seeds is not None:
        text = _with_value(text, "Seed1", int(seeds[0]))
        text = _with_value(text, "Seed2", int(seeds[1]))
    return text


def _table_folders():
    """The table folders as absolute paths, as the program would find them from here."""
    folders = {}
    for variable in ("TABLES3DDIR", "EDTDIR"):
        given = os.environ.get(variable)
        if given is None:
            folders[variable] = os.path.abspath("Tables") + "/"
        elif given.endswith("/") or os.path.isdir(given):
            folders[variable] = os.path.abspath(given) + "/"
        else:
            folders[variable] = os.path.abspath(given)
    return folders


@contextlib.contextmanager
def _scratch_run(text, workers=1):
    """A scratch working directory with the input, the worker count and absolute table
    folders; the process works in it for the length of the block."""
    folders = _table_folders()
    saved = {name: os.environ.get(name) for name in folders}
    home = os.getcwd()
    with tempfile.TemporaryDirectory(prefix="ruvak-") as scratch:
        with open(os.path.join(scratch, _INPUT_NAME), "w", encoding="latin-1") as file:
            file.write(text)
        with open(os.path.join(scratch, "load"), "w") as file:
            file.write(f"localhost {int(workers)}\n")
        os.environ.update(folders)
        os.chdir(scratch)
        try:
            yield scratch
        finally:
            os.chdir(home)
            for name, value in saved.items():
                if value is None:
                    os.environ.pop(name, None)
                else:
                    os.environ[name] = value


def _table(path):
    if not os.path.isfile(path):
        return None
    return numpy.loadtxt(path, delimiter=",", skiprows=1, ndmin=2)


def _profiles_of(directory, elements, name):
    profiles = {}
    for element in elements:
        table = _table(os.path.join(directory, name % element["atom"]))
        if table is not None:
            profiles[element["symbol"]] = Profile(table)
    return profiles


def _read_results(directory):
    with open(os.path.join(directory, "summary.json"), encoding="utf-8") as file:
        summary = json.load(file)
    simulations = []
    for k, simulation in enumerate(summary["simulations"], start=1):
        elements = simulation["elements"]
        simulations.append(
            {
                "profiles": _profiles_of(directory, elements, f"profile_{k:02d}_%02d.csv"),
                "damage": _table(os.path.join(directory, f"damage_{k:02d}.csv")),
            }
        )
    profiles = {}
    if simulations:
        elements = summary["simulations"][0]["elements"]
        profiles = _profiles_of(directory, elements, "profile_joined_01_%02d.csv")
        if not profiles:
            profiles = simulations[-1]["profiles"]
    damage = simulations[-1]["damage"] if simulations else None
    return summary, profiles, damage, simulations


def _output_directory(scratch):
    for entry in sorted(os.listdir(scratch)):
        path = os.path.join(scratch, entry)
        if os.path.isfile(os.path.join(path, "summary.json")):
            return path
    raise Error("the run wrote no summary.json", 1)


def check(text):
    """The problems `ruvak --check` finds in the input `text` (or file), as Findings."""
    _program()
    with _scratch_run(_input_text(text)):
        return [Finding(*record) for record in _ruvak.check(_INPUT_NAME)]


def run(text_or_path, workers=1, ions=None, seeds=None, progress=None, output_dir=None):
    """Runs the input (its text, or a file) as the program runs it and returns a Result.

    workers: worker processes; ions: replaces NumberOfImplants; seeds: (Seed1, Seed2);
    progress: called as progress(simulation, simulations, ions_done, ions_total);
    output_dir: a directory that receives the program's result files (none are kept
    otherwise). Ctrl-C stops the run after the ion being collected; the result then holds
    what was collected (Result.interrupted)."""
    text = _prepared_input(text_or_path, ions, seeds)
    kept = os.path.abspath(output_dir) if output_dir is not None else None
    program = _program()
    with _scratch_run(text, workers) as scratch:
        outcome = _ruvak.run(_INPUT_NAME, program, progress)
        if outcome["status"] != 0:
            raise Error(f"the run ended with status {outcome['status']}", outcome["status"])
        directory = _output_directory(scratch)
        summary, profiles, damage, simulations = _read_results(directory)
        if kept is not None:
            shutil.copytree(directory, kept, dirs_exist_ok=True)
    return Result(summary, profiles, damage, simulations, outcome["interrupted"], kept)


class Path:
    """One ion's path: positions (N x 3, Angstrom, target frame: x the depth) where each
    step of the implanted ion starts, and where it ended; energies (N, eV) there; partners
    (N - 1) found by each step's search; status, the ion's final status ("IMPLANTED ION",
    "BACK SCATTERED", ...)."""

    def __init__(self, record):
        self.positions = record["positions"]
        self.energies = record["energies"]
        self.partners = record["partners"]
        self.status = record["status"].strip("\0").strip()


def follow_ion(text_or_path, seeds=None):
    """Follows one ion of the input's first simulation, as a worker follows it, and
    returns its Path; seeds (Seed1, Seed2) replace the input's."""
    text = _prepared_input(text_or_path)
    _program()
    with _scratch_run(text):
        return Path(_ruvak.follow_ion(_INPUT_NAME, None if seeds is None else tuple(seeds)))
