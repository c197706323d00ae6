"""Reads what export_samples wrote with readers that are not ours: Python's csv module for the
text files, xlrd for the Excel 97 workbook, and the independent Lotus (tests/io/uWks/wks_check.py)
and data-file (tests/shell/kbf/kbf.py) readers written from the formats' tables. The expected
values mirror tests/io/uExport/ExportFixture.h."""
import csv
import datetime
import io
import os
import subprocess
import sys
import tempfile
import unittest

import xlrd

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "uWks"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "shell", "kbf"))
import kbf  # noqa: E402
from wks_check import read_wks  # noqa: E402

NAMES = ["RecNo", "Name", "Count", "Value", "Flag", "When", "Twice"]
# RecNo, Name, Count, Value, Flag, When (date serial), Twice = Value * 2; None is null.
ROWS = [
    [1, " alpha ", 3, 1.5, True, 45001.0, 3.0],
    [2, 'be"ta', None, -0.25, False, 45002.5, -0.5],
    [3, "caf\u00e9 \u20ac", 70000, None, True, None, None],
    [4, "delta", -5, 1e20, False, 45004.0, 2e20],
    [5, "", 32767, 2.5, True, 45005.0, 5.0],
]
EPOCH = datetime.datetime(1899, 12, 30)


def as_datetime(serial):
    return EPOCH + datetime.timedelta(days=serial)


class Exported(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        subprocess.run([sys.argv[1], cls.tmp.name], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def check_text_row(self, got, want, trimmed):
        recno, name, count, value, flag, when, twice = want
        self.assertEqual(int(got[0]), recno)
        self.assertEqual(got[1], name.strip() if trimmed else name)
        self.assertEqual(got[2], "" if count is None else str(count))
        for text, number in ((got[3], value), (got[6], twice)):
            self.assertEqual(text == "", number is None)
            if number is not None:
                self.assertEqual(float(text), number)
        self.assertEqual(got[4], "True" if flag else "False")
        if when is None:
            self.assertEqual(got[5], "")
        else:
            fmt = "%m/%d/%Y %I:%M:%S %p" if " " in got[5] else "%m/%d/%Y"
            self.assertEqual(datetime.datetime.strptime(got[5], fmt), as_datetime(when))

    def test_text_read_by_csv(self):
        for name, delimiter, trimmed in (("clip.txt", ",", False), ("tab.txt", "\t", True)):
            with self.subTest(file=name):
                with open(self.path(name), "rb") as f:
                    raw = f.read()
                self.assertNotIn(b"\r", raw)  # line feeds only
                with open(self.path(name), newline="", encoding="utf-8") as f:
                    rows = list(csv.reader(f, delimiter=delimiter))
                self.assertEqual(rows[0], NAMES)
                self.assertEqual(len(rows), 1 + len(ROWS))
                for got, want in zip(rows[1:], ROWS):
                    if not trimmed or '"' not in want[1]:
                        self.check_text_row(got, want, trimmed)

    def test_excel_read_by_xlrd(self):
        log = io.StringIO()
        book = xlrd.open_workbook(self.path("out.xls"), formatting_info=True, logfile=log,
                                  verbosity=1)
        self.assertNotIn("DIMENSIONS", log.getvalue())  # the sheet declares its real size
        self.assertEqual(book.sheet_names(), ["Sheet1"])
        sheet = book.sheet_by_index(0)
        self.assertEqual(sheet.row_values(0), NAMES)
        self.assertEqual(sheet.nrows, 1 + len(ROWS))
        for r, want in enumerate(ROWS, start=1):
            with self.subTest(row=r):
                cells = sheet.row(r) + [xlrd.sheet.Cell(xlrd.XL_CELL_EMPTY, "")] * 7
                recno, name, count, value, flag, when, twice = want
                self.assertEqual((cells[0].ctype, cells[0].value), (xlrd.XL_CELL_NUMBER, recno))
                if name:
                    self.assertEqual((cells[1].ctype, cells[1].value), (xlrd.XL_CELL_TEXT, name))
                else:
                    self.assertEqual(cells[1].ctype, xlrd.XL_CELL_EMPTY)
                for cell, number in ((cells[2], count), (cells[3], value), (cells[6], twice)):
                    if number is None:
                        self.assertEqual(cell.ctype, xlrd.XL_CELL_EMPTY)
                    else:
                        self.assertEqual((cell.ctype, cell.value), (xlrd.XL_CELL_NUMBER, number))
                self.assertEqual((cells[4].ctype, cells[4].value),
                                 (xlrd.XL_CELL_BOOLEAN, int(flag)))
                if when is None:
                    self.assertEqual(cells[5].ctype, xlrd.XL_CELL_EMPTY)
                else:
                    self.assertEqual(cells[5].ctype, xlrd.XL_CELL_DATE)
                    self.assertEqual(xlrd.xldate_as_datetime(cells[5].value, book.datemode),
                                     as_datetime(when))

    def test_lotus_read_independently(self):
        with open(self.path("out.wks"), "rb") as f:
            cells = read_wks(f.read())
        self.assertEqual([cells[(0, c)] for c in range(7)], [("text", n) for n in NAMES])
        for r, want in enumerate(ROWS, start=1):
            recno, name, count, value, flag, when, twice = want
            expected = {
                (r, 0): ("int", recno),
                (r, 1): ("text", name),
                (r, 2): None if count is None else
                ("int", count) if -32768 <= count <= 32767 else ("num", float(count)),
                (r, 3): None if value is None else ("num", value),
                (r, 4): ("int", int(flag)),
                (r, 5): None if when is None else ("date", when),
                (r, 6): None if twice is None else ("num", twice),
            }
            with self.subTest(row=r):
                self.assertEqual({k: cells.get(k) for k in expected}, expected)

    def test_kbf_read_independently(self):
        with open(self.path("out.kbf"), "rb") as f:
            doc = kbf.read_kbf(f.read())
        self.assertEqual((doc["version"], doc["blocks"]), (92, [10, 20]))
        self.assertEqual([f["name"] for f in doc["fields"]], ["#RecNo"] + NAMES[1:])
        self.assertEqual([f["label"] for f in doc["fields"]],
                         ["", "Sample name", "Count", "Value", "Flag", "When", "Twice"])
        self.assertEqual([f["type"] for f in doc["fields"]], [3, 1, 3, 6, 5, 11, 6])
        self.assertEqual([f["expr"] for f in doc["fields"]], [""] * 7)
        self.assertEqual([f["decimals"] for f in doc["fields"]], [-1] * 7)
        ms_per_day, delta = 86400000, 693594
        for rec, want in zip(doc["records"], ROWS):
            cells = list(want)
            if cells[5] is not None:
                cells[5] = (cells[5] + delta) * ms_per_day
            self.assertEqual(rec["cells"], cells)
        self.assertEqual(len(doc["records"]), len(ROWS))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
