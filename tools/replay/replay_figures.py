#!/usr/bin/env python3
"""The outcome figures of a replay, from the capture and sim-standin's trace alone.

Usage: replay_figures.py CAPTURE TRACE SETUP_DIR --offset-s S [--speed X] [--range NM] [--json]

SETUP_DIR is what replay_setup.py wrote (replay.json: the user's position and
the installed airline and type pairs). --offset-s is the trace time (seconds
since sim-standin started) at which the capture's first line was sent;
--speed the replay's speed-up. The figures:

- eligible: aircraft of the capture that the program should show: reported
  within RANGE nm of the user for longer than the buffer (ELIGIBLE_SPAN_S),
  with a callsign or registration, and a type designator that the shipped
  database knows (data/dbase.xml) and that has an installed model;
- created: the eligible ones that appeared in the simulator (an object whose
  ATC ID is the aircraft's callsign or registration), and the median delay
  from the first report to the creation;
- position error: for each created aircraft, the distance of the object
  from each reported position at the report's due time, which is the
  program's own: REPORT_DUE_S after the report reached it (`sent_times`:
  when rt-standin sent its line), airborne and on the ground separately
  (median and 95th percentile over all reports while the object exists);
- liveries: eligible aircraft whose airline and type have an installed
  livery, and how many of them appeared with that livery;
- left over: created objects that the program never removed (trace_summary);
- frame jumps: consecutive position lines of one object that change more
  than the motion's per-tick limits allow (frame_jumps.py).
"""
import argparse
import bisect
import collections
import json
import math
import os
import re
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tools", "trace-summary"))
import frame_jumps  # noqa: E402
import replay_setup  # noqa: E402
import trace_summary  # noqa: E402

ELIGIBLE_SPAN_S = 60.0
EARTH_RADIUS_M = 6371008.8
# A report is due 3000 ticks of 10 ms after the program received it.
REPORT_DUE_S = 30.0


