"""Reads the Lotus sheets written by wks_samples with readers that are not ours: an independent
reader written here from the published WKS record layouts, gnumeric's ssconvert and LibreOffice
(each of the last two skipped, with the reason printed, when it is not installed). The expected
values mirror wks_samples.cpp.

Also usable as a module: read_wks(bytes) returns {(row, col): (kind, value)}."""
import csv
import datetime
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

# Record types and the cell layouts of the WKS/WK1 format.
BOF, EOF, INTEGER, NUMBER, LABEL, FORMULA, STRING = 0, 1, 13, 14, 15, 16, 51
DATE_SPECIALS = {2, 3, 4, 7, 8, 9, 10, 11, 12}


def is_date(fmt):
    return (fmt >> 4) & 7 == 7 and (fmt & 15) in DATE_SPECIALS


def read_wks(data):
    """Cells by (row, column): ('int' | 'num' | 'date' | 'text', value). Raises on damage."""
    cells, pos = {}, 0
    while pos < len(data):
        if len(data) - pos < 4:
            raise ValueError("truncated header at %d" % pos)
        rtype, length = struct.unpack_from("<HH", data, pos)
        body = data[pos + 4:pos + 4 + length]
        if len(body) != length:
            raise ValueError("truncated body at %d" % pos)
        pos += 4 + length
        if rtype == EOF:
            break
        if rtype not in (INTEGER, NUMBER, LABEL, FORMULA, STRING):
            continue
        fmt, col, row = struct.unpack_from("<BHH", body, 0)
        if rtype == INTEGER:
            (v,) = struct.unpack_from("<h", body, 5)
            cells[(row, col)] = ("date", float(v)) if is_date(fmt) else ("int", v)
        elif rtype in (NUMBER, FORMULA):
            (v,) = struct.unpack_from("<d", body, 5)
            cells[(row, col)] = ("date" if is_date(fmt) else "num", v)
        else:
            # a LABEL's text follows its prefix character; a STRING's follows the row
            text = body[6 if rtype == LABEL else 5:].split(b"\0", 1)[0][:240]
            cells[(row, col)] = ("text", text.decode("cp1252"))
    return cells


NAMES = ["Int", "Num", "Date", "Flag", "Text", "Big"]


def expected_row(r):
    """Kinds and values of row r of cells.wks, as wks_samples writes them."""
    big = 70000 * r - 700000
    return [
        ("int", r * 1000 - 10000),
        ("num", r * 0.25 - 1.5),
        ("date", float(45000 + r)),
        ("int", 1 if r % 2 == 0 else 0),
        ("text", "row %d" % r + ("" if r % 3 else ' x,y "q"')),
        ("int", big) if -32768 <= big <= 32767 else ("num", float(big)),
    ]


def serial_date(serial):
    return datetime.date(1899, 12, 30) + datetime.timedelta(days=serial)


class Sheets(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        subprocess.run([sys.argv[1], cls.tmp.name], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def test_independent_reader(self):
        with open(self.path("cells.wks"), "rb") as f:
            data = f.read()
        self.assertEqual(data[:6], b"\x00\x00\x02\x00\x04\x04")
        self.assertEqual(data[-4:], b"\x01\x00\x00\x00")
        cells = read_wks(data)
        self.assertEqual([cells[(0, c)] for c in range(6)], [("text", n) for n in NAMES])
        for r in range(1, 21):
            with self.subTest(row=r):
                self.assertEqual([cells[(r, c)] for c in range(6)], expected_row(r))
        with open(self.path("corner.wks"), "rb") as f:
            self.assertEqual(read_wks(f.read()), {(0, 0): ("num", 1.0), (32767, 255): ("num", 2.0)})

    def check_csv_rows(self, rows, date_text):
        """Rows of a CSV conversion: numbers compared as numbers, dates through date_text."""
        self.assertEqual(rows[0][:6], NAMES)
        for r in range(1, 21):
            with self.subTest(row=r):
                got = rows[r]
                for c, (kind, value) in enumerate(expected_row(r)):
                    if kind == "text":
                        self.assertEqual(got[c], value)
                    elif kind == "date":
                        self.assertEqual(got[c], date_text(serial_date(value)))
                    else:
                        self.assertEqual(float(got[c]), value)

    def test_gnumeric(self):
        exe = shutil.which("ssconvert")
        if not exe:
            self.skipTest("gnumeric's ssconvert is not installed")
        out = self.path("gnumeric.csv")
        subprocess.run([exe, "-T", "Gnumeric_stf:stf_csv", self.path("cells.wks"), out],
                       check=True, capture_output=True)
        with open(out, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        # Gnumeric writes the date cells (format 0x72) in its own CSV date style.
        self.check_csv_rows(rows, lambda d: d.strftime("%Y/%m/%d"))
        corner = self.path("corner.csv")
        subprocess.run([exe, "-T", "Gnumeric_stf:stf_csv", self.path("corner.wks"), corner],
                       check=True, capture_output=True)
        with open(corner, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        self.assertEqual(len(rows), 32768)
        self.assertEqual((rows[0][0], rows[32767][255]), ("1", "2"))

    def test_libreoffice(self):
        exe = shutil.which("soffice")
        if not exe:
            self.skipTest("LibreOffice (soffice) is not installed")
        # A private profile, so that no user's LibreOffice settings or running instance is used;
        # values are written unformatted ("save cell contents as shown" off).
        profile = tempfile.TemporaryDirectory()
        outdir = self.path("lo")
        os.makedirs(outdir, exist_ok=True)
        for name in ("cells.wks", "corner.wks"):
            subprocess.run([exe, "-env:UserInstallation=file://" + profile.name, "--headless",
                            "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false",
                            "--outdir", outdir, self.path(name)],
                           check=True, capture_output=True, timeout=300)
        profile.cleanup()
        with open(os.path.join(outdir, "cells.csv"), newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        self.check_csv_rows(rows, lambda d: d.strftime("%m/%d/%Y"))
        with open(os.path.join(outdir, "corner.csv"), newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        self.assertEqual(len(rows), 32768)
        self.assertEqual((rows[0][0], rows[32767][255]), ("1", "2"))


if __name__ == "__main__":
    # wks_check.py PROGRAM [TEST ...]: the sample writer, then the tests to run (default all).
    unittest.main(argv=sys.argv[:1] + sys.argv[2:])
