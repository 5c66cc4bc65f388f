#!/usr/bin/env python3
"""The replay figures over a small made-up capture and trace: which aircraft
are eligible, how created objects are matched to them, the position error at
the fitted lead, and the livery figure."""
import json
import os
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "replay"))
import replay_figures  # noqa: E402
import replay_setup  # noqa: E402

LAX_LAT, LAX_LON = 33.9425, -118.408
T0 = 1592423568.0
LEAD_S = 30


def aitfc(t, hexid, lat, lon, alt, callsign, type_, tail):
    return f"{t:.2f} : AITFC,{hexid},{lat:.5f},{lon:.5f},{alt},0,1,90,200,{callsign},{type_},{tail},SFO,LAX,{int(t)}\n"


class ReplayFiguresTest(unittest.TestCase):
    def test_figures(self):
        with tempfile.TemporaryDirectory() as d:
            capture = os.path.join(d, "capture.txt")
            lines = [f'{T0:.2f} : {{"ICAO": "KLAX", "QNH": "2996", "METAR": "", "NAME": "", "IATA": "LAX", "DISTNM": 0.0}}\n']
            for s in range(0, 121, 5):  # SWA123 flies east for two minutes
                lines.append(aitfc(T0 + s, 111, LAX_LAT, LAX_LON + s * 1e-3, 3000, "SWA123", "B738", "N8604K"))
            for s in range(0, 31, 5):  # a short visit: not eligible
                lines.append(aitfc(T0 + s, 222, LAX_LAT + 0.01, LAX_LON, 2000, "N12345", "C172", "N12345"))
            for s in range(0, 121, 5):  # too far away: not eligible
                lines.append(aitfc(T0 + s, 333, LAX_LAT + 5, LAX_LON, 30000, "UAL1", "B738", "N1UA"))
            for s in range(0, 121, 5):  # eligible, never created
                lines.append(aitfc(T0 + s, 444, LAX_LAT - 0.02, LAX_LON, 5000, "SWA456", "B738", "N456WN"))
            open(capture, "w").writelines(sorted(lines, key=lambda l: float(l.split(" : ")[0])))
            setup = os.path.join(d, "setup")
            self.assertEqual(replay_setup.main(["replay_setup", capture, setup]), 0)
            installed = json.load(open(os.path.join(setup, "replay.json")))["installed"]
            self.assertIn(["SWA", "B738"], installed)

            # The object follows the reports LEAD_S later, 20 m north of them.
            offset = 10.0
            trace = [{"t": 0.0, "kind": "connect", "client": 1},
                     {"t": offset + LEAD_S - 1, "kind": "change", "what": "added", "id": 100, "atc_id": "SWA123",
                      "title": "Replay B738 SWA"}]
            for s in range(0, 121):
                trace.append({"t": offset + LEAD_S + s, "kind": "state", "id": 100, "lat": LAX_LAT + 20 / 111195.0,
                              "lon": LAX_LON + s * 1e-3, "on_ground": False})
            trace_path = os.path.join(d, "trace.jsonl")
            with open(trace_path, "w") as f:
                f.writelines(json.dumps(l) + "\n" for l in trace)

            fig = replay_figures.figures(capture, trace_path, setup, offset_s=offset)
            self.assertEqual(fig["eligible"], 2)
            self.assertEqual(fig["created"], 1)
            self.assertEqual(len(fig["not_created"]), 1)
            self.assertIn(fig["not_created"][0], ("SWA456", "N456WN"))
            self.assertEqual(fig["lead_median_s"], LEAD_S)
            self.assertAlmostEqual(fig["air_error_median_m"], 20, delta=1)
            self.assertEqual(fig["liveries_wanted"], 2)
            self.assertEqual(fig["liveries_got"], 1)
            self.assertEqual(fig["left_over"], 1)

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
        # LEAD_S after they were sent.
        with tempfile.TemporaryDirectory() as d:
            capture = os.path.join(d, "capture.txt")
            lines = [f'{T0 + 20:.2f} : {{"ICAO": "KLAX", "QNH": "2996", "METAR": "", "NAME": "", "IATA": "LAX", "DISTNM": 0.0}}\n',
                     aitfc(T0, 111, LAX_LAT, LAX_LON, 3000, "SWA123", "B738", "N8604K")]
            lines += [aitfc(T0 + 20 + s, 111, LAX_LAT, LAX_LON + s * 1e-3, 3000, "SWA123", "B738", "N8604K")
                      for s in range(0, 121, 5)]
            open(capture, "w").writelines(lines)
            setup = os.path.join(d, "setup")
            self.assertEqual(replay_setup.main(["replay_setup", capture, setup]), 0)
            trace = [{"t": LEAD_S - 1, "kind": "change", "what": "added", "id": 100, "atc_id": "SWA123",
                      "title": "Replay B738 SWA"}]
            trace += [{"t": LEAD_S + s, "kind": "state", "id": 100, "lat": LAX_LAT, "lon": LAX_LON + s * 1e-3,
                       "on_ground": False} for s in range(0, 121)]
            trace_path = os.path.join(d, "trace.jsonl")
            with open(trace_path, "w") as f:
                f.writelines(json.dumps(l) + "\n" for l in trace)
            fig = replay_figures.figures(capture, trace_path, setup, offset_s=0.0)
            self.assertEqual(fig["lead_median_s"], LEAD_S)
            self.assertLess(fig["air_error_median_m"], 1)

if __name__ == "__main__":
    unittest.main()