def distance_m(lat1, lon1, lat2, lon2):
    p1, p2 = math.radians(lat1), math.radians(lat2)
    dp, dl = p2 - p1, math.radians(lon2 - lon1)
    a = math.sin(dp / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(dl / 2) ** 2
    return 2 * EARTH_RADIUS_M * math.asin(min(1.0, math.sqrt(a)))


def known_types(dbase=os.path.join(ROOT, "data", "dbase.xml")):
    """Every type designator of the shipped database. dbase.xml has several
    top-level sections without a common root."""
    types = set()
    with open(dbase, encoding="utf-8", errors="replace") as f:
        text = f.read()
    for m in re.finditer(r'<aircraft types="([^"]*)"', text):
        types.update(t for t in m.group(1).split(",") if t)
    return types


def percentile(values, q):
    if not values:
        return float("nan")
    values = sorted(values)
    return values[min(len(values) - 1, int(round(q * (len(values) - 1))))]


def sent_times(epochs):
    """The capture seconds after the replay's start at which rt-standin
    actually sends each line: the line's own offset (send_offsets), but
    never before the line ahead of it, since the stand-in sends the lines
    one after the other and a line whose time has passed goes out at once."""
    sent, at = [], 0.0
    for offset in replay_setup.send_offsets(epochs):
        at = max(at, offset)
        sent.append(at)
    return sent


def object_tracks(trace_lines):
    """Created objects: id -> {"atc_id", "title", "added_t", "track": [(t, lat, lon)]}.
    Per-frame position lines are used when the trace has them, else the
    once-a-second states."""
    objects = {}
    for line in trace_lines:
        kind = line.get("kind")
        if kind == "change" and line.get("what") == "added":
            objects[line["id"]] = {"atc_id": line.get("atc_id", ""), "title": line.get("title", ""),
                                   "added_t": line["t"], "states": [], "frames": []}
        elif kind == "state" and line.get("id") in objects:
            objects[line["id"]]["states"].append((line["t"], line["lat"], line["lon"]))
        elif kind == "position" and line.get("id") in objects:
            objects[line["id"]]["frames"].append((line["t"], line["lat"], line["lon"]))
    for o in objects.values():
        o["track"] = o["frames"] or o["states"]
    return objects


def position_at(track, times, t):
    i = bisect.bisect_left(times, t)
    if i == 0 or i >= len(track):
        return None
    (t0, la0, lo0), (t1, la1, lo1) = track[i - 1], track[i]
    if t1 - t0 > 5:  # a gap: no position
        return None
    f = (t - t0) / (t1 - t0) if t1 > t0 else 0
    return la0 + (la1 - la0) * f, lo0 + (lo1 - lo0) * f


def figures(capture, trace_path, setup_dir, offset_s, speed=1.0, range_nm=40.0):
    with open(os.path.join(setup_dir, "replay.json")) as f:
        setup = json.load(f)
    user = setup["user"]
    installed_pairs = {tuple(p) for p in setup["installed"]}
    installed_types = {t for _, t in installed_pairs}
    airplanes = os.path.join(setup_dir, "install", "SimObjects", "Airplanes")
    installed_types |= {d[len("Replay_"):] for d in os.listdir(airplanes) if d.startswith("Replay_")}
    types = known_types()

    # Every report with the capture seconds after the replay's start at which
    # rt-standin sent it.
    reports = collections.defaultdict(list)  # hexid -> [(sent, fields)]
    sent_lines = list(replay_setup.read_capture(capture))
    for sent, (_, kind, data) in zip(sent_times([epoch for epoch, _, _ in sent_lines]), sent_lines):
        if kind != "traffic":
            continue
        f = replay_setup.traffic_fields(data)
        if f and distance_m(user["lat"], user["lon"], f["lat"], f["lon"]) <= range_nm * 1852:
            reports[f["hexid"]].append((sent, f))

    eligible = {}
    for hexid, rs in reports.items():
        rs.sort(key=lambda r: r[0])
        last = rs[-1][1]
        names = {n for n in (last["callsign"], last["tail"]) if n}
        type_ = next((f["type"] for _, f in reversed(rs) if f["type"]), "")
        if not names or type_ not in types or type_ not in installed_types:
            continue
        if rs[-1][0] - rs[0][0] <= ELIGIBLE_SPAN_S:
            continue
        eligible[hexid] = {"names": names, "type": type_, "reports": rs,
                           "airline": (replay_setup.CALLSIGN_AIRLINE.match(last["callsign"]) or [None, ""])[1]}

    lines = list(trace_summary.read_trace(trace_path))
    objects = object_tracks(lines)
    by_name = collections.defaultdict(list)
    for oid, o in objects.items():
        by_name[o["atc_id"]].append(oid)

    def trace_time(sent):
        return offset_s + sent / speed

    created, delays, air_err, ground_err = {}, [], [], []
    livery_wanted = livery_got = 0
    for hexid, e in eligible.items():
        oids = [oid for n in e["names"] for oid in by_name.get(n, [])]
        pair_installed = (e["airline"], e["type"]) in installed_pairs
        livery_wanted += pair_installed
        if not oids:
            continue
        created[hexid] = oids
        delays.append(min(objects[o]["added_t"] for o in oids) - trace_time(e["reports"][0][0]))
        if pair_installed:
            wanted = f"Replay {e['type']} {e['airline']}"
            livery_got += any(objects[o]["title"] == wanted for o in oids)
        tracks = [(objects[o]["track"], [p[0] for p in objects[o]["track"]]) for o in oids]
        for sent, f in e["reports"]:
            for track, times in tracks:
                at = position_at(track, times, trace_time(sent) + REPORT_DUE_S)
                if at:
                    (air_err if f["alt"] > 0 else ground_err).append(distance_m(at[0], at[1], f["lat"], f["lon"]))
                    break

    summary = trace_summary.summarise(lines)
    jumps = frame_jumps.frame_jumps(lines)
    return {
        "offset_s": offset_s,
        "speed": speed,
        "eligible": len(eligible),
        "created": len(created),
        "created_percent": round(100.0 * len(created) / len(eligible), 1) if eligible else 100.0,
        "not_created": sorted(next(iter(eligible[h]["names"])) for h in eligible if h not in created)[:30],
        "creation_delay_median_s": round(statistics.median(delays), 1) if delays else None,
        "air_error_median_m": round(percentile(air_err, 0.5), 1),
        "air_error_p95_m": round(percentile(air_err, 0.95), 1),
        "ground_error_median_m": round(percentile(ground_err, 0.5), 1),
        "ground_error_p95_m": round(percentile(ground_err, 0.95), 1),
        "air_error_reports": len(air_err),
        "ground_error_reports": len(ground_err),
        "liveries_wanted": livery_wanted,
        "liveries_got": livery_got,
        "liveries_percent": round(100.0 * livery_got / livery_wanted, 1) if livery_wanted else 100.0,
        "left_over": summary["left_over"],
        "frame_jumps": len(jumps),
        "frame_jump_examples": jumps[:20],
        "summary": summary,
    }


def print_figures(f, out=sys.stdout):
    print(f"eligible aircraft          {f['eligible']}", file=out)
    print(f"created in the simulator   {f['created']} ({f['created_percent']} %), median "
          f"{f['creation_delay_median_s']} s after the first report", file=out)
    if f["not_created"]:
        print(f"  not created: {', '.join(f['not_created'])}", file=out)
    print(f"position error, airborne   median {f['air_error_median_m']} m, 95 % {f['air_error_p95_m']} m", file=out)
    print(f"position error, on ground  median {f['ground_error_median_m']} m, 95 % {f['ground_error_p95_m']} m",
          file=out)
    print(f"  (at each report's due time, {REPORT_DUE_S:.0f} s after it reached the program)", file=out)
    print(f"matching liveries          {f['liveries_got']} of {f['liveries_wanted']} ({f['liveries_percent']} %)",
          file=out)
    print(f"left over after the end    {f['left_over']}", file=out)
    print(f"frames with a jump         {f['frame_jumps']}", file=out)
    for j in f.get("frame_jump_examples", [])[:5]:
        print(f"  object {j['id']} at {j['t']:.3f} s: {j['what']} {j['change']} (at most {j['allowed']})", file=out)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("capture")
    parser.add_argument("trace")
    parser.add_argument("setup")
    parser.add_argument("--offset-s", type=float, required=True)
    parser.add_argument("--speed", type=float, default=1.0)
    parser.add_argument("--range", type=float, default=40.0)
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args(argv[1:])
    f = figures(args.capture, args.trace, args.setup, args.offset_s, args.speed, args.range)
    if args.json:
        print(json.dumps(f))
    else:
        print_figures(f)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
