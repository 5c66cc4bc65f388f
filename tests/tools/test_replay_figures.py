#!/usr/bin/env python3
"""The replay figures over a small made-up capture and trace: which aircraft
are eligible by the program's rules, how created objects are matched to them,
the position error at each report's due time, the livery figure, what is left
over, the frames with a jump, and how the objects move against the reports
(heading, altitude low over the field, standing while the reports move,
created again, ground error while moving apart from the parked distance)."""
import gzip
import json
import os
import shutil
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "replay"))
import frame_jumps  # noqa: E402
import replay_figures  # noqa: E402
import replay_setup  # noqa: E402

LAX_LAT, LAX_LON = 33.9425, -118.408
T0 = 1592423568.0
DUE_S = 30
# The capture's first line is this much younger than the oldest lines, as in
# the real captures whose lines are in the order received: every line older
# than the first goes out at once.
FIRST_LINE_AHEAD_S = 10


def aitfc(t, hexid, lat, lon, alt, callsign, type_, tail, speed=200):
    return (f"{t:.2f} : AITFC,{hexid},{lat:.5f},{lon:.5f},{alt},0,1,90,{speed},{callsign},{type_},{tail},SFO,LAX,"
            f"{int(t)}\n")


class ReplayFiguresTest(unittest.TestCase):
    def test_figures(self):
        with tempfile.TemporaryDirectory() as d:
            capture = os.path.join(d, "capture.txt")
            first = f'{T0 + FIRST_LINE_AHEAD_S:.2f} : {{"ICAO": "KLAX", "QNH": "2996", "METAR": "", "NAME": "", "IATA": "LAX", "DISTNM": 0.0}}\n'
            lines = []
            for s in range(0, 121, 5):  # SWA123 flies east for two minutes
                lines.append(aitfc(T0 + s, 11111, LAX_LAT, LAX_LON + s * 1e-3, 3000, "SWA123", "B738", "N8604K"))
            for s in range(0, 31, 5):  # a short visit: not eligible
                lines.append(aitfc(T0 + s, 22222, LAX_LAT + 0.01, LAX_LON, 2000, "N12345", "C172", "N12345"))
            for s in range(0, 121, 5):  # too far away: not eligible
                lines.append(aitfc(T0 + s, 33333, LAX_LAT + 5, LAX_LON, 30000, "UAL1", "B738", "N1UA"))
            for s in range(0, 121, 5):  # eligible, never created
                lines.append(aitfc(T0 + s, 44444, LAX_LAT - 0.02, LAX_LON + s * 1e-3, 5000, "SWA456", "B738", "N456WN"))
            # The program's rules: none of these is eligible.
            for s in range(0, 121, 5):
                # a hexid of 10000 or less
                lines.append(aitfc(T0 + s, 9999, LAX_LAT - 0.03, LAX_LON, 5000, "SWA457", "B738", "N457WN"))
                # the type only in every eighth report: the buffered aircraft
                # never has two positions when it is due
                lines.append(aitfc(T0 + s, 55555, LAX_LAT - 0.04, LAX_LON, 5000, "SWA458",
                                   "B738" if s % 40 == 0 else "", "N458WN"))
                # 35 kt at 3000 ft is on the ground, 20 nm from the park airport
                lines.append(aitfc(T0 + s, 66666, LAX_LAT + 0.33, LAX_LON, 3000, "N66666", "C172", "N66666", speed=35))
                # standing still at LAX, not on a stand
                lines.append(aitfc(T0 + s, 77777, 33.9460, -118.4000, 0, "SWA459", "B738", "N459WN", speed=0))
                # airborne, reported again and again at one position
                lines.append(aitfc(T0 + s, 77778, LAX_LAT - 0.06, LAX_LON, 5000, "SWA461", "B738", "N461WN"))
                # a Heavy type without an installed livery
                lines.append(aitfc(T0 + s, 88888, LAX_LAT - 0.05, LAX_LON, 5000, "QFA12", "A388", "VHOQA"))
            for s in range(0, 121, 5):  # taxiing at LAX: eligible
                lines.append(aitfc(T0 + s, 99999, 33.9460, -118.4000 + s * 2e-4, 0, "SWA460", "B738", "N460WN",
                                   speed=15))
            with open(capture, "w") as f:
                f.writelines([first] + sorted(lines, key=lambda l: float(l.split(" : ")[0])))
            setup = os.path.join(d, "setup")
            self.assertEqual(replay_setup.main(["replay_setup", capture, setup]), 0)
            with open(os.path.join(setup, "replay.json")) as f:
                replay = json.load(f)
            self.assertIn(["SWA", "B738"], replay["installed"])
            self.assertEqual(replay["park_airport"]["icao"], "KLAX", "the stand fixture makes KLAX the park airport")
            # Without the A388: a Heavy reaches no livery of another type.
            shutil.rmtree(os.path.join(setup, "install", "SimObjects", "Airplanes", "Replay_A388"))
            replay["installed"].remove(["QFA", "A388"])
            with open(os.path.join(setup, "replay.json"), "w") as f:
                json.dump(replay, f)

            # The object is 20 m north of each report DUE_S after rt-standin
            # sent it: the reports of the first FIRST_LINE_AHEAD_S seconds went
            # out at once, the later ones FIRST_LINE_AHEAD_S before their time.
            offset = 10.0
            trace = [{"t": 0.0, "kind": "connect", "client": 1},
                     {"t": offset + DUE_S - 1, "kind": "change", "what": "added", "id": 100, "atc_id": "SWA123",
                      "title": "Replay B738 SWA"}]
            for s in range(0, 121):
                sent = max(0, s - FIRST_LINE_AHEAD_S)
                trace.append({"t": offset + DUE_S + sent, "kind": "state", "id": 100,
                              "lat": LAX_LAT + 20 / 111195.0, "lon": LAX_LON + s * 1e-3, "on_ground": False})
            trace_path = os.path.join(d, "trace.jsonl")
            with open(trace_path, "w") as f:
                f.writelines(json.dumps(l) + "\n" for l in trace)

            fig = replay_figures.figures(capture, trace_path, setup, offset_s=offset)
            self.assertEqual(fig["eligible"], 3)
            self.assertEqual(fig["created"], 1)
            self.assertEqual(fig["not_created"], ["SWA456", "SWA460"])
            self.assertAlmostEqual(fig["air_error_median_m"], 20, delta=1)
            self.assertAlmostEqual(fig["air_error_p95_m"], 20, delta=1)
            self.assertEqual(fig["liveries_wanted"], 1, "counted over the created aircraft")
            self.assertEqual(fig["liveries_got"], 1)
            self.assertEqual(fig["left_over"], 1, "never removed")
            self.assertEqual(fig["stayed_after_stream_end"], [], "the program did not outlast the allowance")

            # The program ran on for minutes; while SWA123's stream ended with
            # the capture (RealTraffic leaves then), it is not judged.
            last_due = offset + 120 - FIRST_LINE_AHEAD_S + DUE_S
            with open(trace_path, "a") as f:
                f.write(json.dumps({"t": last_due + 300, "kind": "disconnect", "client": 1}) + "\n")
            fig = replay_figures.figures(capture, trace_path, setup, offset_s=offset)
            self.assertEqual(fig["stayed_after_stream_end"], [])
            # The capture ran on too: SWA123 stayed after its stream ended;
            # removed 20 s after its last report was due, it would not.
            with open(capture, "a") as f:
                f.write(first.replace(f"{T0 + FIRST_LINE_AHEAD_S:.2f}", f"{T0 + 600:.2f}"))
            fig = replay_figures.figures(capture, trace_path, setup, offset_s=offset)
            self.assertEqual(fig["stayed_after_stream_end"], ["SWA123"])
            with open(trace_path) as f:
                lines = f.readlines()
            lines.insert(-1, json.dumps({"t": last_due + 20, "kind": "change", "what": "removed", "id": 100}) + "\n")
            with open(trace_path, "w") as f:
                f.writelines(lines)
            fig = replay_figures.figures(capture, trace_path, setup, offset_s=offset)
            self.assertEqual(fig["stayed_after_stream_end"], [])
            self.assertAlmostEqual(fig["removal_after_stream_end_median_s"], 20, delta=0.5)
            self.assertEqual(fig["frame_jumps"], 0)

            # A finished replay keeps its trace compressed: the same figures.
            with open(trace_path, "rb") as f, gzip.open(trace_path + ".gz", "wb") as z:
                z.write(f.read())
            from_gz = replay_figures.figures(capture, trace_path + ".gz", setup, offset_s=offset)
            self.assertEqual(json.dumps(from_gz, sort_keys=True), json.dumps(fig, sort_keys=True))  # NaN for no ground

    def test_the_offset_is_rt_standins_start_on_the_traces_clock(self):
        session = {"t": 0.0, "kind": "session", "simulator": "S", "wall_clock_at_t0_s": 1767000000.25}
        cases = [  # (session line, rt-standin's output, offset)
            (session, "rt-standin: 10 traffic and 1 weather datagrams sent in 1 pass\n"
                      "rt-standin: the first pass began at wall clock 1767000012.750000\n", 12.5),
            ({"t": 0.0, "kind": "session", "simulator": "S"}, "the first pass began at wall clock 1767000012.75", None),
            (session, "rt-standin: 10 traffic and 1 weather datagrams sent in 1 pass\n", None),
            ({"t": 0.0, "kind": "connect", "client": 1}, "the first pass began at wall clock 1767000012.75", None),
        ]
        with tempfile.TemporaryDirectory() as d:
            trace, out = os.path.join(d, "trace.jsonl"), os.path.join(d, "rt-standin.out")
            for first_line, said, offset in cases:
                with open(trace, "w") as f:
                    f.write(json.dumps(first_line) + "\n")
                with open(out, "w") as f:
                    f.write(said)
                got = replay_figures.replay_offset_s(trace, out)
                if offset is None:
                    self.assertIsNone(got, said)
                else:
                    self.assertAlmostEqual(got, offset, places=6)
            self.assertIsNone(replay_figures.replay_offset_s(trace, os.path.join(d, "missing.out")))

    def test_lines_go_out_one_after_the_other(self):
        # A line whose own offset has passed goes out right after the line
        # ahead of it, so its report reaches the program then.
        cases = [
            ("in order", [100, 101, 103], [0, 1, 3]),
            ("a little older: after the one ahead of it", [100, 110, 104, 111], [0, 10, 10, 11]),
            ("older than the start: at once", [100, 90, 101], [0, 0, 1]),
            ("a session an hour on", [100, 105, 3705, 3706], [0, 5, 5, 6]),
        ]
        for what, epochs, sent in cases:
            self.assertEqual(replay_figures.sent_times(epochs), sent, what)

    def test_send_offsets_follow_rt_standin(self):
        # The cases of rt-standin's own offsets test: the figures place every
        # report where the stand-in sent it.
        cases = [
            ("in order", [100, 101, 103], [0, 1, 3]),
            ("a little older: its own offset, at once when past", [100, 110, 104, 111], [0, 10, 4, 11]),
            ("older than the start: at once", [100, 90, 101], [0, 0, 1]),
            ("a session nine hours back", [32500, 32501, 100, 102], [0, 1, 1, 3]),
            ("a session an hour on", [100, 105, 3705, 3706], [0, 5, 5, 6]),
        ]
        for what, epochs, offsets in cases:
            self.assertEqual(replay_setup.send_offsets(epochs), offsets, what)

    def test_a_report_older_than_the_first_line_does_not_shift_the_others(self):
        # As in a real capture: the first line (weather) is newer than a
        # report after it. rt-standin sends that report at once and the
        # others at their pace from the first line; the object follows them
        # DUE_S after they were sent.
        with tempfile.TemporaryDirectory() as d:
            capture = os.path.join(d, "capture.txt")
            lines = [f'{T0 + 20:.2f} : {{"ICAO": "KLAX", "QNH": "2996", "METAR": "", "NAME": "", "IATA": "LAX", "DISTNM": 0.0}}\n',
                     aitfc(T0, 11111, LAX_LAT, LAX_LON, 3000, "SWA123", "B738", "N8604K")]
            lines += [aitfc(T0 + 20 + s, 11111, LAX_LAT, LAX_LON + s * 1e-3, 3000, "SWA123", "B738", "N8604K")
                      for s in range(0, 121, 5)]
            open(capture, "w").writelines(lines)
            setup = os.path.join(d, "setup")
            self.assertEqual(replay_setup.main(["replay_setup", capture, setup]), 0)
            trace = [{"t": DUE_S - 1, "kind": "change", "what": "added", "id": 100, "atc_id": "SWA123",
                      "title": "Replay B738 SWA"}]
            trace += [{"t": DUE_S + s, "kind": "state", "id": 100, "lat": LAX_LAT, "lon": LAX_LON + s * 1e-3,
                       "on_ground": False} for s in range(0, 121)]
            trace_path = os.path.join(d, "trace.jsonl")
            with open(trace_path, "w") as f:
                f.writelines(json.dumps(l) + "\n" for l in trace)
            fig = replay_figures.figures(capture, trace_path, setup, offset_s=0.0)
            self.assertLess(fig["air_error_median_m"], 1)

