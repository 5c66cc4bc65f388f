#!/usr/bin/env python3
"""Lays out a simulator installation and a scenario for replaying a capture.

Usage: replay_setup.py CAPTURE OUT_DIR [--top N] [--user ground|air] [--user-lat L --user-lon L]

From a RealTraffic capture (lines "epoch : datagram") it writes:
- OUT_DIR/install/SimObjects/Airplanes/<TYPE>/aircraft.cfg: one aircraft
  per type designator with one livery section per airline, for the N most
  common airline and type pairs of the capture (airline = the ICAO airline
  prefix of a callsign such as "SWA962"), plus one generic livery per type
  so that aircraft of other airlines of those types find a model, and the
  generic livery of the N/2 most common types flown without an airline;
- OUT_DIR/scenario.json: the sim-standin scenario. The user aircraft is at
  the capture's airport (the weather message's ICAO code, else the airport
  most named as origin or destination), 12000 ft above it and standing still
  ("air", the default: out of every ground path and runway), or parked at
  --user-lat/--user-lon ("ground");
- OUT_DIR/work/airports/my_thirdparty/<ICAO>.xml: the airport's stand file
  from tests/fixtures/parking when there is one, which makes the airport the
  park airport (ground traffic is taken only within 5 nm of a park airport);
- OUT_DIR/replay.json: what the figures need: the airport, the user's
  position, the installed (airline, type) pairs and the park airport (its
  position, elevation and stands) when there is one.

Rotorcraft types are installed with "category=Rotorcraft", so that the
simulator creates them as helicopters.

Airports come from data/airports.xml (public airport data).
"""
import argparse
import collections
import json
import os
import re
import shutil
import sys
import xml.etree.ElementTree as ET

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
STAND_FIXTURES = os.path.join(ROOT, "tests", "fixtures", "parking")
CALLSIGN_AIRLINE = re.compile(r"^([A-Z]{3})\d")
USER_ALTITUDE_ABOVE_FIELD_FT = 12000


def read_capture(path):
    """Yields (epoch, kind, fields or dict) of every line that rt-standin
    sends: kind "weather" (the JSON), "traffic" (the fields) or "other"."""
    with open(path, encoding="utf-8", errors="replace") as f:
        for text in f:
            epoch, sep, datagram = text.partition(" : ")
            datagram = datagram.strip()
            if not sep or not datagram:
                continue
            try:
                t = float(epoch)
            except ValueError:
                continue
            if datagram.startswith("{"):
                try:
                    yield t, "weather", json.loads(datagram)
                except json.JSONDecodeError:
                    yield t, "other", datagram
            elif datagram.startswith(("AITFC,", "RTTFC,")):
                yield t, "traffic", datagram.split(",")
            else:
                yield t, "other", datagram


SESSION_GAP_S = 600.0  # rt-standin's SESSION_GAP_S


def send_offsets(epochs):
    """The capture seconds after the replay's start at which rt-standin sends
    each line (divide by the speed for real seconds), as its
    gf_replayOffsets computes them: the first line is sent at 0; a line a
    little older than the newest one so far keeps its own offset (at once
    when that lies before the start); a jump of the capture's clock by more
    than SESSION_GAP_S goes on from where the replay stands."""
    offsets = []
    base = newest = epochs[0] if epochs else 0.0
    reached = 0.0
    for epoch in epochs:
        if abs(epoch - newest) > SESSION_GAP_S:
            base, newest = epoch - reached, epoch
        newest = max(newest, epoch)
        reached = max(reached, epoch - base)
        offsets.append(max(epoch - base, 0.0))
    return offsets


def traffic_fields(fields):
    """The fields the setup uses, from an AITFC line (RTTFC lines are mapped
    by rt-standin; captures hold AITFC)."""
    if fields[0] != "AITFC" or len(fields) < 14:
        return None
    return {"hexid": fields[1], "lat": float(fields[2]), "lon": float(fields[3]), "alt": float(fields[4]),
            "track": float(fields[7]), "speed": float(fields[8]), "callsign": fields[9], "type": fields[10],
            "tail": fields[11], "from": fields[12], "to": fields[13]}


