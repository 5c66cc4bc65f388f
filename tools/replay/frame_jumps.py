#!/usr/bin/env python3
"""Frames in which a simulator object jumps, from sim-standin's trace alone.

Usage: frame_jumps.py TRACE [--json]

The program moves every live aircraft once per tick of 10 ms and sends the
newest attitude once per simulator frame; sim-standin traces each applied
update as a `position` line. Two consecutive position lines of one object
are a jump when one of the changes between them is larger than the motion
can make in the ticks that passed: the per-tick limits below times the ticks
between the two lines (their trace times apart, plus JITTER_TICKS for the
frame and tick clocks not being in step).

The limits are the largest per-tick rates of the motion's own rules over all
size classes, so that any larger change is a fault, not a fast aircraft:

- position: 2,000 kt in the air (the fastest ground speed the feed accepts)
  and 250 kt on the ground (above the fastest planned take-off roll, 180 kt);
- heading: on the ground three times the fastest base turn rate (0.2 degrees
  per tick, sharp turns run at up to three times their base rate); in the air
  half a turn over the shortest segment (180 degrees in 25 ticks);
- pitch: the steepest rotation (a rotorcraft's 20 degrees in 100 ticks);
- bank: the fastest bank rate limit (0.1 degrees per tick); a bank that
  comes with the reports is reached over a segment of at least 25 ticks, so
  a larger change between two frames is a jump too.

Altitude is not compared: a descent to a reported altitude has no per-tick
limit of its own. Only the object's own consecutive lines are compared; its
first line after its creation has nothing before it.
"""
import argparse
import json
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "trace-summary"))
import trace_summary  # noqa: E402

EARTH_RADIUS_M = 6371008.8
METERS_PER_NM = 1852.0
TICKS_PER_S = 100.0
JITTER_TICKS = 2.0

LIMITS = {
    "position_air_m": 2000.0 * METERS_PER_NM / 3600.0 / TICKS_PER_S,
    "position_ground_m": 250.0 * METERS_PER_NM / 3600.0 / TICKS_PER_S,
    "heading_ground_deg": 3 * 0.2,
    "heading_air_deg": 180.0 / 25,
    "pitch_deg": 20.0 / 100,
    "bank_deg": 0.1,
}
# Printed values carry 8 decimals of a degree and 4 of an angle.
EPSILON = {"position": 0.01, "angle": 2e-4}


def distance_m(lat1, lon1, lat2, lon2):
    p1, p2 = math.radians(lat1), math.radians(lat2)
    dp, dl = p2 - p1, math.radians(lon2 - lon1)
    a = math.sin(dp / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(dl / 2) ** 2
    return 2 * EARTH_RADIUS_M * math.asin(min(1.0, math.sqrt(a)))


def angle_change_deg(a, b):
    return abs((b - a + 180.0) % 360.0 - 180.0)


def pair_jumps(p, q):
    """The quantities in which q jumps from p, each with its change and its
    allowance: [(what, change, allowed)]."""
    ticks = max(0.0, q["t"] - p["t"]) * TICKS_PER_S + JITTER_TICKS
    ground = p.get("on_ground") and q.get("on_ground")
    checks = [
        ("position", distance_m(p["lat"], p["lon"], q["lat"], q["lon"]),
         LIMITS["position_ground_m" if ground else "position_air_m"] * ticks + EPSILON["position"]),
        ("heading", angle_change_deg(p["heading_deg"], q["heading_deg"]),
         LIMITS["heading_ground_deg" if ground else "heading_air_deg"] * ticks + EPSILON["angle"]),
        ("pitch", abs(q["pitch_deg"] - p["pitch_deg"]), LIMITS["pitch_deg"] * ticks + EPSILON["angle"]),
        ("bank", angle_change_deg(p["bank_deg"], q["bank_deg"]), LIMITS["bank_deg"] * ticks + EPSILON["angle"]),
    ]
    return [(what, change, allowed) for what, change, allowed in checks if change > allowed]


def frame_jumps(trace_lines):
    """Every jump: {"id", "t", "what", "change", "allowed"}, in trace order.
    An object's track starts again at each creation."""
    last = {}
    jumps = []
    for line in trace_lines:
        kind = line.get("kind")
        if kind == "change" and line.get("what") in ("added", "removed"):
            last.pop(line.get("id"), None)
        elif kind == "position":
            oid = line["id"]
            p = last.get(oid)
            last[oid] = line
            if p is None:
                continue
            for what, change, allowed in pair_jumps(p, line):
                jumps.append({"id": oid, "t": line["t"], "frame": line.get("frame"), "what": what,
                              "change": round(change, 4), "allowed": round(allowed, 4)})
    return jumps


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("trace")
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args(argv[1:])
    jumps = frame_jumps(trace_summary.read_trace(args.trace))
    if args.json:
        print(json.dumps({"frame_jumps": len(jumps), "jumps": jumps[:100]}))
    else:
        print(f"frames with a jump         {len(jumps)}")
        for j in jumps[:20]:
            print(f"  object {j['id']} at {j['t']:.3f} s: {j['what']} {j['change']} (at most {j['allowed']})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
