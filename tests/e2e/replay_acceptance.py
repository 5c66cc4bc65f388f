#!/usr/bin/env python3
"""The acceptance replay of one capture: runs scripts/replay on it and holds
the outcome figures to their bounds.

Usage: replay_acceptance.py CAPTURE --build DIR --out DIR [--speed X]
       replay_acceptance.py CAPTURE --figures FILE      (check figures of an earlier run)

A figure that misses its bound fails the check, unless the capture and the
figure stand in replay_known_misses.txt beside this file: such a miss is
reported and does not fail. A known miss whose figure is within its bound
again is reported too, so that its line can go and the bound binds.
"""
import argparse
import json
import math
import operator
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
KNOWN_MISSES = os.path.join(HERE, "replay_known_misses.txt")

# (figure, comparison, bound, what it is). A figure over reports or samples
# has no value when the capture has none of its kind (no ground traffic, no
# report low over the field): then its bound does not apply.
BOUNDS = [
    ("eligible", ">", 0, "eligible aircraft"),
    ("created_percent", ">=", 99.0, "eligible aircraft created, %"),
    ("air_error_median_m", "<", 100.0, "position error airborne, median m"),
    ("air_error_p95_m", "<", 500.0, "position error airborne, 95 % m"),
    ("ground_error_median_m", "<", 10.0, "position error on the ground, median m"),
    ("ground_moving_error_median_m", "<", 10.0, "position error on the ground moving, median m"),
    ("heading_off_percent", "<", 2.0, "airborne heading over 30 deg off the motion, %"),
    ("low_altitude_error_median_ft", "<", 50.0, "altitude below 1000 ft, median |error| ft"),
    ("low_altitude_above_percent", "<", 5.0, "below 1000 ft over 200 ft above the report, %"),
    ("still_while_reports_move", "<=", 0, "standing still while the reports move"),
    ("recreated_within_60s", "<=", 2, "removed and created again within 60 s"),
    ("recreated_at_stand", "<=", 0, "of them parked, created again where it stood"),
    ("liveries_percent", ">=", 100.0, "matching liveries, %"),
    ("left_over", "<=", 0, "objects left over"),
    ("frame_jumps", "<=", 0, "frames with a jump above the per-tick limits"),
]
REPORTS = {"air_error_median_m": "air_error_reports", "air_error_p95_m": "air_error_reports",
           "ground_error_median_m": "ground_error_reports", "ground_moving_error_median_m": "ground_moving_reports",
           "heading_off_percent": "heading_samples", "low_altitude_error_median_ft": "low_altitude_reports",
           "low_altitude_above_percent": "low_altitude_reports"}
COMPARE = {">": operator.gt, ">=": operator.ge, "<": operator.lt, "<=": operator.le}


def read_known_misses(path=KNOWN_MISSES):
    """{(capture, figure)} from lines "CAPTURE FIGURE  # why"."""
    misses = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if words:
                if len(words) != 2:
                    raise SystemExit(f"{path}: not 'CAPTURE FIGURE': {line.strip()}")
                misses.add((words[0], words[1]))
    return misses


def check(capture, figures, known):
    """Prints one line per bound; returns the bounds missed that are not known misses."""
    failed = []
    for key, op, bound, what in BOUNDS:
        value = figures.get(key)
        if key in REPORTS and figures.get(REPORTS[key]) == 0:
            print(f"  {what:<48} {'no reports':>14}  {'bound ' + op + ' ' + str(bound):<16}  does not apply")
            continue
        within = isinstance(value, (int, float)) and not math.isnan(value) and COMPARE[op](value, bound)
        shown = "not computed" if value is None else value
        if within:
            status = "ok" if (capture, key) not in known else "ok, now within its bound: take it off the known misses"
        elif (capture, key) in known:
            status = "MISSED (known miss, not failing)"
        else:
            status = "FAILED"
            failed.append(key)
        print(f"  {what:<48} {shown!s:>14}  {'bound ' + op + ' ' + str(bound):<16}  {status}")
    return failed


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("capture")
    parser.add_argument("--build")
    parser.add_argument("--out")
    parser.add_argument("--speed", default="1")
    parser.add_argument("--figures", help="the figures.json of an earlier run (no replay)")
    args = parser.parse_args(argv[1:])
    name = os.path.splitext(os.path.basename(args.capture))[0]
    known = read_known_misses()

    if args.figures:
        with open(args.figures) as f:
            figures = json.load(f)
    else:
        if not (args.build and args.out):
            parser.error("--build and --out are needed to run the replay")
        run = subprocess.run([os.path.join(ROOT, "scripts", "replay"), args.capture, "--speed", args.speed, "--json",
                              "--build", args.build, "--out", args.out], stdout=subprocess.PIPE, text=True)
        if run.returncode != 0:
            print(f"replay of {name} failed with exit code {run.returncode}")
            return 1
        figures = json.loads(run.stdout.strip().splitlines()[-1])

    print(f"replay {name} at speed {args.speed}:")
    failed = check(name, figures, known)
    if figures.get("not_created"):
        print(f"  not created: {', '.join(figures['not_created'])}")
    if failed:
        print(f"replay {name}: {len(failed)} figure(s) outside their bounds: {', '.join(failed)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
