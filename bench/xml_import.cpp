// XML import of 100,000 ROW elements x 10 attributes (about 17 MB). xml_import_etree.py reads
// the same document with Python's xml.etree for comparison.
#include <benchmark/benchmark.h>

#include <QByteArray>

#include <cstdio>
#include <random>
#include <string>

#include "shell/uXmlImport.h"

using namespace korb;

namespace {

QByteArray makeDocument(int rows, int columns) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> u(0, 1000);
    std::string doc = "<KORBINET_XML SourceApp=\"bench\">\n";
    for (int c = 0; c < columns; ++c)
        doc += "<FIELD Name=\"Variable" + std::to_string(c) + "\" FieldType=\"float\"/>\n";
    char buf[48];
    for (int r = 0; r < rows; ++r) {
        doc += "<ROW";
        for (int c = 0; c < columns; ++c) {
            std::snprintf(buf, sizeof buf, " Variable%d=\"%.6f\"", c, u(rng));
            doc += buf;
        }
        doc += "/>\n";
    }
    doc += "</KORBINET_XML>\n";
    return QByteArray::fromStdString(doc);
}

}  // namespace

static void BM_XmlImport_100kRows10Cols(benchmark::State& st) {
    const QByteArray doc = makeDocument(100'000, 10);
    if (const char* out = std::getenv("KORB_XML_BENCH_FILE")) {  // for the Python comparison
        if (FILE* f = std::fopen(out, "wb")) {
            std::fwrite(doc.constData(), 1, size_t(doc.size()), f);
            std::fclose(f);
        }
    }
    for (auto _ : st) {
        TStatDataSet ds;
        ImportXmlFile(ds, doc);
        if (ds.RecordCount() != 100'000) st.SkipWithError("wrong record count");
    }
    st.counters["MB"] = double(doc.size()) / 1e6;
}
BENCHMARK(BM_XmlImport_100kRows10Cols)->Unit(benchmark::kMillisecond);
