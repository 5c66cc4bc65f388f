#!/usr/bin/env python3
"""The trace summary over a small hand-made trace: live and static creations,
parking, the program's removals, a refused title, an object the simulator
took out by itself, and one left over at the program's disconnect."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "trace-summary"))
import trace_summary  # noqa: E402


def state(t, oid, lat, on_ground=True):
    return {"t": t, "kind": "state", "id": oid, "lat": lat, "lon": 8.0, "on_ground": on_ground}


def added(t, oid, atc_id, title):
    return {"t": t, "kind": "change", "what": "added", "id": oid, "atc_id": atc_id, "title": title}


def removed(t, oid):
    return {"t": t, "kind": "change", "what": "removed", "id": oid}


class TraceSummaryTest(unittest.TestCase):
    def test_counts(self):
        lines = [
            {"t": 0.0, "kind": "connect", "client": 1},
            state(0.0, 100, 50.0),  # background: never counted
            {"t": 1.0, "kind": "call", "client": 1, "send_id": 7, "op": "AICreateNonATCAircraft", "args": {"title": "Refused A320"}},
            {"t": 1.1, "kind": "exception", "client": 1, "send_id": 7, "name": "CREATE_OBJECT_FAILED"},
            added(2.0, 101, "DLH1", "Lufthansa A320"),
            added(2.0, 102, "BAW2", "British A320"),
            added(2.0, 103, "EZY3*", "easyJet A319"),
            added(2.0, 104, "AFR4", "Lufthansa A320"),
        ]
        # 101 stands still for 70 s (parked), 102 moves every second; the
        # states of an older trace do not say whether the engines run.
        lines += [state(3.0 + s, 101, 50.1) for s in range(71)]
        lines += [state(3.0 + s, 102, 50.2 + s * 1e-4) for s in range(71)]
        lines += [
            {"t": 80.0, "kind": "call", "client": 1, "send_id": 9, "op": "AIRemoveObject", "args": {"object": 102}},
            removed(80.1, 102),
            removed(85.0, 104),  # the simulator removed it by itself
            removed(90.0, 101), removed(90.0, 103),  # the program went away without removing them
            {"t": 90.0, "kind": "disconnect", "client": 1},
        ]
        s = trace_summary.summarise(lines)
        self.assertEqual(s["live_created"], 3)
        self.assertEqual(s["static_created"], 1)
        self.assertEqual(s["most_at_once"], 4)
        self.assertEqual(s["parked"], 1)
        self.assertEqual(s["removed_by_program"], 1)
        self.assertEqual(s["left_over"], 2)
        self.assertEqual(s["left_over_callsigns"], ["DLH1", "EZY3*"])
        self.assertEqual(s["left_over_live"], 1)
        self.assertEqual(s["untracked"], 1)  # DLH1 had no position update since its creation
        self.assertEqual(s["titles_used"], 3)
        self.assertEqual(s["refused_titles"], {"Refused A320": 1})

    def test_parked_live_counts_as_the_window_does(self):
        def engine_state(t, oid, on_ground=True, engines=False, gs_kt=0.0):
            line = state(t, oid, 50.0, on_ground)
            line.update({"engines": engines, "gs_kt": gs_kt})
            return line
        lines = [added(0.0, 101, "DLH1", "T"), added(0.0, 102, "BAW2", "T"), added(0.0, 103, "AFR3", "T"),
                 added(0.0, 104, "KLM4", "T"), added(0.0, 105, "EZY5*", "T")]
        for t in range(1, 31):
            lines += [
                engine_state(t, 101),  # born on a stand, parked 30 s
                # created on the ground, its engines started after 3 s: taxiing
                engine_state(t, 102, engines=t > 3, gs_kt=0.0 if t <= 3 else 8.0),
                # pushed back with the engines off, then stopped for 15 s: parked live then
                engine_state(t, 103, gs_kt=5.0 if t < 15 else 0.0),
                engine_state(t, 104, on_ground=False, engines=False),  # gliding
                engine_state(t, 105),  # static: counted as static only
            ]
        # 102 holds short with its engines running for 70 s.
        lines += [engine_state(30 + t, 102, engines=True) for t in range(1, 71)]
        s = trace_summary.summarise(lines)
        self.assertEqual((s["parked"], s["most_parked_at_once"]), (2, 2))

    def test_untracked_are_the_live_ones_the_program_stopped_moving(self):
        def position(t, oid):
            return {"t": t, "kind": "position", "id": oid, "lat": 50.0, "lon": 8.0}
        lines = [added(0.0, 101, "DLH1", "T"), added(0.0, 102, "BAW2", "T"), added(0.0, 103, "EZY3*", "T")]
        lines += [position(float(t), 101) for t in range(0, 100)]  # moved (or parked) to the end
        lines += [position(float(t), 102) for t in range(0, 50)]  # forgotten at 50 s
        lines += [removed(100.0, 101), removed(100.0, 102), removed(100.0, 103),
                  {"t": 100.0, "kind": "disconnect", "client": 1}]
        s = trace_summary.summarise(lines)
        self.assertEqual((s["left_over"], s["left_over_live"], s["untracked"]), (3, 2, 1))
        self.assertEqual(s["untracked_callsigns"], ["BAW2"])

    def test_cut_last_line_is_skipped(self):
        import tempfile
        with tempfile.NamedTemporaryFile("w", suffix=".jsonl", delete=False) as f:
            f.write(json.dumps(added(1.0, 101, "DLH1", "T")) + "\n" + '{"t":2.0,"kind":"chan')
        try:
            s = trace_summary.summarise(trace_summary.read_trace(f.name))
        finally:
            os.unlink(f.name)
        self.assertEqual(s["live_created"], 1)
        self.assertEqual(s["left_over"], 1)


if __name__ == "__main__":
    unittest.main()