def read_airports(path=os.path.join(ROOT, "data", "airports.xml")):
    by_icao, by_iata = {}, {}
    for a in ET.parse(path).getroot().iter("airport"):
        record = {"icao": a.get("code"), "iata": a.get("iata"), "lat": float(a.get("lat")),
                  "lon": float(a.get("lon")), "alt_ft": float(a.get("alt"))}
        by_icao[record["icao"]] = record
        if record["iata"]:
            by_iata.setdefault(record["iata"], record)
    return by_icao, by_iata


def capture_airport(capture, airports):
    by_icao, by_iata = airports
    named = collections.Counter()
    for _, kind, data in read_capture(capture):
        if kind == "weather" and data.get("ICAO") in by_icao:
            return by_icao[data["ICAO"]]
        if kind == "traffic":
            f = traffic_fields(data)
            if f:
                named.update(code for code in (f["from"], f["to"]) if code in by_iata)
    if not named:
        raise SystemExit(f"replay_setup: no airport found in {capture}")
    return by_iata[named.most_common(1)[0][0]]


def airline_type_pairs(capture):
    """(airline, type) -> number of distinct aircraft."""
    seen = collections.defaultdict(set)
    for _, kind, data in read_capture(capture):
        if kind != "traffic":
            continue
        f = traffic_fields(data)
        if not f or not f["type"]:
            continue
        m = CALLSIGN_AIRLINE.match(f["callsign"])
        seen[(m.group(1) if m else "", f["type"])].add(f["hexid"])
    return {pair: len(hexids) for pair, hexids in seen.items()}


GENERIC_AIRLINE = "ZZZ"  # the airline code of a generic livery


def icao_airlines(dbase=os.path.join(ROOT, "data", "dbase.xml")):
    """The ICAO airline codes the shipped database knows."""
    codes = set()
    with open(dbase, encoding="utf-8", errors="replace") as f:
        text = f.read()
    for m in re.finditer(r'<ICAO codes="([^"]*)"', text):
        codes.update(c.strip() for c in m.group(1).split(",") if c.strip())
    return codes


def livery_section(index, title, sim, type_, airline, tail):
    lines = [f"[fltsim.{index}]", f"title={title}", f"sim={sim}", "model=", f"texture={airline}",
             f"atc_parking_codes={airline}", f"ui_type={type_}", f"ui_variation={airline}"]
    if airline != GENERIC_AIRLINE:
        lines.append(f"atc_id={tail}")
    return "\n".join(lines) + "\n"


def rotorcraft_types(dbase=os.path.join(ROOT, "data", "dbase.xml")):
    with open(dbase, encoding="utf-8", errors="replace") as f:
        text = f.read()
    return {t for m in re.finditer(r'<rot types="([^"]*)"', text) for t in m.group(1).split(",") if t}


def park_airport(airport, out):
    """Copies the airport's stand fixture into the working folder; returns
    what the figures need of it, or None without a fixture."""
    fixture = os.path.join(STAND_FIXTURES, airport["icao"] + ".xml")
    if not os.path.isfile(fixture):
        return None
    with open(fixture, encoding="utf-8") as f:
        root = ET.fromstring("<root>" + re.sub(r"<\?xml[^>]*\?>", "", f.read()) + "</root>")
    stands = [[float(p.get("latitude")), float(p.get("longitude"))] for p in root.iter("parkpos")]
    if not stands:
        return None  # no stands found: not a park airport
    alt = next((float(p.get("value")) for p in root.iter("parameter") if p.get("name") == "altitude"), airport["alt_ft"])
    folder = os.path.join(out, "work", "airports", "my_thirdparty")
    os.makedirs(folder, exist_ok=True)
    shutil.copyfile(fixture, os.path.join(folder, airport["icao"] + ".xml"))
    return {"icao": airport["icao"], "lat": airport["lat"], "lon": airport["lon"], "alt_ft": alt, "stands": stands}


