"""Comma-delimited text between the program and Python's csv module, both ways:
- files written by csv (each quoting style, both line ends) are read by the import grid as csv
  reads them;
- the program's text export of awkward texts is read back by csv, and by the import grid, as
  the texts it was given.
The program's side is csv_samples (the first argument)."""
import csv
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


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
