"""Comma-delimited text between the program and Python's csv module, both ways:
- files written by csv (each quoting style, both line ends) are read by the import grid as csv
  reads them;
- the program's text export of awkward texts is read back by csv, and by the import grid, as
  the texts it was given;
- the files R's write.csv and pandas' to_csv write (tests/data/io/csv, written by
  scripts/oracles/r_csv_files.R and scripts/make-csv-fixtures)
  import as a user imports them, under US, German and French settings alike: every value of the
  new data set is the file's own as csv reads it, "NA", "NaN" and empty cells blank.
The program's side is csv_samples (the first argument)."""
import csv
import json
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = sys.argv[1]

# Records a spreadsheet might write. Texts that the import takes otherwise than csv by its own
# rules are left out: a blank at the front of an unquoted text is dropped, and a tab in an
# unquoted text is a delimiter (the Tab box is checked when the preview opens).
ROWS = [
    ["Name", "Note", "Value"],
    ["plain", 'He said "hi"', "1.5"],
    ['"quoted"', "a,b", "2"],
    ["line one\nline two", "cr lf\r\nafter", "3"],
    ['"', '""', "4"],
    ['x"', '"x', "5"],
    ["", "middle empty", ""],
    ["caf\u00e9 \u20ac", "M\u00fcller", "6"],
    ['a""b', 'end"', "7"],
    ["\n", "two\n\nbreaks", "8"],
    ["last", "", ""],
]


def parse(out):
    """The records csv_samples printed: lists of texts."""
    records, pos = [], 0
    while pos < len(out):
        end = out.index(b"\n", pos)
        head = out[pos:end]
        assert head.startswith(b"R "), head
        pos = end + 1
        cells = []
        for _ in range(int(head[2:])):
            end = out.index(b"\n", pos)
            length = int(out[pos:end])
            pos = end + 1
            cells.append(out[pos:pos + length].decode("cp1252"))
            pos += length + 1
        records.append(cells)
    return records


def run(mode, path):
    return parse(subprocess.run([TOOL, mode, path], check=True, capture_output=True).stdout)


def trimmed(row):
    """A row without its empty cells at the end: a trailing delimiter adds no column to the
    import, and the grid is as wide as its widest record."""
    row = list(row)
    while row and row[-1] == "":
        row.pop()
    return row


FIXTURES = os.path.join(os.environ.get("KORB_TEST_DATA", ""), "io", "csv")
MISSING = {"", "NA", "NaN", "#N/A"}
INVALID_TITLE = ("Invalid Title found in Column %d. Titles must be made up of only alphanumeric symbols "
                 "and the underscore character (a..z,A..Z,0..9,_)\nColumn %d, title line: \"%s\"")

# Each file: the titles after Auto-correct Titles, the field types, and the title Import refused
# first (column, text).
R_AIR = ["Ozone", "Solar_R", "Wind", "Temp", "Month", "Day"]
R_AIR_TYPES = ["Integer", "Integer", "Float", "Integer", "Integer", "Integer"]
IRIS = ["Sepal_Length", "Sepal_Width", "Petal_Length", "Petal_Width", "Species"]
IRIS_TYPES = ["Float"] * 4 + ["String"]
MTCARS = ["mpg", "cyl", "disp", "hp", "drat", "wt", "qsec", "vs", "am", "gear", "carb"]
MTCARS_TYPES = ["Float", "Integer", "Float", "Integer", "Float", "Float", "Float"] + ["Integer"] * 4
FRAME = ["Batch", "Temp_C", "Count", "Made"]
FRAME_TYPES = ["String", "Float", "Float", "DateTime"]
IMPORTS = [
    ("r_airquality.csv", ["Var1"] + R_AIR, ["Integer"] + R_AIR_TYPES, (1, "")),
    ("r_airquality_no_rownames.csv", R_AIR, R_AIR_TYPES, (2, "Solar.R")),
    ("r_iris.csv", ["Var1"] + IRIS, ["Integer"] + IRIS_TYPES, (1, "")),
    ("r_iris_no_rownames.csv", IRIS, IRIS_TYPES, (1, "Sepal.Length")),
    ("r_mtcars.csv", ["Var1"] + MTCARS, ["String"] + MTCARS_TYPES, (1, "")),
    ("pandas_nan.csv", ["Var1"] + FRAME, ["Integer"] + FRAME_TYPES, (1, "")),
    ("pandas_nan_rep.csv", FRAME, FRAME_TYPES, (2, "Temp.C")),
    ("titles_accents.csv", ["Temperature", "Groesse", "Mass_Zahl", "Oel_Menge", "Angstroem"],
     ["Float", "Integer", "Integer", "Float", "Float"], (1, "Temp\u00e9rature")),
]


