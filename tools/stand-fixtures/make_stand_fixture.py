#!/usr/bin/env python3
"""Makes a small airport stand file from a RealTraffic capture.

Where a real aircraft stood still on the ground near the airport for minutes,
there is a real stand: its position is where the aircraft stood, its heading
the aircraft's last track, and its radius half the wing span of the aircraft's
type (from data/dbase.xml, rounded up to the metre). Every such stay becomes a
real stand use (registration, airline, type, weekday, half-hours, callsign),
and the file carries the quality factors that these uses give. Aircraft that
stood within 10 m of each other share one stand (the larger radius wins).

    tools/stand-fixtures/make_stand_fixture.py --icao KLAX \
        --capture data/realtraffic/KLAX_20200617_2152.txt --out tests/fixtures/parking/KLAX.xml

Reads local files only (standard library). The output is a base stand file in
the layout the program reads: meta block, parameters, parkpositions.
"""

import argparse
import datetime
import math
import os
import re
import sys
import xml.etree.ElementTree as ET
from collections import defaultdict

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EARTH_RADIUS_M = 6371008.8
STILL_KT = 2.0          # at most this ground speed counts as standing (RealTraffic rounds)
STILL_RADIUS_M = 15.0   # a stay ends when the aircraft moves farther from where it stopped
GROUND_BAND_FT = 100.0  # reported altitude 0, or within this of the airport's elevation
SAME_STAND_M = 10.0
SWITCHED_OFF_S = 120.0  # a track that ends this long before the capture does was switched off
WINGSPAN = re.compile(r'<wingspan type="([^"]+)" meters="([0-9.]+)"')
CARGO_TYPES = re.compile(r'<cargo_type types="([^"]*)"')
DEFAULT_SPAN_M = 36.0   # an unknown type is taken for a narrow-body airliner


