#!/usr/bin/python3
"""Writes the data files the data window's tests open, with the independent writer kbf.py:

  tests/data/shell/datawin/window.kbf    every stored setting the "Apply File Settings" question
                                         is about (a hidden field, a hidden record, a filter, a
                                         worklog page), labels that differ from field names,
                                         comments and blanks
  tests/data/shell/datawin/settings.kbf  only a filter and a hidden record, version 98

Run from the repository root: scripts/oracles/datawin_fixtures.py
"""
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "shell", "kbf"))
import kbf  # noqa: E402

OUT = os.path.join(ROOT, "tests", "data", "shell", "datawin")


def field(name, ftype, size, **kw):
    f = {"name": name, "type": ftype, "size": size, "label": "", "expr": "", "decimals": -1,
         "visible": True, "params": (kbf.NOT_SET,) * 4}
    f.update(kw)
    return f


def window_doc():
    rows = [
        ("bolt", 1.5, 10.0, 3, 0.25, "first"),
        ("nut", 2.5, None, 4, 0.5, ""),
        ("hidden", 3.5, 30.0, 5, 0.75, ""),
        ("washer", -1.0, 40.0, None, 1.0, ""),
        ("screw", 4.5, 50.0, 7, 1.25, "last"),
        ("pin", 5.5, 60.0, 8, 1.5, ""),
    ]
    return {
        "fields": [
            field("Part", 1, 10, label="Part name"),
            field("A", 6, 8, label="Alpha"),
            field("B", 6, 8),
            field("N", 3, 8),
            field("Secret", 6, 8, visible=False),
        ],
        "records": [{"cells": list(r[:5]), "visible": r[0] != "hidden", "comment": r[5]}
                    for r in rows],
        "filter": "A > 0",
        "options": {600: 0},
        "worklog": [{"title": "Page 1", "lines": ["<p>one</p>"], "chart": None, "plot": None}],
        "history": ["A > 0"],
        "groups": [("All", ["A", "B"])],
    }


def settings_doc():
    return {
        "fields": [field("X", 6, 8)],
        "records": [{"cells": [float(i)], "visible": i != 2, "comment": ""} for i in range(5)],
        "filter": "X > 0",
        "history": ["X > 0"],
    }


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "window.kbf"), "wb") as f:
        f.write(kbf.write_kbf(window_doc(), 99))
    with open(os.path.join(OUT, "settings.kbf"), "wb") as f:
        f.write(kbf.write_kbf(settings_doc(), 98))


if __name__ == "__main__":
    main()
