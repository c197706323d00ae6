// The XML import on arbitrary bytes, as a file and as a text: only the import's own error may
// escape, and every document ends (no entity blow-up, no unbounded growth).
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "core/StatData.h"
#include "shell/uXmlImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        korb::TStatDataSet ds;
        try {
            korb::ImportXmlFile(ds, bytes);
        } catch (const korb::EXmlImportError&) {
        }
    }
    {
        korb::TStatDataSet ds;
        try {
            korb::ImportXmlText(ds, QString::fromUtf8(bytes));
        } catch (const korb::EXmlImportError&) {
        }
    }
    return 0;
}
