"""The data-matrix builders against pandas: kbf_tool runs each frozen case's request on the fixture
file (written by kbf.py) and must give the frozen pandas result, row for row."""
import json
import math
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ.get("KBF_TOOL")
DATA = os.path.join(os.environ.get("KORB_TEST_DATA", ""), "shell", "formman")


def close(a, b):
    return a == b or math.isclose(a, b, rel_tol=1e-12, abs_tol=1e-12)


class MatrixOracle(unittest.TestCase):
    def run_tool(self, request):
        with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
            json.dump(request, f)
        try:
            out = subprocess.run([TOOL, "matrix", os.path.join(DATA, "matrix.kbf"), f.name],
                                 check=True, capture_output=True, text=True).stdout
        finally:
            os.unlink(f.name)
        return json.loads(out)

    def assert_matrix(self, name, got, want):
        self.assertEqual(len(got), len(want), name)
        for r, (g, w) in enumerate(zip(got, want)):
            self.assertEqual(len(g), len(w), f"{name} row {r}")
            for c, (x, y) in enumerate(zip(g, w)):
                self.assertTrue(close(x, y), f"{name} row {r} col {c}: {x} != {y}")

    def test_cases(self):
        with open(os.path.join(DATA, "matrix_oracle.json")) as f:
            cases = json.load(f)
        for case in cases:
            with self.subTest(case["name"]):
                got, want = self.run_tool(case["request"]), case["expected"]
                self.assertEqual(got["variables"], want["variables"])
                for key in ("data", "record_numbers", "group_index"):
                    self.assert_matrix(f"{case['name']} {key}", got[key], want[key])
                self.assertEqual(got["group_labels"], want["group_labels"])


if __name__ == "__main__":
    unittest.main()
