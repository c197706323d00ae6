"""XML import checked from outside: documents written with xml.etree from the format (FIELD and
ROW at any depth, aliases, the five type words, parameters, KORBINET_XML and OPTIONS), imported
by xml_tool, and the resulting data file read back with kbf_tool dump.

usage: test_xml.py XML_TOOL KBF_TOOL
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

XML_TOOL, KBF_TOOL = sys.argv[1], sys.argv[2]
STRING, INTEGER, BOOLEAN, FLOAT, DATETIME = 1, 3, 5, 6, 11
MISSING = 1.7e308


def field(parent, name, ftype, **attrs):
    e = ET.SubElement(parent, "FIELD", Name=name, FieldType=ftype)
    for k, v in attrs.items():
        e.set(k, str(v))
    return e


def row(parent, **cells):
    return ET.SubElement(parent, "ROW", {k: str(v) for k, v in cells.items()})


class XmlImport(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def run_tool(self, content, text=False):
        """Imports the document; (info, dump) on success, (None, message) on failure."""
        path = os.path.join(self.dir.name, "in.xml")
        with open(path, "wb") as f:
            f.write(content if isinstance(content, bytes) else ET.tostring(content, encoding="utf-8"))
        out = os.path.join(self.dir.name, "out.kbf")
        args = [XML_TOOL] + (["--text"] if text else []) + [path, out]
        res = subprocess.run(args, capture_output=True, timeout=60)
        if res.returncode != 0:
            return None, res.stdout.decode().strip()
        info = json.loads(res.stdout)
        dump = json.loads(subprocess.run([KBF_TOOL, "dump", out], capture_output=True, check=True,
                                         timeout=60).stdout)
        return info, dump

    def cells(self, dump, name):
        k = [f["name"] for f in dump["fields"]].index(name)
        return [r["cells"][k] for r in dump["records"]]

    def test_fields_rows_and_parameters_at_any_depth(self):
        root = ET.Element("KORBINET_XML", SourceApp="Lab <LIMS> & \"Co\"")
        defs = ET.SubElement(ET.SubElement(root, "DEFS"), "INNER")
        field(defs, "Temp", "float", Desc="Temperature", Mean="20.5", StdDev="x", LowSpec="1.8e307",
              HighSpec="30")
        field(defs, "Batch", "string", Width=6)
        field(defs, "Count", "int")
        field(defs, "Ok", "boolean")
        field(defs, "When", "datetime")
        data = ET.SubElement(root, "DATA")
        row(data, Temp="21.5", Batch="<b>&amp;\"", Count="7", Ok="True")
        row(ET.SubElement(data, "NESTED"), Temp="not a number", Count="3", Unknown="1")
        field(root, "Late", "int")  # fields come first, wherever they stand
        row(root, Late="5")
        info, dump = self.run_tool(root)
        self.assertEqual(info["title"], "Imported from Lab <LIMS> & \"Co\" XML")
        names = [(f["name"], f["type"], f["label"]) for f in dump["fields"]]
        self.assertEqual(names, [("Temp", FLOAT, "Temperature"), ("Batch", STRING, ""),
                                 ("Count", INTEGER, ""), ("Ok", BOOLEAN, ""),
                                 ("When", DATETIME, ""), ("Late", INTEGER, "")])
        self.assertEqual(dump["fields"][0]["params"], [20.5, MISSING, MISSING, 30])
        self.assertEqual(dump["fields"][1]["size"], 6)
        self.assertEqual(self.cells(dump, "Temp"), [21.5, None, None])
        self.assertEqual(self.cells(dump, "Batch"), ["<b>&am", "", ""])  # cut to the width
        self.assertEqual(self.cells(dump, "Count"), [7, 3, None])
        self.assertEqual(self.cells(dump, "Late"), [None, None, 5])

    def test_names_made_identifiers_and_kept_apart(self):
        root = ET.Element("X")
        for name in ["Temp 1", "Temp 1", "RecNo", "temp_1", "Bad", "Str"]:
            field(root, name, {"Bad": "Float", "Str": "string"}.get(name, "float"))
        info, dump = self.run_tool(root)
        self.assertEqual([f["name"] for f in dump["fields"]],
                         ["Temp_1", "Temp_1_1", "RecNo_1", "temp_1_2"])
        self.assertEqual(info, {"title": "Imported from XML", "start_screen": 0})

    def test_aliases(self):
        root = ET.Element("X")
        field(root, "Temp", "float", Alias="T")
        field(root, "Flow rate", "float", Alias="F")
        row(root, t="1.5", F="2", Flow_rate="3")
        _, dump = self.run_tool(root)
        self.assertEqual(self.cells(dump, "Temp"), [1.5])
        # the alias names the field as written; only the changed name fills it
        self.assertEqual(self.cells(dump, "Flow_rate"), [3])

    def test_start_page(self):
        for page, screen in [("3", 2), ("1", 0), ("8", 7), ("9", 0), ("0", 0), ("x", 0)]:
            root = ET.Element("X")
            ET.SubElement(root, "OPTIONS", StartPage=page)
            ET.SubElement(root, "OPTIONS", StartPage="5")  # only the first one counts
            info, _ = self.run_tool(root)
            self.assertEqual(info["start_screen"], screen, page)

    def test_empty_document_gives_no_fields(self):
        info, dump = self.run_tool(ET.Element("X"))
        self.assertEqual(dump["fields"], [])
        self.assertEqual(dump["records"], [])

    def test_errors(self):
        cases = [
            ("malformed", b"<X><FIELD Name='a' FieldType='int'></X>", False, "Error in XML formatting."),
            ("malformed text", b"<X><ROW a='1'>", True, "Error in XML formatting."),
            ("empty file", b"", False, "Error in XML formatting."),
            ("entity bomb", b"<?xml version='1.0'?><!DOCTYPE X [<!ENTITY a 'aaaaaaaaaa'>"
             + b"".join(b"<!ENTITY %c '&%c;&%c;&%c;&%c;&%c;&%c;&%c;&%c;&%c;&%c;'>" % ((c,) + (c - 1,) * 10)
                        for c in range(ord("b"), ord("j")))
             + b"]><X><FIELD Name='s' FieldType='string' Width='9'/><ROW s='&i;'/></X>", False,
             "Error in XML formatting."),
        ]
        for name, content, text, message in cases:
            info, out = self.run_tool(content, text)
            self.assertIsNone(info, name)
            self.assertEqual(out, message, name)

    def test_row_of_many_attributes_reads_as_short_rows_do(self):
        # One ROW of 300 attributes, then the same values as two ROWs of 150: values with
        # references, an entity of the document, white space and non-ASCII text. xml.etree reads
        # the same document as the reference.
        n = 300
        raw = ["a&amp;b", "&#233;t&#xE9;", "&e;!", "t\tu\r\nv\nw", "caf\u00e9 &quot;q&quot; &apos;"]
        attrs = ["V%d=\"%s\"" % (k, raw[k % 5]) for k in range(n)]
        fields = "".join("<FIELD Name='V%d' FieldType='string' Width='20'/>" % k for k in range(n))
        body = (fields + "<ROW " + " ".join(attrs) + "/>" + "<ROW " + " ".join(attrs[: n // 2]) + "/>"
                + "<ROW " + "\n ".join(attrs[n // 2:]) + "/>")
        for encoding in ("utf-8", "iso-8859-1"):
            doc = ("<?xml version='1.0' encoding='%s'?><!DOCTYPE X [<!ENTITY e 'x&amp;y &f;'><!ENTITY f 'z'>]><X>%s</X>"
                   % (encoding, body)).encode(encoding)
            want = [ET.fromstring(doc).findall("ROW")[0].get("V%d" % k) for k in range(n)]
            for text in (False, True) if encoding == "utf-8" else (False,):  # a text comes as UTF-8
                _, dump = self.run_tool(doc, text)
                big, first, second = (r["cells"] for r in dump["records"])
                self.assertEqual(big, want, (encoding, text))
                self.assertEqual(big, first[: n // 2] + second[n // 2:], (encoding, text))

    def test_row_of_many_attributes_keeps_the_rules(self):
        many = " ".join("a%d='1'" % k for k in range(300))
        cases = [
            ("twice the same name", "<X><ROW %s a7='2'/></X>" % many),
            ("a '<' in a value", "<X><ROW %s b='<'/></X>" % many),
            ("an undeclared entity", "<X><ROW %s b='&nope;'/></X>" % many),
            ("no blank between", "<X><ROW %s b='1'c='2'/></X>" % many),
            ("a prefixed name", "<X xmlns:p='urn:p'><ROW %s p:b='1'/></X>" % many),
        ]
        for name, doc in cases:
            info, out = self.run_tool(doc.encode())
            self.assertIsNone(info, name)
            self.assertEqual(out, "Error in XML formatting.", name)

    def test_external_entity_is_not_read(self):
        secret = os.path.join(self.dir.name, "secret.txt")
        with open(secret, "w") as f:
            f.write("SECRET")
        doc = ("<?xml version='1.0'?><!DOCTYPE X [<!ENTITY e SYSTEM 'file://%s'>]>"
               "<X><FIELD Name='s' FieldType='string' Width='20'/><ROW s='a'/><ROW>&e;</ROW></X>" % secret)
        info, out = self.run_tool(doc.encode())
        if info is not None:
            self.assertNotIn("SECRET", json.dumps(out))

    def test_text_and_file_agree_on_non_ascii(self):
        root = ET.Element("X")
        field(root, "Name", "string", Width=10, Desc="Größe")
        row(root, Name="Müller")
        row(root, Name="\u20ac \u03a9 \U0001F600")  # Windows-1252 has the euro only
        for text in (False, True):
            _, dump = self.run_tool(root, text)
            self.assertEqual(self.cells(dump, "Name"), ["Müller", "\u20ac ? ?"])
            self.assertEqual(dump["fields"][0]["label"], "Größe")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