class MotionFiguresTest(unittest.TestCase):
    """The figures of how the objects move against the reports: the heading
    off the motion, the altitude low over the field, an object standing while
    its reports move, aircraft created again (at their stands), and the ground
    error while moving apart from the parked distance."""

    def test_motion_figures(self):
        with tempfile.TemporaryDirectory() as d:
            capture = os.path.join(d, "capture.txt")
            weather = f'{T0:.2f} : {{"ICAO": "KLAX", "QNH": "2996", "METAR": "", "NAME": "", "IATA": "LAX", "DISTNM": 0.0}}\n'
            klax = replay_setup.park_airport(replay_setup.read_airports()[0]["KLAX"], os.path.join(d, "probe"))
            stand_lat, stand_lon = klax["stands"][0]
            field_ft = klax["alt_ft"]
            lines = [weather]
            low_ft = field_ft + 700
            for s in range(0, 121, 5):
                # SWA100 descends low over the field, flying east at 180 kt
                lines.append(aitfc(T0 + s, 11100, LAX_LAT - 0.1, LAX_LON + s * 1e-3, int(low_ft), "SWA100", "B738",
                                   "N100", speed=180))
                # SWA200 flies east at 5000 ft
                lines.append(aitfc(T0 + s, 11200, LAX_LAT + 0.1, LAX_LON + s * 1e-3, 5000, "SWA200", "B738", "N200",
                                   speed=180))
                # SWA300 rolls along the ground at 80 kt, 41 m/s
                lines.append(aitfc(T0 + s, 11300, 33.9460, -118.4000 + s * 4.5e-4, 0, "SWA300", "B738", "N300",
                                   speed=80))
                # SWA400 stands on a stand
                lines.append(aitfc(T0 + s, 11400, stand_lat, stand_lon, 0, "SWA400", "B738", "N400", speed=0))
            with open(capture, "w") as f:
                f.writelines(lines)
            setup = os.path.join(d, "setup")
            self.assertEqual(replay_setup.main(["replay_setup", capture, setup]), 0)

            offset = 10.0
            start, end = offset + DUE_S - 1, offset + DUE_S + 125
            trace = [{"t": 0.0, "kind": "connect", "client": 1}]
            lives = {100: "SWA100", 200: "SWA200", 300: "SWA300", 400: "SWA400"}
            trace += [{"t": start, "kind": "change", "what": "added", "id": oid, "atc_id": name,
                       "title": "Replay B738 SWA"} for oid, name in lives.items()]
            north_m = 15 / 111195.0
            for k in range(0, 127):
                t = start + k
                s = t - offset - DUE_S  # the capture second due now
                # SWA100 follows at 250 ft above its reports, its nose north
                # for the second minute.
                trace.append({"t": t, "kind": "state", "id": 100, "lat": LAX_LAT - 0.1, "lon": LAX_LON + s * 1e-3,
                              "alt_ft": low_ft + 250, "heading_deg": 90.0 if s < 60 else 0.0, "on_ground": False})
                # SWA200 follows 250 ft high where that is no low report.
                if t < offset + 90 or t >= offset + 110:
                    trace.append({"t": t, "kind": "state", "id": 200 if t < offset + 90 else 201,
                                  "lat": LAX_LAT + 0.1, "lon": LAX_LON + s * 1e-3, "alt_ft": 5250.0,
                                  "heading_deg": 90.0, "on_ground": False})
                # SWA300's object stands where the roll began.
                trace.append({"t": t, "kind": "state", "id": 300, "lat": 33.9460, "lon": -118.4000, "alt_ft": field_ft,
                              "heading_deg": 90.0, "on_ground": True})
                # SWA400 stands 15 m off its stand; removed and created again
                # where it stood.
                if t < offset + 100 or t >= offset + 105:
                    trace.append({"t": t, "kind": "state", "id": 400 if t < offset + 100 else 401,
                                  "lat": stand_lat + north_m, "lon": stand_lon, "alt_ft": field_ft,
                                  "heading_deg": 0.0, "on_ground": True})
                if t == offset + 89:
                    trace.append({"t": t + 0.5, "kind": "change", "what": "removed", "id": 200})
                if t == offset + 109:
                    trace.append({"t": t + 0.5, "kind": "change", "what": "added", "id": 201, "atc_id": "SWA200",
                                  "title": "Replay B738 SWA"})
                if t == offset + 99:
                    trace.append({"t": t + 0.5, "kind": "change", "what": "removed", "id": 400})
                if t == offset + 104:
                    trace.append({"t": t + 0.5, "kind": "change", "what": "added", "id": 401, "atc_id": "SWA400",
                                  "title": "Replay B738 SWA"})
            trace_path = os.path.join(d, "trace.jsonl")
            with open(trace_path, "w") as f:
                f.writelines(json.dumps(l) + "\n" for l in trace)

            fig = replay_figures.figures(capture, trace_path, setup, offset_s=offset)
            self.assertEqual(fig["created"], 4)
            # A sample a second, airborne and fast: SWA100's and SWA200's
            # (none across SWA200's 20 s without an object); SWA100's nose
            # is off from the second minute on, and at the turn.
            self.assertEqual(fig["heading_samples"], 126 + 60 + 45)
            self.assertAlmostEqual(fig["heading_off_percent"], round(100.0 * 66 / 231, 2))
            # Only SWA100's reports lie low over the field.
            self.assertEqual(fig["low_altitude_reports"], 25)
            self.assertAlmostEqual(fig["low_altitude_error_median_ft"], 250, delta=1)
            self.assertEqual(fig["low_altitude_above_percent"], 100.0)
            # SWA300 stood for two minutes while its reports rolled 4.9 km;
            # SWA400 stands while its reports stand.
            self.assertEqual(fig["still_while_reports_move"], 1)
            self.assertTrue(fig["still_while_reports_move_examples"][0].startswith("SWA300"))
            self.assertEqual(fig["recreated_within_60s"], 2)
            self.assertEqual(fig["recreated_examples"], ["SWA200", "SWA400"])
            self.assertEqual(fig["recreated_at_stand"], 1, "SWA400 came back where it stood")
            # On the ground SWA300 moves, SWA400 is parked 15 m from its
            # reports: no following error.
            self.assertEqual(fig["ground_moving_reports"], 25)
            self.assertGreater(fig["ground_moving_error_median_m"], 1000)
            self.assertEqual(fig["parked_reports"] + fig["ground_moving_reports"], fig["ground_error_reports"])
            self.assertAlmostEqual(fig["parked_distance_median_m"], 15, delta=0.5)


    def test_an_object_is_measured_against_its_own_aircraft_not_a_namesake(self):
        # Two business jets whose callsign is only their type, 5 km apart,
        # the second reported from a little after the first: the program
        # creates the first and keeps the second out (a live aircraft of that
        # callsign and type exists). The object follows the first one's
        # reports; the second one is no aircraft the program should show,
        # and its reports are no error of the object.
        with tempfile.TemporaryDirectory() as d:
            capture = os.path.join(d, "capture.txt")
            lines = [f'{T0:.2f} : {{"ICAO": "KLAX", "QNH": "2996", "METAR": "", "NAME": "", "IATA": "LAX", "DISTNM": 0.0}}\n']
            for s in range(0, 121, 5):
                lines.append(aitfc(T0 + s, 11600, LAX_LAT, LAX_LON + s * 1e-3, 9000, "E50P", "E50P", ""))
                if s > 0:
                    lines.append(aitfc(T0 + s, 11700, LAX_LAT + 0.045, LAX_LON + s * 1e-3, 9000, "E50P", "E50P", ""))
            with open(capture, "w") as f:
                f.writelines(lines)
            setup = os.path.join(d, "setup")
            self.assertEqual(replay_setup.main(["replay_setup", capture, setup]), 0)
            offset = 10.0
            trace = [{"t": offset + DUE_S - 1, "kind": "change", "what": "added", "id": 100, "atc_id": "E50P",
                      "title": "Replay E50P Generic"}]
            for s in range(0, 121):
                trace.append({"t": offset + DUE_S + s, "kind": "state", "id": 100, "lat": LAX_LAT,
                              "lon": LAX_LON + s * 1e-3, "heading_deg": 90.0, "on_ground": False})
            trace_path = os.path.join(d, "trace.jsonl")
            with open(trace_path, "w") as f:
                f.writelines(json.dumps(l) + "\n" for l in trace)
            fig = replay_figures.figures(capture, trace_path, setup, offset_s=offset)
            self.assertEqual(fig["eligible"], 1)
            self.assertEqual(fig["created"], 1)
            self.assertLess(fig["air_error_p95_m"], 50)

    def test_an_object_standing_apart_from_a_namesakes_reports_is_no_fault(self):
        # Two aircraft report the same callsign: one stands on a stand, the
        # other rolls along 2 km away and its object follows it. The object
        # on the stand stands where its own reports are.
        with tempfile.TemporaryDirectory() as d:
            klax = replay_setup.park_airport(replay_setup.read_airports()[0]["KLAX"], os.path.join(d, "probe"))
            stand_lat, stand_lon = klax["stands"][0]
            capture = os.path.join(d, "capture.txt")
            lines = [f'{T0:.2f} : {{"ICAO": "KLAX", "QNH": "2996", "METAR": "", "NAME": "", "IATA": "LAX", "DISTNM": 0.0}}\n']
            for s in range(0, 121, 5):
                lines.append(aitfc(T0 + s, 11400, stand_lat, stand_lon, 0, "SWA400", "B738", "N400", speed=0))
                lines.append(aitfc(T0 + s, 11500, stand_lat + 0.02, stand_lon + s * 4.5e-4, 0, "SWA400", "B738",
                                   "N500", speed=80))
            with open(capture, "w") as f:
                f.writelines(lines)
            setup = os.path.join(d, "setup")
            self.assertEqual(replay_setup.main(["replay_setup", capture, setup]), 0)
            offset = 10.0
            start = offset + DUE_S - 1
            trace = [{"t": start, "kind": "change", "what": "added", "id": oid, "atc_id": "SWA400",
                      "title": "Replay B738 SWA"} for oid in (100, 101)]
            for k in range(0, 127):
                t, s = start + k, k - 1
                trace.append({"t": t, "kind": "state", "id": 100, "lat": stand_lat, "lon": stand_lon,
                              "heading_deg": 0.0, "on_ground": True})
                trace.append({"t": t, "kind": "state", "id": 101, "lat": stand_lat + 0.02,
                              "lon": stand_lon + s * 4.5e-4 / 5, "heading_deg": 90.0, "on_ground": True})
            trace_path = os.path.join(d, "trace.jsonl")
            with open(trace_path, "w") as f:
                f.writelines(json.dumps(l) + "\n" for l in trace)
            fig = replay_figures.figures(capture, trace_path, setup, offset_s=offset)
            self.assertEqual(fig["created"], 2)
            self.assertEqual(fig["still_while_reports_move"], 0)


