#!/usr/bin/env python3
"""The outcome figures of a replay, from the capture and sim-standin's trace alone.

Usage: replay_figures.py CAPTURE TRACE SETUP_DIR --offset-s S [--speed X] [--range NM] [--json]

SETUP_DIR is what replay_setup.py wrote (replay.json: the user's position and
the installed airline and type pairs). --offset-s is the trace time (seconds
since sim-standin started) at which the capture's first line was sent;
--speed the replay's speed-up. The figures:

- eligible: aircraft of the capture that the program should show, by the
  program's own rules: each report as the feed takes it (within RANGE nm of
  the user, a type designator in the report, a registration of at most 12
  characters, the ground snapping against the park airport's elevation, a
  ground speed of 35 kt or less on the ground, aircraft on the ground only
  within 5 nm of the park airport), a type the shipped database knows
  (data/dbase.xml) whose size class the program shows, a valid callsign, a
  second report within the buffer's lead of the first one (else the buffered
  aircraft is dropped and the next report starts again), reports over more
  than ELIGIBLE_SPAN_S, an installed livery the matching can reach (the type's
  own for Large, Heavy and HighPerf aircraft, any of the class for the
  others), and on the ground either a move or a stand to be born on;
- created: the eligible ones that appeared in the simulator (an object whose
  ATC ID is the aircraft's callsign or registration), and the median delay
  from the first report to the creation;
- position error: for each created aircraft, the distance of the object
  from each reported position at the report's due time, which is the
  program's own: REPORT_DUE_S after the report reached it (`sent_times`:
  when rt-standin sent its line; a repeat of an airborne report counts
  once, at its first reception), airborne and on the ground separately
  (median and 95th percentile over all reports while the object exists);
- liveries: created eligible aircraft whose airline and type have an
  installed livery, and how many of them appeared with that livery;
- removal at the stream's end: for each created aircraft whose last report
  was due more than STREAM_END_ALLOWANCE_S before the capture's last line
  went out (then RealTraffic leaves and the program removes every live
  aircraft) and before the program ended, how long
  after that its objects were removed, and the ones that stayed longer;
- left over: created objects that the program neither removed nor still
  moved when it ended (trace_summary's untracked ones: the simulator removes
  the objects of a client that leaves; one the program still moved was
  tracked to the end);
- frame jumps: consecutive position lines of one object that change more
  than the motion's per-tick limits allow (frame_jumps.py);
- ground error while moving: the position error of the ground reports of a
  moving aircraft (a speed above 0 and a new position); the reports of a
  standing one give the parked distance, a figure of its own (a stand chosen
  by the stand rules is no following error);
- heading: of the objects' samples a second apart, airborne at both ends and
  moving faster than HEADING_FAST_KT, the share whose heading lies more than
  HEADING_OFF_DEG off the direction of motion;
- low altitude: the airborne reports less than LOW_ABOVE_FIELD_FT above the
  field, the object's altitude minus the report's at the report's due time:
  the median of its size and the share more than LOW_ABOVE_FT above;
- standing while the reports move: an object standing still on the ground
  for STILL_S or more while its aircraft's reports, due meanwhile, move at
  least STILL_REPORTS_MOVE_M at STILL_REPORTS_KT or more (one of them within
  STILL_NEAR_M of the object: it stood where they were);
- created again: an aircraft's object removed and the next one created
  within RECREATED_WITHIN_S; and of those, the ones where the removed object
  stood still on the ground for STILL_S or more and the new one appears
  where it stood (a parked aircraft blinking out and back).
"""
import argparse
import array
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
# After the last report of a stream is due, the program may plan on for a
# while (extensions) before it removes the aircraft.
STREAM_END_ALLOWANCE_S = 120.0
EARTH_RADIUS_M = 6371008.8
# A report is due 3000 ticks of 10 ms after the program received it.
REPORT_DUE_S = 30.0
# The heading figure: samples a second apart (none across a gap).
HEADING_SAMPLE_S = 1.0
HEADING_GAP_S = 5.0
HEADING_FAST_KT = 50.0
HEADING_OFF_DEG = 30.0
# The low-altitude figure.
LOW_ABOVE_FIELD_FT = 1000.0
LOW_ABOVE_FT = 200.0
# Standing still: the once-a-second states within STILL_M of where the
# object stopped.
STILL_M = 1.0
STILL_S = 60.0
STILL_REPORTS_MOVE_M = 1000.0
STILL_REPORTS_KT = 40.0
STILL_NEAR_M = 300.0
RECREATED_WITHIN_S = 60.0
RECREATED_AT_STAND_M = 55.0
M_PER_DEG_LAT = 111195.0
MPS_PER_KT = 1852.0 / 3600.0


