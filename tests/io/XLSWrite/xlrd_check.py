"""Reads the workbooks written by xlswrite_samples with real third-party readers: xlrd for
values, types, dates and number formats, olefile for the compound file around BIFF5/BIFF8.
The expected values mirror xlswrite_samples.cpp."""
import datetime
import io
import os
import subprocess
import sys
import tempfile
import unittest

import olefile
import xlrd

BUILD = os.environ.get("KORB_BUILD_DIR", "build")
PROGRAM = os.path.join(BUILD, "tests", "io", "XLSWrite", "xlswrite_samples")

TEXTS = ["plain", "caf\u00e9", "\u20ac 5 \u2013 ok", "\u201cquoted\u201d"]


def typed_row(r):
    """Number, date serial, Boolean and text of row r of the typed table."""
    return r * 1.25 - 3.0, 45000.0 + r + 0.25, int(r % 3 == 0), TEXTS[r % 4]


class Samples(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        subprocess.run([PROGRAM, cls.tmp.name], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def open(self, name, **kw):
        return xlrd.open_workbook(self.path(name), formatting_info=True, **kw)

    def check_typed_table(self, sheet, datemode, rows=40, dates=True, number_type=True):
        self.assertEqual(sheet.row_values(0)[:4], ["Number", "Date", "Flag", "Text"])
        for r in range(1, rows + 1):
            number, serial, flag, text = typed_row(r)
            cells = sheet.row(r)
            with self.subTest(row=r):
                self.assertEqual(cells[0].value, number)
                if number_type:
                    self.assertEqual(cells[0].ctype, xlrd.XL_CELL_NUMBER)
                self.assertEqual(cells[1].value, serial)
                if dates:
                    self.assertEqual(cells[1].ctype, xlrd.XL_CELL_DATE)
                    self.assertEqual(xlrd.xldate_as_datetime(cells[1].value, datemode),
                                     datetime.datetime(1899, 12, 30)
                                     + datetime.timedelta(days=serial))
                self.assertEqual((cells[2].ctype, cells[2].value), (xlrd.XL_CELL_BOOLEAN, flag))
                self.assertEqual((cells[3].ctype, cells[3].value), (xlrd.XL_CELL_TEXT, text))

    def check_compound(self, name, stream):
        path = self.path(name)
        self.assertTrue(olefile.isOleFile(path))
        with olefile.OleFileIO(path) as ole:
            self.assertEqual(ole.listdir(), [[stream]])
            data = ole.openstream(stream).read()
            self.assertEqual(len(data), ole.get_size(stream))
        self.assertEqual(data[:2], b"\x09\x08")  # BOF of the globals
        self.assertEqual(data[-4:], b"\x0a\x00\x00\x00")  # EOF of the last sheet

    def test_biff8_values_types_and_dates(self):
        book = self.open("biff8_types.xls")
        self.assertEqual(book.biff_version, 80)
        self.assertEqual(book.sheet_names(), ["Data", "Second \u20ac"])
        data = book.sheet_by_index(0)
        self.check_typed_table(data, book.datemode)
        self.assertEqual(data.col_values(6, 0, 3), [-1.5e300, 4.9e-324, 123456789012345.0])
        second = book.sheet_by_index(1)
        self.assertEqual(second.cell_value(0, 0), "caf\u00e9")
        self.assertEqual(second.cell_value(3, 2), "only here")
        self.assertEqual(second.cell_value(1, 1), 2.0)
        self.check_compound("biff8_types.xls", "Workbook")

    def test_biff8_number_formats(self):
        book = self.open("biff8_types.xls")
        sheet = book.sheet_by_index(0)

        def format_of(row, col):
            xf = book.xf_list[sheet.cell_xf_index(row, col)]
            return book.format_map[xf.format_key].format_str

        self.assertEqual(format_of(1, 1), "M/d/yyyy")  # the locale's short date
        self.assertEqual(format_of(1, 0), "General")   # default cell format, XF 15
        self.assertEqual(sheet.cell_xf_index(1, 0), 15)
        for i, expected in enumerate(["0.00", "0.00%", "0.000", "h:mm AM/PM"]):
            with self.subTest(format=expected):
                self.assertEqual(format_of(i, 5), expected)
                self.assertEqual(sheet.cell_xf_index(i, 5), 17 + i)
        xf = book.xf_list[sheet.cell_xf_index(0, 5)]
        self.assertEqual(book.font_list[xf.font_index].weight, 700)
        self.assertEqual(xf.background.fill_pattern, 1)
        self.assertEqual(xf.background.pattern_colour_index, 59)
        self.assertEqual((xf.border.left_line_style, xf.border.bottom_line_style,
                          xf.border.top_line_style), (1, 1, 0))
        self.assertEqual(sheet.cell(3, 5).ctype, xlrd.XL_CELL_DATE)  # the time format

    def test_biff8_long_shared_strings_cross_records(self):
        book = self.open("biff8_long_strings.xls")
        values = book.sheet_by_index(0).col_values(0)
        expected = ["a" * 8222, "bb", "c" * 8222, "\u20ac" * 5000, "d" * 8000, "e" * 300,
                    "f" * 32767]
        self.assertEqual([len(v) for v in values], [len(v) for v in expected])
        self.assertEqual(values, expected)

    def test_biff8_last_row_and_column_and_no_wrap(self):
        book = self.open("biff8_last_cell.xls")
        sheet = book.sheet_by_index(0)
        self.assertEqual((sheet.nrows, sheet.ncols), (65536, 256))
        self.assertEqual(sheet.cell_value(0, 0), 1.0)  # not overwritten by row 65536
        self.assertEqual(sheet.cell_value(65535, 255), 2.0)

    def test_biff5_workbook(self):
        book = self.open("biff5_types.xls")
        self.assertEqual(book.biff_version, 70)
        self.assertEqual(book.encoding, "cp1252")
        self.assertEqual(book.sheet_names(), ["Data", "Second"])
        self.check_typed_table(book.sheet_by_index(0), book.datemode)
        self.assertEqual(book.sheet_by_index(1).cell_value(1, 1), 2.0)
        self.check_compound("biff5_types.xls", "Book")

    def test_biff4_worksheet_file(self):
        # A BIFF4 worksheet names no code page; the reader is told the one its text uses.
        book = xlrd.open_workbook(self.path("biff4_types.xls"), encoding_override="cp1252")
        self.assertEqual(book.biff_version, 40)
        self.assertFalse(olefile.isOleFile(self.path("biff4_types.xls")))
        # Its cells all take XF 0, so dates come back as plain numbers. The file holds no FORMAT
        # record, which BIFF2-4 readers expect for every format an XF names, so xlrd cannot
        # type the numbers of XF 0 and calls them text; their values are exact.
        self.check_typed_table(book.sheet_by_index(0), book.datemode, dates=False,
                               number_type=False)

    def open_logged(self, name):
        """The workbook and what xlrd reported while reading it (its notes need verbosity 1)."""
        log = io.StringIO()
        book = xlrd.open_workbook(self.path(name), logfile=log, verbosity=1,
                                  encoding_override="cp1252" if name.startswith("biff4") else None)
        return book, log.getvalue()

    def test_sheets_declare_the_rows_and_columns_they_hold(self):
        # xlrd compares each sheet's DIMENSIONS with the cells it met and notes any difference.
        extents = {
            "biff8_types.xls": [(41, 7), (4, 3)],
            "biff8_long_strings.xls": [(7, 1)],
            "biff8_last_cell.xls": [(65536, 256)],
            "biff5_types.xls": [(41, 4), (2, 2)],
            "biff4_types.xls": [(41, 4)],
            # Cells from row 5 and column 2 on: xlrd counts rows and columns from A1.
            "biff8_sparse.xls": [(10, 8), (0, 0)],
            "biff5_sparse.xls": [(10, 8), (0, 0)],
            "biff4_sparse.xls": [(10, 8)],
        }
        for name, expected in extents.items():
            with self.subTest(file=name):
                book, log = self.open_logged(name)
                self.assertEqual([(s.nrows, s.ncols) for s in book.sheets()], expected)
                self.assertNotIn("DIMENSIONS", log)
        book, _ = self.open_logged("biff8_sparse.xls")
        away = book.sheet_by_index(0)
        self.assertEqual((away.cell_value(5, 2), away.cell_value(9, 7), away.cell(7, 4).ctype),
                         ("first row and column", 1.0, xlrd.XL_CELL_BOOLEAN))

    def test_kept_small_workbooks(self):
        # The files the writer's byte-for-byte test compares against (XLSWrite_test.cpp).
        data = os.path.join(os.environ.get("KORB_TEST_DATA", "tests/data"), "xls")
        for name, version, sheets in (("golden_biff8.xls", 80, 2), ("golden_biff5.xls", 70, 2),
                                      ("golden_biff4.xls", 40, 1)):
            with self.subTest(file=name):
                log = io.StringIO()
                book = xlrd.open_workbook(os.path.join(data, name), formatting_info=True,
                                          encoding_override="cp1252" if version == 40 else None,
                                          logfile=log, verbosity=1)
                self.assertEqual((book.biff_version, book.nsheets), (version, sheets))
                self.assertNotIn("DIMENSIONS", log.getvalue())
                sheet = book.sheet_by_index(0)
                self.assertEqual(sheet.row_values(0), ["Value", "Day"] + [""] * 2)
                values = sheet.row_values(1)
                self.assertEqual(values[:2], [-2.5, 45000.0])
                self.assertEqual((sheet.cell(1, 2).ctype, values[2]), (xlrd.XL_CELL_BOOLEAN, 1))
                self.assertEqual(values[3], "Value")
                if version != 40:
                    self.assertEqual(sheet.cell(1, 1).ctype, xlrd.XL_CELL_DATE)
                    self.assertEqual(book.sheet_by_index(1).cell_value(0, 0), 1.0)
                    with olefile.OleFileIO(os.path.join(data, name)) as ole:
                        self.assertEqual(ole.listdir(), [["Workbook" if version == 80 else "Book"]])


if __name__ == "__main__":
    result = unittest.main(exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