def file_value(text, kind):
    """A cell of the file as the data set should hold it."""
    if kind != "String" and text in MISSING:
        return None
    if kind == "Integer":
        return int(text)
    if kind == "Float":
        return float(text)
    if kind == "DateTime":
        return text + " 00:00:00"
    return text


class Csv(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def test_files_written_by_csv_read_as_csv_reads_them(self):
        styles = [
            ("minimal, CR LF", dict(quoting=csv.QUOTE_MINIMAL, lineterminator="\r\n")),
            ("all quoted, LF", dict(quoting=csv.QUOTE_ALL, lineterminator="\n")),
            ("non-numeric quoted, LF", dict(quoting=csv.QUOTE_NONNUMERIC, lineterminator="\n")),
        ]
        for name, style in styles:
            with self.subTest(style=name):
                path = os.path.join(self.tmp.name, "written.csv")
                with open(path, "w", newline="", encoding="utf-8") as f:
                    csv.writer(f, **style).writerows(ROWS)
                with open(path, newline="", encoding="utf-8") as f:
                    self.assertEqual(list(csv.reader(f)), ROWS)  # the file says what it should
                got = run("read", path)
                self.assertEqual([trimmed(r) for r in got], [trimmed(r) for r in ROWS])

    def test_export_read_back_by_csv_and_by_the_import(self):
        path = os.path.join(self.tmp.name, "export.txt")
        texts = [r[0] for r in run("write", path)]
        with open(path, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0], ["Text", "Number"])
        self.assertEqual([r[0] for r in rows[1:]], texts)
        self.assertEqual([float(r[1]) for r in rows[1:]], [k + 0.5 for k in range(len(texts))])
        ours = run("read", path)
        self.assertEqual(ours[0], ["Text", "Number"])
        self.assertEqual([r[0] for r in ours[1:]], texts)
        self.assertEqual([float(r[1]) for r in ours[1:]], [k + 0.5 for k in range(len(texts))])


    def test_r_and_pandas_files_import_with_their_own_values(self):
        for name, titles, types, (column, title) in IMPORTS:
            path = os.path.join(FIXTURES, name)
            with open(path, newline="", encoding="utf-8-sig") as f:
                rows = list(csv.reader(f))
            for locale in ("en_US", "de_DE", "fr_FR"):
                with self.subTest(file=name, locale=locale):
                    out = subprocess.run([TOOL, "import", path, locale], check=True, capture_output=True).stdout
                    got = json.loads(out.decode("utf-8"))
                    # Comma-delimited whatever the locale; point decimals read as such.
                    self.assertEqual((got["comma"], got["tab"], got["listSeparator"]), (True, False, False))
                    self.assertEqual(got["refusals"], [INVALID_TITLE % (column, column, title)])
                    self.assertEqual(got["names"], titles)
                    self.assertEqual(got["types"], types)
                    self.assertEqual(len(got["records"]), len(rows) - 1)
                    for r, (record, row) in enumerate(zip(got["records"], rows[1:])):
                        want = [file_value(text, kind) for text, kind in zip(row, types)]
                        self.assertEqual(record, want, "record %d" % (r + 1))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