def position(t, lat=LAX_LAT, lon=LAX_LON, heading=90.0, pitch=0.0, bank=0.0, on_ground=True, oid=100):
    return {"t": t, "kind": "position", "id": oid, "lat": lat, "lon": lon, "heading_deg": heading,
            "pitch_deg": pitch, "bank_deg": bank, "on_ground": on_ground}


class FrameJumpsTest(unittest.TestCase):
    M_PER_DEG = 111195.0

    def test_changes_beyond_the_per_tick_limits_between_two_frames(self):
        frame = 1 / 30  # 3.3 ticks, 5.3 with the jitter allowance
        # (case, second line, the jumps it shows)
        cases = [
            ("a taxi at 20 kt", position(frame, lon=LAX_LON + 0.34 / self.M_PER_DEG), []),
            ("a ground snap of 10 m", position(frame, lat=LAX_LAT + 10 / self.M_PER_DEG), ["position"]),
            ("250 kt on the ground", position(frame, lat=LAX_LAT + 6.0 / self.M_PER_DEG), []),
            ("300 kt on the ground", position(frame, lat=LAX_LAT + 8.2 / self.M_PER_DEG), ["position"]),
            ("300 kt in the air", position(frame, lat=LAX_LAT + 8.2 / self.M_PER_DEG, on_ground=False), []),
            ("a ground turn at 0.6 degrees a tick", position(frame, heading=93.1), []),
            ("a ground turn snapping 10 degrees", position(frame, heading=100.0), ["heading"]),
            ("an air turn of 30 degrees", position(frame, heading=120.0, on_ground=False), []),
            ("an air turn of 45 degrees", position(frame, heading=135.0, on_ground=False), ["heading"]),
            ("a ground turn across north", position(frame, heading=359.5), []),
            ("rotation pitch", position(frame, pitch=-1.0), []),
            ("a pitch snap of 3 degrees", position(frame, pitch=-3.0), ["pitch"]),
            ("a bank snap of 2 degrees", position(frame, bank=2.0), ["bank"]),
            ("everything at once", position(frame, lat=LAX_LAT + 1e-3, heading=270, pitch=5, bank=-10),
             ["position", "heading", "pitch", "bank"]),
            ("a long gap allows a long way", position(2.0, lat=LAX_LAT + 100 / self.M_PER_DEG), []),
        ]
        for case, second, expected in cases:
            start = position(0.0, heading=1.0 if "north" in case else 90.0)
            jumps = frame_jumps.frame_jumps([start, second])
            self.assertEqual([j["what"] for j in jumps], expected, case)

    def test_each_object_is_compared_with_itself_and_anew_after_its_creation(self):
        far = LAX_LAT + 0.1
        lines = [position(0.0, oid=100), position(0.01, lat=far, oid=101), position(0.03, oid=100),
                 {"t": 0.04, "kind": "change", "what": "added", "id": 100},
                 position(0.05, lat=far, oid=100), position(0.06, lat=far, oid=101)]
        self.assertEqual(frame_jumps.frame_jumps(lines), [])
        lines.append(position(0.07, oid=101))
        self.assertEqual([(j["id"], j["what"]) for j in frame_jumps.frame_jumps(lines)], [(101, "position")])


if __name__ == "__main__":
    unittest.main()