def distance_m(lat1, lon1, lat2, lon2):
    p1, p2 = math.radians(lat1), math.radians(lat2)
    dp, dl = p2 - p1, math.radians(lon2 - lon1)
    a = math.sin(dp / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(dl / 2) ** 2
    return 2 * EARTH_RADIUS_M * math.asin(min(1.0, math.sqrt(a)))


def read_airport(path, icao):
    for element in ET.parse(path).getroot().iter("airport"):
        if element.get("code") == icao:
            return (float(element.get("lat")), float(element.get("lon")), float(element.get("alt")),
                    element.get("name", icao))
    sys.exit(f"{icao} is not in {path}")


def read_dbase(path):
    """From the database source: type -> full wing span in metres, the freighter types and the
    cargo operators (the lists of <cargo_type types=..> and of <ICAO codes=..> in <cargo_operators>)."""
    with open(path, encoding="utf-8", errors="replace") as dbase:
        text = dbase.read()
    spans = {m.group(1): float(m.group(2)) for m in WINGSPAN.finditer(text)}
    freighters = {t for m in CARGO_TYPES.finditer(text) for t in m.group(1).split(",")}
    operators = re.search(r"<cargo_operators>(.*?)</cargo_operators>", text, re.S)
    cargo_airlines = {c for m in re.finditer(r'codes="([^"]*)"', operators.group(1) if operators else "")
                      for c in m.group(1).split(",")}
    return spans, freighters, cargo_airlines


def read_reports(path):
    """hexid -> time-ordered reports (t, lat, lon, alt, track, speed, callsign, type, reg)."""
    tracks = defaultdict(dict)
    with open(path, encoding="utf-8") as capture:
        for line in capture:
            epoch, _, datagram = line.partition(" : ")
            fields = datagram.strip().split(",")
            if fields[0] != "AITFC" or len(fields) < 14:
                continue
            try:
                t = float(fields[14]) if len(fields) > 14 and fields[14] else float(epoch)
                report = (t, float(fields[2]), float(fields[3]), float(fields[4]), float(fields[7]),
                          float(fields[8]), fields[9].strip(), fields[10].strip(), fields[11].strip())
            except ValueError:
                continue
            tracks[fields[1]][t] = report
    return {hexid: [byTime[t] for t in sorted(byTime)] for hexid, byTime in tracks.items()}


def still_runs(reports, elevation_ft):
    """Each time one aircraft stood still on the ground: (its reports, the last report before it)."""
    runs, run, before, previous = [], [], None, None
    for r in reports:
        on_ground = r[3] == 0 or abs(r[3] - elevation_ft) <= GROUND_BAND_FT
        still = on_ground and r[5] <= STILL_KT
        if still and run and distance_m(run[0][1], run[0][2], r[1], r[2]) <= STILL_RADIUS_M:
            run.append(r)
        else:
            if run:
                runs.append((run, before))
            run, before = ([r], previous) if still else ([], None)
        previous = r
    if run:
        runs.append((run, before))
    return runs


def stand_stay(reports, elevation_ft, min_s, capture_end):
    """Where one aircraft parked: its longest stay of at least MIN_S seconds (shorter ones are holds
    on the way), else the stop that ends its track while the capture goes on (the transponder was
    switched off at the gate). None when neither."""
    runs = still_runs(reports, elevation_ft)
    long_runs = [x for x in runs if x[0][-1][0] - x[0][0][0] >= min_s]
    if long_runs:
        return max(long_runs, key=lambda x: x[0][-1][0] - x[0][0][0])
    if runs and runs[-1][0][-1] is reports[-1] and len(runs[-1][0]) > 1 and \
            capture_end - reports[-1][0] >= SWITCHED_OFF_S:
        return runs[-1]
    return None


def most_common(values):
    values = [v for v in values if v]
    return max(sorted(set(values)), key=values.count) if values else ""


def airline_of(callsign):
    if len(callsign) > 3 and callsign[:3].isalpha() and callsign[3].isdigit():
        return callsign[:3].upper()
    return "PVT"


def slots_between(t0, t1):
    first = datetime.datetime.fromtimestamp(t0, datetime.timezone.utc)
    last = datetime.datetime.fromtimestamp(t1, datetime.timezone.utc)
    slots, t = [], first.replace(minute=first.minute - first.minute % 30, second=0, microsecond=0)
    while t <= last:
        slots.append(t.hour * 2 + t.minute // 30)
        t += datetime.timedelta(minutes=30)
    return first.isoweekday(), sorted(set(slots))


def quality_factors(stands):
    """Qf_real and Qf_soft as the program computes them (all uses here are real)."""
    if not any(s["options"] for s in stands):
        return -1, -1
    total = 0
    for s in stands:
        n = len(s["options"])
        days = {o["day"] for o in s["options"]}
        slots = sum(len(o["hh"]) for o in s["options"])
        total += min(20 * n, 4000) + 10000 + 100 * len(days) + 2 * min(slots, 600)
    mean = total / len(stands)
    real = max(0, min(100, int(math.floor(mean * 0.00625 + 0.5))))
    return real, 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--icao", required=True)
    parser.add_argument("--capture", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--airports", default=os.path.join(REPO, "data", "airports.xml"))
    parser.add_argument("--dbase", default=os.path.join(REPO, "data", "dbase.xml"))
    parser.add_argument("--publisher", default="stock")
    parser.add_argument("--range-nm", type=float, default=2.5, help="stays this close to the airport count")
    parser.add_argument("--min-minutes", type=float, default=2.0, help="a stay lasts at least this long")
    args = parser.parse_args()

    lat0, lon0, elevation, name = read_airport(args.airports, args.icao)
    spans, freighters, cargo_airlines = read_dbase(args.dbase)
    stands = []
    tracks = read_reports(args.capture)
    capture_end = max(r[-1][0] for r in tracks.values())
    for hexid, reports in sorted(tracks.items()):
        found = stand_stay(reports, elevation, args.min_minutes * 60, capture_end)
        if found is None or distance_m(lat0, lon0, found[0][0][1], found[0][0][2]) > args.range_nm * 1852:
            continue
        stay, before = found
        lat = sum(r[1] for r in stay) / len(stay)
        lon = sum(r[2] for r in stay) / len(stay)
        callsign, type_, reg = (most_common([r[i] for r in stay]) for i in (6, 7, 8))
        radius = math.ceil(spans.get(type_, DEFAULT_SPAN_M) / 2)
        day, hh = slots_between(stay[0][0], stay[-1][0])
        option = {"reg": reg, "airl": airline_of(callsign), "type": type_, "day": day, "hh": hh, "cs": callsign}
        same = [s for s in stands if distance_m(s["lat"], s["lon"], lat, lon) <= SAME_STAND_M]
        cargo = type_ in freighters or option["airl"] in cargo_airlines
        if same:
            same[0]["radius"] = max(same[0]["radius"], radius)
            same[0]["cargo"] = same[0]["cargo"] or cargo
            same[0]["options"].append(option)
        else:
            # The track it came in on; for an aircraft that stood there from the start, the track
            # RealTraffic reports most while it stands.
            heading = before[4] if before else float(most_common([str(r[4]) for r in stay]))
            stands.append({"lat": lat, "lon": lon, "heading": heading % 360, "radius": radius,
                           "cargo": cargo, "options": [option]})
    stands.sort(key=lambda s: (-s["lat"], s["lon"]))
    qf_real, qf_soft = quality_factors(stands)

    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             f"<!-- {args.icao}: {len(stands)} stands where aircraft of {os.path.basename(args.capture)} stood still"
             f" for {args.min_minutes:g} minutes or more; made by tools/stand-fixtures/make_stand_fixture.py. -->",
             "<meta>", '  <info name="author" value="Quillhaven_P3D" />', '  <info name="version" value="1.0.0" />',
             '  <info name="date" value="fixture" />', "</meta>", "<parameters>"]
    for key, value in (("airport_name", name), ("publisher", args.publisher), ("altitude", round(elevation)),
                       ("Qf_real", qf_real), ("Qf_soft", qf_soft)):
        lines.append(f'  <parameter name="{key}" value="{value}" />')
    lines += ["</parameters>", "<parkpositions>"]
    for number, s in enumerate(stands, 1):
        lines.append(f'  <parkpos id="S{number}" latitude="{s["lat"]:.6f}" longitude="{s["lon"]:.6f}"'
                     f' heading="{s["heading"]:.1f}" radius="{s["radius"]:.1f}" cargo="{str(s["cargo"]).lower()}" ramp="false">')
        for o in s["options"]:
            reg = f'reg="{o["reg"]}" ' if o["reg"] else 'reg="" '
            lines.append(f'    <opt {reg}airl="{o["airl"]}" type="{o["type"]}" day="{o["day"]}"'
                         f' hh="{",".join(map(str, o["hh"]))}" cs="{o["cs"]}" />')
        lines.append("  </parkpos>")
    lines.append("</parkpositions>")
    with open(args.out, "w", encoding="utf-8", newline="\n") as out:
        out.write("\n".join(lines) + "\n")
    print(f"{args.out}: {len(stands)} stands, Qf {qf_real}/{qf_soft}")


if __name__ == "__main__":
    main()
