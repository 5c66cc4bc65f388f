#!/usr/bin/env python3
"""The acceptance replays' check of the figures against their bounds: a miss
fails unless it is a known miss, a figure that was not computed is a miss,
and a figure without reports or samples of its kind has no bound."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
import replay_acceptance  # noqa: E402

WITHIN = {"eligible": 80, "created_percent": 100.0, "air_error_median_m": 40.0, "air_error_p95_m": 300.0,
          "air_error_reports": 900, "ground_error_median_m": 3.0, "ground_error_reports": 300,
          "ground_moving_error_median_m": 4.0, "ground_moving_reports": 200, "heading_off_percent": 0.5,
          "heading_samples": 5000, "low_altitude_error_median_ft": 20.0, "low_altitude_above_percent": 1.0,
          "low_altitude_reports": 90, "still_while_reports_move": 0, "recreated_within_60s": 2,
          "recreated_at_stand": 0, "liveries_percent": 100.0, "left_over": 0, "frame_jumps": 0}


def check(figures, known=()):
    with contextlib.redirect_stdout(io.StringIO()) as out:
        failed = replay_acceptance.check("CAP", figures, {("CAP", k) for k in known})
    return failed, out.getvalue()


class ReplayAcceptanceTest(unittest.TestCase):
    def test_bounds_and_known_misses(self):
        cases = [
            ("all within", {}, (), []),
            ("too few created", {"created_percent": 98.9}, (), ["created_percent"]),
            ("too few created, a known miss", {"created_percent": 80.0}, ("created_percent",), []),
            ("exactly at a strict bound", {"air_error_median_m": 100.0}, (), ["air_error_median_m"]),
            ("one left over", {"left_over": 1}, (), ["left_over"]),
            ("no eligible aircraft", {"eligible": 0}, (), ["eligible"]),
            ("not computed", {"frame_jumps": None}, (), ["frame_jumps"]),
            ("not computed, a known miss", {"frame_jumps": None}, ("frame_jumps",), []),
            ("no result where reports exist", {"ground_error_median_m": float("nan")}, (), ["ground_error_median_m"]),
            ("no ground reports", {"ground_error_median_m": float("nan"), "ground_error_reports": 0}, (), []),
            ("a wide airborne tail", {"air_error_p95_m": 670.0}, (), ["air_error_p95_m"]),
            ("three created again, one at its stand", {"recreated_within_60s": 3, "recreated_at_stand": 1}, (),
             ["recreated_within_60s", "recreated_at_stand"]),
            ("hanging above the descent", {"low_altitude_error_median_ft": 190.0, "low_altitude_above_percent": 42.0},
             (), ["low_altitude_error_median_ft", "low_altitude_above_percent"]),
            ("no report low over the field",
             {"low_altitude_error_median_ft": float("nan"), "low_altitude_above_percent": float("nan"),
              "low_altitude_reports": 0}, (), []),
            ("heading off, a known miss", {"heading_off_percent": 33.0}, ("heading_off_percent",), []),
        ]
        for what, change, known, expected in cases:
            figures = dict(WITHIN, **change)
            figures = {k: v for k, v in figures.items() if v is not None}
            self.assertEqual(check(figures, known)[0], expected, what)

    def test_a_known_miss_within_its_bound_says_so(self):
        failed, out = check(WITHIN, ("left_over",))
        self.assertEqual(failed, [])
        self.assertIn("take it off the known misses", out)

    def test_known_miss_file(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write("# comment\n\nKLAX created_percent   # why\nKLAS left_over\n")
        try:
            self.assertEqual(replay_acceptance.read_known_misses(f.name),
                             {("KLAX", "created_percent"), ("KLAS", "left_over")})
            with open(f.name, "a") as g:
                g.write("KLAX\n")
            with self.assertRaises(SystemExit):
                replay_acceptance.read_known_misses(f.name)
        finally:
            os.unlink(f.name)

    def test_the_known_misses_name_bounds_that_exist(self):
        figures = {key for key, _, _, _ in replay_acceptance.BOUNDS}
        for capture, figure in replay_acceptance.read_known_misses():
            self.assertIn(figure, figures, capture)


if __name__ == "__main__":
    unittest.main()