def write_aircraft(folder, sections, atc_model, cg_ft=8.0, pitch_deg=0.5, category="airplane"):
    """An aircraft folder as an installer leaves it: aircraft.cfg, the .air
    file, a model folder and one texture folder per livery (empty files)."""
    os.makedirs(os.path.join(folder, "model"), exist_ok=True)
    open(os.path.join(folder, "model", "model.cfg"), "w").close()
    open(os.path.join(folder, os.path.basename(folder) + ".air"), "w").close()
    for section in sections:
        texture = re.search(r"^texture=(.*)$", section, re.M).group(1)
        os.makedirs(os.path.join(folder, f"texture.{texture}"), exist_ok=True)
        open(os.path.join(folder, f"texture.{texture}", "texture.cfg"), "w").close()
    text = "// Generated for a replay: one livery section per airline.\n"
    text += "\n".join(sections)
    text += f"\n[General]\natc_model={atc_model}\ncategory={category}\n\n[contact_points]\n"
    text += f"static_cg_height={cg_ft}\nstatic_pitch={pitch_deg}\n"
    with open(os.path.join(folder, "aircraft.cfg"), "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("capture")
    parser.add_argument("out")
    parser.add_argument("--top", type=int, default=40)
    parser.add_argument("--user", choices=("air", "ground"), default="air")
    parser.add_argument("--user-lat", type=float)
    parser.add_argument("--user-lon", type=float)
    args = parser.parse_args(argv[1:])

    airport = capture_airport(args.capture, read_airports())
    pairs = airline_type_pairs(args.capture)
    airlines = icao_airlines()
    top = sorted(((n, a, t) for (a, t), n in pairs.items() if a in airlines), reverse=True)[: args.top]
    by_type = collections.defaultdict(list)
    for _, airline, type_ in top:
        by_type[type_].append(airline)
    by_type = collections.defaultdict(list, by_type)
    # Aircraft without an airline (general aviation): the most common types
    # get their generic livery only.
    for _, _, type_ in sorted(((n, a, t) for (a, t), n in pairs.items() if not a), reverse=True)[: args.top // 2]:
        by_type.setdefault(type_, [])

    airplanes = os.path.join(args.out, "install", "SimObjects", "Airplanes")
    rotors = rotorcraft_types()
    installed = []
    for type_, airlines in sorted(by_type.items()):
        folder = f"Replay_{type_}"
        sections = [livery_section(i, f"Replay {type_} {airline}", folder, type_, airline, f"N{i:03d}{type_[:2]}")
                    for i, airline in enumerate(sorted(airlines))]
        sections.append(livery_section(len(sections), f"Replay {type_} Generic", folder, type_, GENERIC_AIRLINE, ""))
        write_aircraft(os.path.join(airplanes, folder), sections, type_,
                       category="Rotorcraft" if type_ in rotors else "airplane")
        installed += [[airline, type_] for airline in sorted(airlines)]

    user = {"title": "Replay User Boeing 737-800", "atc_model": "B738", "atc_id": "N738RP", "heading_deg": 0,
            "ground_speed_kt": 0, "lights": 0, "static_cg_height_ft": 8.2, "static_pitch_deg": 0.3}
    if args.user == "ground":
        if args.user_lat is None or args.user_lon is None:
            parser.error("--user ground needs --user-lat and --user-lon")
        user.update(lat=args.user_lat, lon=args.user_lon, on_ground=True)
    else:
        user.update(lat=airport["lat"], lon=airport["lon"], on_ground=False,
                    alt_ft=airport["alt_ft"] + USER_ALTITUDE_ABOVE_FIELD_FT)
    scenario = {"ground_elevation_ft": airport["alt_ft"], "flight_running": True, "user": user,
                "background_ai": []}
    with open(os.path.join(args.out, "scenario.json"), "w") as f:
        json.dump(scenario, f, indent=2)
    with open(os.path.join(args.out, "replay.json"), "w") as f:
        json.dump({"airport": airport, "user": {"lat": user["lat"], "lon": user["lon"]},
                   "installed": installed, "park_airport": park_airport(airport, args.out)}, f, indent=2)
    print(f"replay_setup: {airport['icao']}, {len(installed)} liveries of {len(by_type)} types in {airplanes}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
