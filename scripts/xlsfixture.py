"""Helpers the workbook fixture makers share (scripts/make-xls-quirk-fixtures,
scripts/make-xls-record-fixtures): BIFF records, a stream saved as a compound file, and
python3-xlrd's listing of a fixture's cells.

A listing (<fixture>.cells) holds one line per cell, "sheet<TAB>row<TAB>col<TAB>kind<TAB>value",
kind n (number), d (date serial, in the 1900 system), s (text), b (Boolean), e (error text);
blank cells are not listed.
"""
import datetime
import struct

import xlrd
from xlwt.CompoundDoc import XlsDoc

ERRORS = {0x00: "#NULL!", 0x07: "#DIV/0!", 0x0F: "#VALUE!", 0x17: "#REF!", 0x1D: "#NAME?",
          0x24: "#NUM!", 0x2A: "#N/A"}


def rec(rid, body):
    return struct.pack("<HH", rid, len(body)) + body


def records(data):
    pos = 0
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        yield pos, rid, length
        pos += 4 + length


def rename_entry(path, old, new):
    """Renames a directory entry in place: its 64-byte UTF-16 name and the name's byte count."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    sector = 1 << struct.unpack_from("<H", data, 30)[0]
    first_dir = struct.unpack_from("<I", data, 48)[0]
    at = (first_dir + 1) * sector  # the directory's first sector holds the root's children here
    for k in range(sector // 128):
        e = at + 128 * k
        n = struct.unpack_from("<H", data, e + 64)[0]
        if n and data[e:e + n - 2].decode("utf-16-le") == old:
            name = (new + "\0").encode("utf-16-le")
            data[e:e + 64] = name + b"\0" * (64 - len(name))
            struct.pack_into("<H", data, e + 64, len(name))
            break
    else:
        raise RuntimeError("no entry " + old)
    with open(path, "wb") as f:
        f.write(data)


def save_stream(path, stream):
    """A compound file with this "Workbook" stream, as xlwt lays it out (the stream padded with
    zero bytes to a multiple of 4,096)."""
    XlsDoc().save(path, bytes(stream))


def to_1900(value, datemode):
    if datemode == 0:
        return value
    d = xlrd.xldate_as_datetime(value, datemode) - datetime.datetime(1899, 12, 30)
    return d.days + d.seconds / 86400.0 + d.microseconds / 86400e6


def cells(path, encoding=None):
    book = xlrd.open_workbook(path, encoding_override=encoding)
    lines = []
    for si in range(book.nsheets):
        sh = book.sheet_by_index(si)
        for r in range(sh.nrows):
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                t, v = cell.ctype, cell.value
                if t in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                if t == xlrd.XL_CELL_NUMBER:
                    kind, text = "n", repr(float(v))
                elif t == xlrd.XL_CELL_DATE:
                    kind, text = "d", repr(to_1900(float(v), book.datemode))
                elif t == xlrd.XL_CELL_TEXT:
                    kind, text = "s", v
                elif t == xlrd.XL_CELL_BOOLEAN:
                    kind, text = "b", str(int(v))
                else:
                    kind, text = "e", ERRORS.get(v, "#???")
                lines.append("%d\t%d\t%d\t%s\t%s" % (si, r, c, kind, text))
    return lines