def distance_m(lat1, lon1, lat2, lon2):
    p1, p2 = math.radians(lat1), math.radians(lat2)
    dp, dl = p2 - p1, math.radians(lon2 - lon1)
    a = math.sin(dp / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(dl / 2) ** 2
    return 2 * EARTH_RADIUS_M * math.asin(min(1.0, math.sqrt(a)))


def bearing_deg(lat1, lon1, lat2, lon2):
    p1, p2 = math.radians(lat1), math.radians(lat2)
    dl = math.radians(lon2 - lon1)
    y = math.sin(dl) * math.cos(p2)
    x = math.cos(p1) * math.sin(p2) - math.sin(p1) * math.cos(p2) * math.cos(dl)
    return math.degrees(math.atan2(y, x)) % 360.0


def angle_off_deg(a, b):
    """The angle between two directions in degrees, 0..180."""
    return abs((a - b + 180.0) % 360.0 - 180.0)


def known_types(dbase=os.path.join(ROOT, "data", "dbase.xml")):
    """Every type designator of the shipped database. dbase.xml has several
    top-level sections without a common root."""
    types = set()
    with open(dbase, encoding="utf-8", errors="replace") as f:
        text = f.read()
    for m in re.finditer(r'<aircraft types="([^"]*)"', text):
        types.update(t for t in m.group(1).split(",") if t)
    return types


# The program's feed and intake rules that decide which reports it takes.
MAX_REGISTRATION_CHARS = 12
NO_TYPE_TEXTS = ("null", "0", "ZZZZ")
DROPPED_CALLSIGNS = ("ERARMTR0", "AIRPORT1", "00000000")
SNAP_CEILING_FT = 14000
NO_ELEVATION_FT = -1000
GROUND_SNAPS = ((42, 120), (84, 80), (108, 43))  # (height above the field ft, up to kt)
GROUND_SPEED_ON_GROUND_KT = 35
GROUND_TRAFFIC_RADIUS_NM = 5
NEAR_FIELD_BELOW_FT = 10000
NEAR_FIELD_FT = 108
MIN_REPORT_INTERVAL_S = 1
MAX_CALLSIGN_CHARS = 8
# The buffer: a report is due 30 s after it came; the buffered aircraft is
# looked at 1 s (airborne or standing) or 3 s (moving on the ground) before.
BUFFER_S = 30.0
AIRBORNE_LEAD_S, GROUND_LEAD_S = 1.0, 3.0
STATIONARY_DEG = 1.5e-4
BIRTH_STAND_SEARCH_M = 55
# Size classes whose matching falls back to any livery of the class; the
# others need a livery of their own type.
CLASS_FALLBACK = ("Light", "Buzjets", "Rotorcraft")
DBASE_CLASSES = (("lar", "Large"), ("hvy", "Heavy"), ("bzj", "Buzjets"), ("rot", "Rotorcraft"), ("hpf", "HighPerf"))


def size_classes(dbase=os.path.join(ROOT, "data", "dbase.xml")):
    """type -> size class of the types the database lists in a class; every
    other known type is Light."""
    classes = {}
    with open(dbase, encoding="utf-8", errors="replace") as f:
        text = f.read()
    for tag, name in reversed(DBASE_CLASSES):  # the first class that lists a type wins
        for m in re.finditer(rf'<{tag} types="([^"]*)"', text):
            classes.update((t, name) for t in m.group(1).split(",") if t)
    return classes


def size_class(classes, type_):
    return classes.get(type_, "Light")


def feed_report(f, park):
    """The report as the program's feed takes it, or None: f from
    replay_setup.traffic_fields, park the park airport (or None)."""
    if len(f["tail"]) > MAX_REGISTRATION_CHARS:
        return None
    type_ = "" if f["type"] in NO_TYPE_TEXTS else f["type"]
    if not type_ or int(f["hexid"]) <= 10000:
        return None
    speed, alt = f["speed"], max(f["alt"], 0.0)
    if 0 < alt < SNAP_CEILING_FT:
        d = alt - (park["alt_ft"] if park else NO_ELEVATION_FT)
        if d <= 0 or any(abs(d) <= h and speed <= kt for h, kt in GROUND_SNAPS):
            alt = 0.0
    if speed <= GROUND_SPEED_ON_GROUND_KT:
        alt = 0.0
    callsign = "" if f["callsign"] == "null" or "@" in f["callsign"] else f["callsign"][:MAX_CALLSIGN_CHARS]
    if callsign in DROPPED_CALLSIGNS:
        return None
    tail = "" if f["tail"] == "null" else f["tail"]
    if not callsign and not tail:
        return None
    if alt == 0 and (not park or distance_m(park["lat"], park["lon"], f["lat"], f["lon"]) >
                     GROUND_TRAFFIC_RADIUS_NM * 1852):
        return None
    return dict(f, type=type_, callsign=callsign, tail=tail, alt=alt, airborne=alt > 0)


def near_field(r, park):
    """A report just above the park airport's ground: not believed for an
    aircraft that is not yet in the simulator."""
    elevation = park["alt_ft"] if park else NO_ELEVATION_FT
    return 0 < r["alt"] < NEAR_FIELD_BELOW_FT and abs(r["alt"] - elevation) <= NEAR_FIELD_FT


def stationary(a, b):
    return abs(a["lat"] - b["lat"]) <= STATIONARY_DEG and abs(a["lon"] - b["lon"]) <= STATIONARY_DEG


def taken_reports(rs, park):
    """The reports of one aircraft the intake takes: (sent, report). An
    airborne aircraft never stands still: a report of it at its last
    position is not taken."""
    taken = []
    for sent, r in rs:
        if taken and sent - taken[-1][0] <= MIN_REPORT_INTERVAL_S:
            continue
        if near_field(r, park):
            continue
        if taken and r["airborne"] and stationary(r, taken[-1][1]):
            continue
        taken.append((sent, r))
    return taken


def born(taken, speed, stands):
    """The first report from which the buffered aircraft can be created, or
    None: a second report must have come by the time the first is looked at
    (else the aircraft is dropped and the next report starts again); on the
    ground it must move, or stand on a stand."""
    for i, (sent, r) in enumerate(taken):
        lead = AIRBORNE_LEAD_S if r["airborne"] or r["speed"] == 0 else GROUND_LEAD_S
        window = (BUFFER_S - lead) * speed  # in capture seconds
        if i + 1 >= len(taken) or taken[i + 1][0] - sent > window:
            continue
        if r["airborne"] or not stationary(r, taken[i + 1][1]):
            return i
        if any(distance_m(r["lat"], r["lon"], la, lo) <= BIRTH_STAND_SEARCH_M for la, lo in stands):
            return i
    return None


def installed_classes(installed_types, classes):
    return {size_class(classes, t) for t in installed_types}


def percentile(values, q):
    if not values:
        return float("nan")
    values = sorted(values)
    return values[min(len(values) - 1, int(round(q * (len(values) - 1))))]


RT_STANDIN_START = re.compile(r"first pass began at wall clock ([0-9.]+)")


def replay_offset_s(trace_path, rt_standin_out):
    """The trace time at which rt-standin began its first pass: its own word
    for the wall clock then, on the clock of the trace's session line. None
    when either of them does not say (an older stand-in)."""
    for line in trace_summary.read_trace(trace_path):
        wall_at_t0 = line.get("wall_clock_at_t0_s") if line.get("kind") == "session" else None
        break
    else:
        wall_at_t0 = None
    try:
        with open(rt_standin_out, encoding="utf-8", errors="replace") as f:
            began = RT_STANDIN_START.search(f.read())
    except OSError:
        began = None
    if wall_at_t0 is None or began is None:
        return None
    return float(began.group(1)) - float(wall_at_t0)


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


def first_receptions(reports):
    """The reports without the repeats of airborne ones: RealTraffic sends a
    report again (the same time and position) when it has nothing newer, and
    the program drops a repeat of an airborne position (an airborne aircraft
    never stands still), so the report stays due when it first came. On the
    ground a repeat holds the aircraft where it is until it falls due, so it
    counts as it stands."""
    seen = set()
    for sent, f in reports:
        key = (f["epoch"], f["lat"], f["lon"], f["alt"])
        if f["alt"] <= 0 or key not in seen:
            seen.add(key)
            yield sent, f


class Track:
    """An object's positions in time order, kept as arrays of numbers (the
    altitude as a float): an hour's trace holds millions of frames."""

    __slots__ = ("t", "lat", "lon", "alt")

    def __init__(self):
        self.t, self.lat, self.lon = array.array("d"), array.array("d"), array.array("d")
        self.alt = array.array("f")

    def append(self, t, lat, lon, alt=float("nan")):
        self.t.append(t)
        self.lat.append(lat)
        self.lon.append(lon)
        self.alt.append(float("nan") if alt is None else alt)

    def __len__(self):
        return len(self.t)


class HeadingSamples:
    """The heading figure of one object's lines, taken as they come: a sample
    a second apart, airborne at both ends and fast enough, counts; it is off
    when its heading (the mean of both ends') lies more than HEADING_OFF_DEG
    off the direction of motion between them."""

    __slots__ = ("last", "samples", "off")

    def __init__(self):
        self.last, self.samples, self.off = None, 0, 0

    def add(self, t, lat, lon, heading, on_ground):
        last = self.last
        if last is not None and 0 <= t - last[0] < HEADING_SAMPLE_S:
            return
        self.last = (t, lat, lon, heading, on_ground)
        if last is None or t - last[0] > HEADING_GAP_S or heading is None or last[3] is None:
            return
        if on_ground or last[4]:
            return
        dt = t - last[0]
        if distance_m(last[1], last[2], lat, lon) / dt <= HEADING_FAST_KT * MPS_PER_KT:
            return
        motion = bearing_deg(last[1], last[2], lat, lon)
        mean = (last[3] + ((heading - last[3] + 180.0) % 360.0 - 180.0) / 2.0) % 360.0
        self.samples += 1
        self.off += angle_off_deg(motion, mean) > HEADING_OFF_DEG


class StillRuns:
    """The stretches (start, end, lat, lon) of STILL_S or more in which an
    object stood still on the ground (where), from its once-a-second states, and where and for
    how long it stood at its last state."""

    __slots__ = ("start", "last_t", "lat", "lon", "runs", "first")

    def __init__(self):
        self.start = self.last_t = self.lat = self.lon = None
        self.runs, self.first = [], None

    def add(self, t, lat, lon, on_ground):
        if self.first is None:
            self.first = (lat, lon)
        if on_ground and self.start is not None and self._near(lat, lon):
            self.last_t = t
            return
        self.close()
        self.start, self.last_t = (t, t) if on_ground else (None, None)
        self.lat, self.lon = lat, lon

    def _near(self, lat, lon):
        dlat = abs(lat - self.lat) * M_PER_DEG_LAT
        dlon = abs(lon - self.lon) * M_PER_DEG_LAT * math.cos(math.radians(lat))
        return dlat <= STILL_M and dlon <= STILL_M

    def close(self):
        if self.start is not None and self.last_t - self.start >= STILL_S:
            self.runs.append((self.start, self.last_t, self.lat, self.lon))

    def stood_at_end_s(self):
        return 0.0 if self.start is None else self.last_t - self.start


def object_tracks(trace_lines):
    """Created objects: id -> {"atc_id", "title", "added_t", "removed_t", "track": Track},
    and the trace's end: the time of the program's disconnect, else of the
    last line. Per-frame position lines are used when the trace has them,
    else the once-a-second states."""
    objects = {}
    disconnect_t = last_t = None
    for line in trace_lines:
        kind = line.get("kind")
        last_t = line.get("t", last_t)
        if kind == "change" and line.get("what") == "added":
            objects[line["id"]] = {"atc_id": line.get("atc_id", ""), "title": line.get("title", ""),
                                   "added_t": line["t"], "removed_t": None, "states": Track(), "frames": Track(),
                                   "state_headings": HeadingSamples(), "frame_headings": HeadingSamples(),
                                   "still": StillRuns()}
        elif kind == "change" and line.get("what") == "removed" and line.get("id") in objects:
            objects[line["id"]]["removed_t"] = line["t"]
        elif kind == "state" and line.get("id") in objects:
            o = objects[line["id"]]
            o["states"].append(line["t"], line["lat"], line["lon"], line.get("alt_ft"))
            o["state_headings"].add(line["t"], line["lat"], line["lon"], line.get("heading_deg"),
                                    line.get("on_ground", False))
            o["still"].add(line["t"], line["lat"], line["lon"], line.get("on_ground", False))
        elif kind == "position" and line.get("id") in objects:
            o = objects[line["id"]]
            o["frames"].append(line["t"], line["lat"], line["lon"], line.get("alt_ft"))
            o["frame_headings"].add(line["t"], line["lat"], line["lon"], line.get("heading_deg"),
                                    line.get("on_ground", False))
        elif kind == "disconnect":
            disconnect_t = line["t"] if disconnect_t is None else max(disconnect_t, line["t"])
    for o in objects.values():
        framed = len(o["frames"]) > 0
        o["track"] = o["frames"] if framed else o["states"]
        o["headings"] = o["frame_headings"] if framed else o["state_headings"]
        o["still"].close()
        del o["frames"], o["states"], o["frame_headings"], o["state_headings"]
    end_t = disconnect_t if disconnect_t is not None else (last_t or 0.0)
    return objects, end_t


def position_at(track, t):
    i = bisect.bisect_left(track.t, t)
    if i == 0 or i >= len(track):
        return None
    t0, t1 = track.t[i - 1], track.t[i]
    if t1 - t0 > 5:  # a gap: no position
        return None
    f = (t - t0) / (t1 - t0) if t1 > t0 else 0
    la0, lo0, al0 = track.lat[i - 1], track.lon[i - 1], track.alt[i - 1]
    return la0 + (track.lat[i] - la0) * f, lo0 + (track.lon[i] - lo0) * f, al0 + (track.alt[i] - al0) * f


def reports_move(dues):
    """True when some two of the reports [(due time, lat, lon)] lie
    STILL_REPORTS_MOVE_M or more apart, covered at STILL_REPORTS_KT or more."""
    for i, (t0, la0, lo0) in enumerate(dues):
        for t1, la1, lo1 in dues[i + 1:]:
            d = distance_m(la0, lo0, la1, lo1)
            if d >= STILL_REPORTS_MOVE_M and d >= STILL_REPORTS_KT * MPS_PER_KT * (t1 - t0):
                return True
    return False


def recreations(objs):
    """For one aircraft's objects: (created again within RECREATED_WITHIN_S,
    of them where the removed one had stood still on the ground)."""
    again = at_stand = 0
    objs = sorted(objs, key=lambda o: o["added_t"])
    for old, new in zip(objs, objs[1:]):
        if old["removed_t"] is None or not 0 <= new["added_t"] - old["removed_t"] <= RECREATED_WITHIN_S:
            continue
        again += 1
        still, first = old["still"], new["still"].first
        if still.stood_at_end_s() >= STILL_S and first is not None and \
                distance_m(still.lat, still.lon, first[0], first[1]) <= RECREATED_AT_STAND_M:
            at_stand += 1
    return again, at_stand


def kept_out_namesakes(eligible):
    """The aircraft that the program keeps out: a report of a new hexid whose
    callsign and type are a live aircraft's is dropped, so an aircraft all of
    whose reports come while another one of its callsign and type, reported
    first, is still reported never becomes a live aircraft."""
    spans = collections.defaultdict(list)  # (callsign, type) -> [(first sent, last sent, hexid)]
    for hexid, e in eligible.items():
        callsigns = {r["callsign"] for _, r in e["reports"] if r["callsign"]}
        for callsign in callsigns:
            spans[(callsign, e["type"])].append((e["reports"][0][0], e["reports"][-1][0], hexid))
    out = set()
    for named in spans.values():
        named.sort()
        for i, (first, last, hexid) in enumerate(named):
            if any(f0 < first and last <= l0 for f0, l0, h0 in named[:i] if h0 not in out):
                out.add(hexid)
    return out


def owned_objects(objects, eligible, trace_time):
    """hexid -> the ids of the objects that are that aircraft's: an object
    whose ATC ID is one of its names. Where several aircraft go by that name
    (a callsign that is only the type, "E50P"), the object is the one of them
    whose report due nearest the object's creation lies nearest to where the
    object appeared; the others are no more measured against it (the program
    keeps out a second aircraft of a live one's callsign and type, so by name
    alone its reports would be measured against the first one's object)."""
    named = collections.defaultdict(list)
    for hexid, e in eligible.items():
        for n in e["names"]:
            named[n].append(hexid)
    owned = collections.defaultdict(list)
    for oid, o in objects.items():
        candidates = named.get(o["atc_id"], [])
        if len(candidates) > 1 and len(o["track"]) > 0:
            t0, la0, lo0 = o["track"].t[0], o["track"].lat[0], o["track"].lon[0]

            def apart_m(hexid):
                sent, r = min(eligible[hexid]["reports"],
                              key=lambda sr: abs(trace_time(sr[0]) + REPORT_DUE_S - t0))
                return distance_m(la0, lo0, r["lat"], r["lon"])
            candidates = [min(candidates, key=apart_m)]
        for hexid in candidates:
            owned[hexid].append(oid)
    return owned


def figures(capture, trace_path, setup_dir, offset_s, speed=1.0, range_nm=40.0):
    with open(os.path.join(setup_dir, "replay.json")) as f:
        setup = json.load(f)
    user = setup["user"]
    installed_pairs = {tuple(p) for p in setup["installed"]}
    installed_types = {t for _, t in installed_pairs}
    airplanes = os.path.join(setup_dir, "install", "SimObjects", "Airplanes")
    installed_types |= {d[len("Replay_"):] for d in os.listdir(airplanes) if d.startswith("Replay_")}
    types = known_types()

    park = setup.get("park_airport")
    stands = [tuple(p) for p in park.get("stands", [])] if park else []
    classes = size_classes()
    shown_classes = installed_classes(installed_types, classes)

    # Every report as the feed takes it, with the capture seconds after the
    # replay's start at which rt-standin sent it.
    reports = collections.defaultdict(list)  # hexid -> [(sent, report)]
    sent_lines = list(replay_setup.read_capture(capture))
    for sent, (epoch, kind, data) in zip(sent_times([epoch for epoch, _, _ in sent_lines]), sent_lines):
        if kind != "traffic":
            continue
        f = replay_setup.traffic_fields(data)
        if not f or distance_m(user["lat"], user["lon"], f["lat"], f["lon"]) > range_nm * 1852:
            continue
        f["epoch"] = epoch
        r = feed_report(f, park)
        if r:
            reports[f["hexid"]].append((sent, r))

    eligible = {}
    for hexid, rs in reports.items():
        rs.sort(key=lambda r: r[0])
        taken = [(e, r) for e, r in taken_reports(rs, park) if r["type"] in types]
        if not taken:
            continue
        first = born(taken, speed, stands)
        if first is None:
            continue
        taken = taken[first:]
        last = taken[-1][1]
        type_ = taken[0][1]["type"]
        class_ = size_class(classes, type_)
        callsign_ok = any(r["callsign"] for _, r in taken)
        livery_reachable = type_ in installed_types or (class_ in CLASS_FALLBACK and class_ in shown_classes)
        if not callsign_ok or not livery_reachable or class_ not in shown_classes:
            continue
        if taken[-1][0] - taken[0][0] <= ELIGIBLE_SPAN_S:
            continue
        names = {n for _, r in taken for n in (r["callsign"], r["tail"]) if n}
        eligible[hexid] = {"names": names, "label": last["callsign"] or last["tail"], "type": type_,
                           "reports": taken,
                           "airline": (replay_setup.CALLSIGN_AIRLINE.match(last["callsign"]) or [None, ""])[1]}
    for hexid in kept_out_namesakes(eligible):
        del eligible[hexid]

    # The trace is read once for each figure's pass over it, never held whole.
    objects, program_end = object_tracks(trace_summary.read_trace(trace_path))
    def trace_time(sent):
        return offset_s + sent / speed

    by_name = owned_objects(objects, eligible, trace_time)

    # When the capture's last line went out, RealTraffic leaves, and with it
    # every live aircraft: the removal at a stream's end is judged before.
    traffic_end = trace_time(max((sent for sent in sent_times([e for e, _, _ in sent_lines])), default=0.0))
    field_ft = setup["airport"]["alt_ft"]
    created, delays, air_err, ground_err = {}, [], [], []
    moving_err, parked_dist, low_err = [], [], []
    still_moving, recreated, recreated_at_stand = [], [], []
    removal_delays, stayed = [], []
    livery_wanted = livery_got = 0
    for hexid, e in eligible.items():
        oids = by_name.get(hexid, [])
        if not oids:
            continue
        created[hexid] = oids
        pair_installed = (e["airline"], e["type"]) in installed_pairs
        livery_wanted += pair_installed
        delays.append(min(objects[o]["added_t"] for o in oids) - trace_time(e["reports"][0][0]))
        # Removed when the stream ended: the objects that existed then.
        stream_end = trace_time(e["reports"][-1][0]) + REPORT_DUE_S
        if stream_end + STREAM_END_ALLOWANCE_S < min(program_end, traffic_end):
            there = [objects[o] for o in oids if objects[o]["added_t"] <= stream_end]
            gone = [o["removed_t"] for o in there if o["removed_t"] is not None]
            if there and len(gone) == len(there):
                removal_delays.append(max(gone) - stream_end)
            if any(o["removed_t"] is None or o["removed_t"] > stream_end + STREAM_END_ALLOWANCE_S for o in there):
                stayed.append(e["label"])
        if pair_installed:
            wanted = f"Replay {e['type']} {e['airline']}"
            livery_got += any(objects[o]["title"] == wanted for o in oids)
        tracks = [objects[o]["track"] for o in oids]
        previous = None
        for sent, f in first_receptions(e["reports"]):
            moving = f["alt"] <= 0 and f["speed"] > 0 and not (previous and stationary(f, previous))
            previous = f
            for track in tracks:
                at = position_at(track, trace_time(sent) + REPORT_DUE_S)
                if at:
                    d = distance_m(at[0], at[1], f["lat"], f["lon"])
                    if f["alt"] > 0:
                        air_err.append(d)
                        if f["alt"] - field_ft < LOW_ABOVE_FIELD_FT and not math.isnan(at[2]):
                            low_err.append(at[2] - f["alt"])
                    else:
                        ground_err.append(d)
                        (moving_err if moving else parked_dist).append(d)
                    break
        dues = [(trace_time(sent) + REPORT_DUE_S, f["lat"], f["lon"]) for sent, f in e["reports"]]
        for o in oids:
            for start, end, lat, lon in objects[o]["still"].runs:
                meanwhile = [d for d in dues if start <= d[0] <= end]
                # Another aircraft of the same name stands elsewhere: the
                # object stood where this one's reports were.
                if not any(distance_m(lat, lon, la, lo) <= STILL_NEAR_M for _, la, lo in meanwhile):
                    continue
                if reports_move(meanwhile):
                    still_moving.append(f"{e['label']} {start:.0f}-{end:.0f} s")
        again, at_stand = recreations([objects[o] for o in oids])
        recreated += [e["label"]] * again
        recreated_at_stand += [e["label"]] * at_stand
    heading_samples = sum(o["headings"].samples for o in objects.values())
    heading_off = sum(o["headings"].off for o in objects.values())

    summary = trace_summary.summarise(trace_summary.read_trace(trace_path))
    jumps = frame_jumps.frame_jumps(trace_summary.read_trace(trace_path))
    return {
        "offset_s": offset_s,
        "speed": speed,
        "eligible": len(eligible),
        "created": len(created),
        "created_percent": round(100.0 * len(created) / len(eligible), 1) if eligible else 100.0,
        "not_created": sorted(eligible[h]["label"] for h in eligible if h not in created)[:30],
        "creation_delay_median_s": round(statistics.median(delays), 1) if delays else None,
        "air_error_median_m": round(percentile(air_err, 0.5), 1),
        "air_error_p95_m": round(percentile(air_err, 0.95), 1),
        "ground_error_median_m": round(percentile(ground_err, 0.5), 1),
        "ground_error_p95_m": round(percentile(ground_err, 0.95), 1),
        "air_error_reports": len(air_err),
        "ground_error_reports": len(ground_err),
        "ground_moving_error_median_m": round(percentile(moving_err, 0.5), 1),
        "ground_moving_error_p95_m": round(percentile(moving_err, 0.95), 1),
        "ground_moving_reports": len(moving_err),
        "parked_distance_median_m": round(percentile(parked_dist, 0.5), 1),
        "parked_distance_p95_m": round(percentile(parked_dist, 0.95), 1),
        "parked_reports": len(parked_dist),
        "heading_off_percent": round(100.0 * heading_off / heading_samples, 2) if heading_samples else float("nan"),
        "heading_samples": heading_samples,
        "low_altitude_error_median_ft": round(percentile([abs(x) for x in low_err], 0.5), 1),
        "low_altitude_above_percent":
            round(100.0 * sum(x > LOW_ABOVE_FT for x in low_err) / len(low_err), 2) if low_err else float("nan"),
        "low_altitude_reports": len(low_err),
        "still_while_reports_move": len(still_moving),
        "still_while_reports_move_examples": still_moving[:20],
        "recreated_within_60s": len(recreated),
        "recreated_at_stand": len(recreated_at_stand),
        "recreated_examples": sorted(recreated)[:20],
        "removal_after_stream_end_median_s": round(statistics.median(removal_delays), 1) if removal_delays else None,
        "stayed_after_stream_end": sorted(stayed)[:30],
        "liveries_wanted": livery_wanted,
        "liveries_got": livery_got,
        "liveries_percent": round(100.0 * livery_got / livery_wanted, 1) if livery_wanted else 100.0,
        "left_over": summary["untracked"],
        "left_over_callsigns": summary["untracked_callsigns"],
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
    print(f"  on the ground while moving median {f['ground_moving_error_median_m']} m, 95 % "
          f"{f['ground_moving_error_p95_m']} m; parked, from the report: median {f['parked_distance_median_m']} m, "
          f"95 % {f['parked_distance_p95_m']} m", file=out)
    print(f"heading off the motion     {f['heading_off_percent']} % of {f['heading_samples']} airborne samples "
          f"faster than {HEADING_FAST_KT:.0f} kt more than {HEADING_OFF_DEG:.0f} deg off", file=out)
    print(f"altitude below {LOW_ABOVE_FIELD_FT:.0f} ft       median |error| {f['low_altitude_error_median_ft']} ft, "
          f"{f['low_altitude_above_percent']} % more than {LOW_ABOVE_FT:.0f} ft above "
          f"({f['low_altitude_reports']} reports)", file=out)
    print(f"standing while reports move {f['still_while_reports_move']}" +
          (f" ({', '.join(f['still_while_reports_move_examples'][:5])})" if f["still_while_reports_move"] else ""),
          file=out)
    print(f"created again within {RECREATED_WITHIN_S:.0f} s {f['recreated_within_60s']}, of them where it stood "
          f"{f['recreated_at_stand']}" + (f" ({', '.join(f['recreated_examples'][:5])})" if f["recreated_examples"] else ""),
          file=out)
    print(f"matching liveries          {f['liveries_got']} of {f['liveries_wanted']} ({f['liveries_percent']} %)",
          file=out)
    stayed = f.get("stayed_after_stream_end", [])
    print(f"removed when streams ended median {f.get('removal_after_stream_end_median_s')} s after the last report "
          f"was due; {len(stayed)} stayed more than {STREAM_END_ALLOWANCE_S:.0f} s" +
          (f" ({', '.join(stayed)})" if stayed else ""), file=out)
    print(f"left over after the end    {f['left_over']}" +
          (f" ({', '.join(f['left_over_callsigns'])})" if f.get("left_over_callsigns") else ""), file=out)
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
