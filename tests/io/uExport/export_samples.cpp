// Exports the fixture data set to every destination for export_check.py, which reads the files
// with readers that are not ours: clip.txt (the clipboard text, comma, quotes), tab.txt (tab, no
// quotes, trimmed), out.xls, out.wks and out.kbf (every field).
#include <cstdio>
#include <string>

#include "io/uExport_Writer.h"
#include "tests/io/uExport/ExportFixture.h"

int main(int argc, char** argv) {
    using namespace korb;
    if (argc != 2) {
        std::fprintf(stderr, "usage: export_samples OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    auto ds = exporttest::makeDataSet();
    struct Out {
        TExportTarget target;
        const char* file;
        bool comma, quotes, trim;
    };
    const Out outs[] = {
        {TExportTarget::Text, "clip.txt", true, true, false},
        {TExportTarget::Text, "tab.txt", false, false, true},
        {TExportTarget::Excel, "out.xls", true, true, false},
        {TExportTarget::Lotus, "out.wks", true, true, false},
        {TExportTarget::Korbinet, "out.kbf", true, true, false},
    };
    for (const Out& o : outs) {
        TExportOptions options;
        options.Target = o.target;
        options.Comma = o.comma;
        options.Quotes = o.quotes;
        options.Trim = o.trim;
        options.FileName = dir + "/" + o.file;
        TExportWriter(*ds, exporttest::kAllNames, {}, options).WriteFile();
    }
    return 0;
}
