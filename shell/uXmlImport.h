// XML import: a document of FIELD and ROW elements read into a data set, with the optional
// KORBINET_XML (SourceApp) and OPTIONS (StartPage) elements. Qt Core's stream reader does the
// parsing; it resolves no external entity and bounds the expansion of each internal one, and
// the import bounds what all references together expand into, so a document can neither reach
// outside nor grow without limit. Start tags of very many attributes (which the reader would
// check pair by pair) are read by the import itself, with the same rules.
//
// Declared widths are checked against the document before any field is added: every record
// takes a cell of each field's full width, so the cells may take at most ReaderCellBudget of
// the document's size, or the document is refused.
//
// The document is read once: fields, options and rows are gathered (fields may follow rows) and
// the rows are appended once the whole document has parsed, so a document that does not parse
// changes nothing.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "core/StatData.h"
#include "platform/rtl/Errors.h"

namespace korb {

inline constexpr const char* kXmlFormattingError = "Error in XML formatting.";
inline constexpr const char* kXmlImportError = "Error importing XML file.";

// Raised with one of the two texts above.
class EXmlImportError : public Exception {
public:
    using Exception::Exception;
};

struct TXmlImportResult {
    std::optional<std::string> SourceApp;  // KORBINET_XML's SourceApp (8-bit), when given
    std::optional<int> StartScreen;        // 0-based screen of a StartPage from 1 to 8
};

// Every character but 0-9, A-Z, a-z and '_' becomes '_'.
std::string MakeIdentifier(std::string_view name);
// "string", "int", "float", "boolean", "datetime" (exactly); anything else: none.
std::optional<TFieldType> XMLFieldType(std::string_view word);

// Imports a document into the data set, which must be closed: one field per usable FIELD, one
// record per ROW. The data set is left open on its first record. Raises EXmlImportError:
// kXmlFormattingError for a document that does not parse, and for a text any other failure as
// kXmlImportError, for a file as kXmlFormattingError.
// A file's bytes are decoded as their XML declaration says (UTF-8 without one); a text is taken
// as it stands.
TXmlImportResult ImportXmlText(TStatDataSet& dataSet, const QString& text);
TXmlImportResult ImportXmlFile(TStatDataSet& dataSet, const QByteArray& fileBytes);
// Reads the file at `path` and imports it as ImportXmlFile does. A path that names no regular
// file (a FIFO, a device, a folder) is refused at once with NotAFileMessage's text; any other
// failure to read it is kXmlFormattingError.
TXmlImportResult ImportXmlFromFile(TStatDataSet& dataSet, const std::string& path);

}  // namespace korb
