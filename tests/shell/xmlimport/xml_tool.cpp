// Test helper for the XML import, run by test_xml.py:
//   xml_tool [--text] FILE OUT.kbf
// imports FILE (with --text: its content handed over as a text, as automation does) the way a
// data window does, writes the document to OUT.kbf for `kbf_tool dump`, and prints
// {"title": ..., "start_screen": ...}. An import error prints the window's message and exits 1.
#include <QFile>

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/rtl/Win1252.h"
#include "shell/uKorbDoc.h"
#include "shell/uXmlImport.h"

using namespace korb;

int main(int argc, char** argv) {
    const bool asText = argc == 4 && std::string(argv[1]) == "--text";
    if (argc != 3 + (asText ? 1 : 0)) {
        std::cerr << "usage: xml_tool [--text] FILE OUT.kbf\n";
        return 2;
    }
    const char* in = argv[asText ? 2 : 1];
    const char* out = argv[asText ? 3 : 2];
    QFile f(QString::fromLocal8Bit(in));
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    TKorbDocument doc;
    try {
        const TXmlImportResult r = asText ? ImportXmlText(doc.DataSet, QString::fromUtf8(bytes))
                                          : ImportXmlFile(doc.DataSet, bytes);
        doc.DataSet.Close();
        doc.SaveToFile(out, FileIdentityOf(out));  // a tool: what is there is replaced
        const std::string title =
            r.SourceApp ? "Imported from " + cp1252ToUtf8(*r.SourceApp) + " XML" : "Imported from XML";
        std::string quoted;
        for (char c : title) {
            if (c == '"' || c == '\\') quoted += '\\';
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                quoted += buf;
                continue;
            }
            quoted += c;
        }
        std::cout << "{\"title\": \"" << quoted << "\", \"start_screen\": " << r.StartScreen.value_or(0)
                  << "}\n";
        return 0;
    } catch (const EXmlImportError& e) {
        std::cout << e.message() << "\n";
        return 1;
    }
}
