"""The same XML document read into columns with Python's xml.etree (C parser), for comparison
with bench_xml_import. usage: KORB_XML_BENCH_FILE=/tmp/x.xml bench_xml_import; python3 this /tmp/x.xml"""
import sys
import time
import xml.etree.ElementTree as ET

start = time.perf_counter()
root = ET.parse(sys.argv[1]).getroot()
names = [f.get("Name") for f in root.iter("FIELD")]
columns = {n: [] for n in names}
for row in root.iter("ROW"):
    for n in names:
        v = row.get(n)
        columns[n].append(float(v) if v is not None else None)
print("xml.etree: %.3f s for %d rows" % (time.perf_counter() - start, len(columns[names[0]])))
