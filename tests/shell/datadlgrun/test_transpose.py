"""Transpose, with a filter and a sort before it, through `kbf_tool run` (the data window's own
Qt-free code) on a file written by kbf.py, against the tables pandas made
(scripts/oracles/transpose_oracle.py)."""
import json
import math
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ.get("KBF_TOOL")
DATA = os.path.join(os.environ.get("KORB_TEST_DATA",
                                   os.path.join(os.path.dirname(__file__), "..", "..", "data")),
                    "shell", "datadlg")


def run(script):
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump(script, f)
    try:
        out = subprocess.run([TOOL, "run", os.path.join(DATA, "transpose.kbf"), f.name],
                             check=True, capture_output=True, text=True).stdout
    finally:
        os.unlink(f.name)
    return json.loads(out)


def same(a, b):
    if isinstance(a, float) or isinstance(b, float):
        return a is not None and b is not None and math.isclose(a, b, rel_tol=1e-12)
    return a == b


class TransposeAgainstPandas(unittest.TestCase):
    def test_cases(self):
        with open(os.path.join(DATA, "transpose_cases.json"), encoding="utf-8") as f:
            cases = json.load(f)
        for case in cases:
            with self.subTest(case["name"]):
                got = run(case["script"])
                self.assertEqual(got["messages"], case["messages"])
                self.assertEqual(got["shown"], case["shown"])
                want = case["transposed"]
                if want is None:
                    self.assertIsNone(got["transposed"])
                    continue
                fields = [[f["name"], f["type"], f["size"]] for f in got["transposed"]["fields"]]
                self.assertEqual(fields, want["fields"])
                rows = [r["cells"] for r in got["transposed"]["records"]]
                self.assertEqual(len(rows), len(want["rows"]))
                for i, (g, w) in enumerate(zip(rows, want["rows"])):
                    self.assertTrue(all(same(x, y) for x, y in zip(g, w)) and len(g) == len(w),
                                    "row %d: %r != %r" % (i, g, w))

    def test_history_and_refused_filters(self):
        got = run([{"filter": "T > 10"}, {"filter": "T +"},
                   {"filter_rows": [["Lot", "=", "a\"1"]]}, {"filter": "T > 20"},
                   {"remove_filter": True}])
        self.assertEqual(got["messages"][0][:8], "Code 30,")
        self.assertEqual(got["messages"][1], "Invalid value entered for variable.")
        self.assertEqual(got["history"], ["T > 20", "T > 10"])
        self.assertEqual(got["document"]["filter"], "")
        self.assertIsNone(got["transposed"])


if __name__ == "__main__":
    unittest.main()
