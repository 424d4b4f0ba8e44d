"""The Python module against the program: the same runs bit for bit, its errors as
exceptions, the path of one ion against the physics of a slowing ion."""

import json
import os
import signal
import subprocess

import numpy
import pytest

import ruvak

BORON_IN_SILICON = """
Atom B  5  11.009 1480.0
Atom Si 14 28.086  645.0
LatticeParameter 5.431 5.431 5.431
XTal 2 6 0.00 0.00 0.00 15.0
XTal 2 6 0.25 0.25 0.25 15.0
XMin 0.0
XMax 1.0e9
ABC  1 0 0
FLAT 0 1 0
Projectiles 1 0.0
Temperature 300.0
Dose        1.0e14
RS0         1.85 0.0
Stopping[   Our ]
Ionization[ ZBL ]
Therm       On
PearsonIV   On
Tha 7.0
Phi 22.0
"""


def boron(energy_ev, ions=20, seeds=(1802, 9373), amorphous=False):
    return (
        BORON_IN_SILICON
        + ("Amorphous 2\n" if amorphous else "")
        + f"ENERGY {energy_ev}\nNumberOfImplants {ions}\nSeed1 {seeds[0]}\nSeed2 {seeds[1]}\n"
    )


# Fields of summary.json that say when and where a run happened, not what it computed.
WHEN_AND_WHERE = {"start_time", "end_time"}


def computed(summary):
    return {key: value for key, value in summary.items() if key not in WHEN_AND_WHERE}


def run_program(text, directory):
    """The program itself on `text`, one local worker, in `directory`."""
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "input.in"), "w") as file:
        file.write(text)
    with open(os.path.join(directory, "load"), "w") as file:
        file.write("localhost 1\n")
    program = os.environ["RUVAK_PROGRAM"]
    done = subprocess.run(
        [program, "input.in"], cwd=directory, capture_output=True, text=True, check=False
    )
    assert done.returncode == 0, done.stderr
    return os.path.join(directory, "Dinput.in")


def csv(directory, name):
    return numpy.loadtxt(os.path.join(directory, name), delimiter=",", skiprows=1, ndmin=2)


def test_two_runs_in_one_process_match_the_program(tmp_path):
    for k, text in enumerate([boron(10000.0), boron(5000.0, seeds=(77, 4321), amorphous=True)]):
        result = ruvak.run(text)
        directory = run_program(text, str(tmp_path / f"cli{k}"))
        with open(os.path.join(directory, "summary.json")) as file:
            expected = json.load(file)
        assert computed(result.summary) == computed(expected)
        table = csv(directory, "profile_01_01.csv")
        profile = result.profiles["B"]
        for column, values in enumerate(
            [profile.depth_nm, profile.concentration, profile.lower, profile.upper]
        ):
            assert numpy.array_equal(values, table[:, column])
        assert numpy.array_equal(result.damage, csv(directory, "damage_01.csv"))
        assert not result.interrupted


def test_overrides_and_kept_files(tmp_path):
    kept = tmp_path / "kept"
    result = ruvak.run(boron(10000.0, ions=1000), ions=12, seeds=(5, 6), output_dir=str(kept))
    assert result.summary["simulations"][0]["implants"] == 12
    assert result.summary["seeds"] == {"seed1": 5, "seed2": 6}
    assert (kept / "summary.json").is_file()
    assert (kept / "profile_01_01.csv").is_file()
    assert result.output_dir == str(kept)
    # Without output_dir nothing is left behind.
    before = set(os.listdir(tmp_path))
    os.chdir(tmp_path)
    ruvak.run(boron(10000.0, ions=5))
    assert set(os.listdir(tmp_path)) == before


def test_interrupt_returns_what_was_collected():
    seen = []

    def progress(simulation, simulations, done, total):
        seen.append(done)
        if done == 5:
            os.kill(os.getpid(), signal.SIGINT)

    result = ruvak.run(boron(10000.0, ions=400), progress=progress)
    assert result.interrupted
    assert 5 <= max(seen) < 400
    assert seen == list(range(1, max(seen) + 1))
    # The report of the ions collected was written and read back.
    assert result.profiles["B"].concentration.sum() > 0
    # The next run is not stopped by the last one's interrupt.
    assert not ruvak.run(boron(10000.0, ions=5)).interrupted


def test_check_reports_findings_with_line_and_keyword():
    clean = ruvak.check(boron(10000.0))
    assert clean == []
    findings = ruvak.check(boron(10000.0) + "Energy 20000\n")
    assert len(findings) == 1
    assert findings[0].line == boron(10000.0).count("\n") + 1
    assert "ENERGY" in findings[0].message


@pytest.mark.parametrize(
    "extra, status, keyword",
    [
        ("Therm Maybe\n", 602, "Therm"),
        ("Atom si 14 28.086 645\n", 600, "Atom"),
    ],
)
def test_input_errors_carry_keyword_line_and_status(extra, status, keyword):
    text = boron(10000.0) + extra
    with pytest.raises(ruvak.InputError) as raised:
        ruvak.run(text)
    assert raised.value.status == status
    assert raised.value.keyword == keyword
    assert raised.value.line == text.count("\n")


def test_other_failures_raise_error_with_status():
    with pytest.raises(ruvak.Error) as raised:
        ruvak.run(boron(10000.0).replace("Stopping[   Our ]", "Stopping[ Nothing ]"))
    assert not isinstance(raised.value, ruvak.InputError)
    assert raised.value.status == 502
    assert "Stopping" in raised.value.message or "stopping" in raised.value.message


def test_follow_ion_slows_down_along_its_path():
    path = ruvak.follow_ion(boron(10000.0), seeds=(11, 12))
    steps = len(path.partners)
    assert path.positions.shape == (steps + 1, 3)
    assert path.energies.shape == (steps + 1,)
    assert path.energies[0] == pytest.approx(10000.0)
    # Nothing gives the ion energy: collisions and electrons only take it.
    assert numpy.all(numpy.diff(path.energies) <= 1e-9)
    # It enters at the surface; an ion at rest inside lies below it.
    assert path.positions[0, 0] == pytest.approx(0.0, abs=5.0)
    assert path.status in {"IMPLANTED ION", "BACK SCATTERED", "OUTSIDE ION", "ION NOT FOLLOWED"}
    if path.status == "IMPLANTED ION":
        assert path.positions[-1, 0] > 0.0
    # The same seeds, the same path; others, another.
    again = ruvak.follow_ion(boron(10000.0), seeds=(11, 12))
    assert numpy.array_equal(again.positions, path.positions)
    other = ruvak.follow_ion(boron(10000.0), seeds=(13, 14))
    assert not numpy.array_equal(other.positions, path.positions)
