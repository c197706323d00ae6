#include "shell/uXmlImport.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <set>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1252.h"

namespace korb {

namespace {

// The document, given as text or as a file's bytes.
struct TSource {
    const QString* text = nullptr;
    const QByteArray* bytes = nullptr;
    void feed(QXmlStreamReader& r) const { text ? r.addData(*text) : r.addData(*bytes); }
    uint64_t size() const { return text ? uint64_t(text->size()) * 2 : uint64_t(bytes->size()); }
};

struct TXmlField {
    std::string Name, FieldType, Desc;
    int32_t Width = -1;
    double Params[4] = {kParamNotSet, kParamNotSet, kParamNotSet, kParamNotSet};
};

// Appends text as Windows-1252, as utf8ToCp1252 of its UTF-8 would: one '?' per character
// without a code, unpaired surrogates included.
void appendCp1252(std::string& out, QStringView text) {
    const size_t start = out.size();
    out.resize(start + size_t(text.size()));  // never more bytes than UTF-16 units
    char* d = out.data() + start;
    const char16_t* s = text.utf16();
    const char16_t* const end = s + text.size();
    while (s < end) {
        const char16_t c = *s++;
        if (c < 0x80) {
            *d++ = char(c);
        } else if (QChar::isHighSurrogate(c) && s < end && QChar::isLowSurrogate(*s)) {
            *d++ = '?';  // outside the BMP: no Windows-1252 code
            ++s;
        } else if (QChar::isSurrogate(c)) {
            *d++ = '?';
        } else {
            *d++ = char(unicodeToCp1252(c));
        }
    }
    out.resize(size_t(d - out.data()));
}

std::string cp1252(QStringView text) {
    std::string out;
    out.reserve(size_t(text.size()));
    appendCp1252(out, text);
    return out;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

const char* const kParamNames[4] = {"Mean", "StdDev", "LowSpec", "HighSpec"};

// The rows as read, kept until the whole document has parsed and its fields exist: per row the
// number of its attributes; per attribute the index of its name and the length of its value; the
// values back to back in Windows-1252.
struct TRowBuffer {
    std::vector<QString> Names;  // distinct attribute names as written
    QHash<QString, uint32_t> index_;
    std::vector<uint32_t> RowSizes;
    std::vector<std::pair<uint32_t, uint32_t>> Cells;  // name index, value length
    std::string Values;
    std::vector<uint32_t> lastRow_;  // the previous row's name indexes, the usual layout

    uint32_t nameIndex(QStringView name, size_t position) {
        if (position < lastRow_.size() && Names[lastRow_[position]] == name) return lastRow_[position];
        const QString key = name.toString();
        if (const auto it = index_.constFind(key); it != index_.cend()) return *it;
        index_.insert(key, uint32_t(Names.size()));
        Names.push_back(key);
        return uint32_t(Names.size() - 1);
    }

    void add(const QXmlStreamAttributes& attributes) {
        const size_t count = size_t(attributes.size());
        for (size_t k = 0; k < count; ++k) {
            const QXmlStreamAttribute& attr = attributes[qsizetype(k)];
            const uint32_t name = nameIndex(attr.name(), k);
            if (k < lastRow_.size())
                lastRow_[k] = name;
            else
                lastRow_.push_back(name);
            const size_t before = Values.size();
            appendCp1252(Values, attr.value());
            Cells.emplace_back(name, uint32_t(Values.size() - before));
        }
        RowSizes.push_back(uint32_t(count));
    }
};

// The one pass over the document, which must parse whole: fields, aliases, options and rows.
struct TParsed {
    std::vector<TXmlField> Fields;
    std::map<std::string, std::string> Aliases;  // upper-cased alias -> name as written
    TXmlImportResult Result;
    TRowBuffer Rows;
    bool SawKorbinet = false, SawOptions = false;
};

// The characters an entity stands for once every reference in its value is expanded, saturated
// at kHuge; a reference back into itself counts as kHuge (the parser refuses it anyway).
struct TEntitySizes {
    static constexpr uint64_t kHuge = uint64_t(1) << 50;
    QHash<QStringView, QStringView> values;
    QHash<QStringView, uint64_t> sizes;
    QSet<QStringView> open;

    qsizetype longestName = 0;

    void add(QStringView name, QStringView value) {
        values.insert(name, value);
        longestName = std::max(longestName, name.size());
    }

    uint64_t size(QStringView name) {
        if (const auto it = sizes.constFind(name); it != sizes.cend()) return *it;
        if (open.contains(name) || open.size() > 64) return kHuge;  // a loop, or nested too deep
        open.insert(name);
        const QStringView value = values.value(name);
        uint64_t n = uint64_t(value.size());
        forEachReference(value, [&](QStringView ref, qsizetype written) {
            n = std::min(kHuge, n - uint64_t(written) + size(ref));
        });
        open.remove(name);
        sizes.insert(name, n);
        return n;
    }

    // Calls f(name, characters written) for each "&name;" of a declared entity in text.
    template <class F>
    void forEachReference(QStringView text, F&& f) const {
        for (qsizetype i = text.indexOf(u'&'); i >= 0; i = text.indexOf(u'&', i + 1)) {
            const qsizetype end = text.mid(i + 1, longestName + 1).indexOf(u';');
            if (end < 0) continue;
            const QStringView name = text.mid(i + 1, end);
            if (values.contains(name)) f(name, end + 2);
        }
    }
};

// The text of a file's bytes as the parser decodes it: by its byte-order mark or layout, else
// by its declared encoding, else UTF-8.
QString decodeDocument(const QByteArray& bytes, QStringView declared) {
    if (const auto e = QStringConverter::encodingForData(bytes, u'<')) return QStringDecoder(*e).decode(bytes);
    if (!declared.isEmpty()) {
        QStringDecoder d(declared.toString().toLatin1().constData());
        if (d.isValid()) return d.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

// Bounds what the document's own entities expand into, all references together: the parser
// bounds each entity alone, so a short entity referred to many times could still make it build
// a text far larger than the document. Checked when the document type is read, before any
// content is parsed.
void checkEntityExpansion(const TSource& xml, const QXmlStreamReader& r) {
    TEntitySizes e;
    const QXmlStreamEntityDeclarations declarations = r.entityDeclarations();
    for (const QXmlStreamEntityDeclaration& d : declarations)
        if (d.systemId().isEmpty() && d.publicId().isEmpty()) e.add(d.name(), d.value());
    bool large = false;
    for (auto it = e.values.cbegin(); it != e.values.cend(); ++it) large = large || e.size(it.key()) > 4;
    if (!large) return;  // each reference writes at least as much as it expands into
    const QString decoded = xml.text ? QString() : decodeDocument(*xml.bytes, r.documentEncoding());
    const QStringView text = xml.text ? QStringView(*xml.text) : QStringView(decoded);
    const uint64_t limit = (uint64_t(1) << 20) + uint64_t(text.size());
    uint64_t total = 0;
    e.forEachReference(text, [&](QStringView name, qsizetype) { total = std::min(TEntitySizes::kHuge, total + e.size(name)); });
    if (total > limit) throw EXmlImportError(kXmlFormattingError);
}

void parse(const TSource& xml, const FormatSettings& fs, TParsed& out) {
    QXmlStreamReader r;
    xml.feed(r);
    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType token = r.readNext();
        if (token == QXmlStreamReader::DTD) checkEntityExpansion(xml, r);
        if (token != QXmlStreamReader::StartElement) continue;
        const QStringView name = r.name();
        if (name == u"ROW") {
            out.Rows.add(r.attributes());
            continue;
        }
        const QXmlStreamAttributes a = r.attributes();
        if (name == u"FIELD") {
            TXmlField f;
            f.Name = cp1252(a.value("Name"));
            if (a.hasAttribute("Alias")) {
                const std::string alias = upper(cp1252(a.value("Alias")));
                out.Aliases.try_emplace(alias, f.Name);  // the first entry of an alias wins
            }
            f.FieldType = cp1252(a.value("FieldType"));
            f.Width = TryStrToInt(cp1252(a.value("Width"))).value_or(-1);
            f.Desc = cp1252(a.value("Desc"));
            for (int k = 0; k < 4; ++k)
                if (a.hasAttribute(kParamNames[k]))
                    f.Params[k] = TryStrToFloat(cp1252(a.value(kParamNames[k])), fs).value_or(kParamNotSet);
            out.Fields.push_back(std::move(f));
        } else if (name == u"KORBINET_XML" && !out.SawKorbinet) {
            out.SawKorbinet = true;
            if (a.hasAttribute("SourceApp")) out.Result.SourceApp = cp1252(a.value("SourceApp"));
        } else if (name == u"OPTIONS" && !out.SawOptions) {
            out.SawOptions = true;
            if (a.hasAttribute("StartPage")) {
                const int page = TryStrToInt(cp1252(a.value("StartPage"))).value_or(1);
                if (page >= 1 && page <= 8) out.Result.StartScreen = page - 1;
            }
        }
    }
    if (r.hasError()) throw EXmlImportError(kXmlFormattingError);
}

// A name free of "RecNo" and of the fields added so far, without regard to case.
std::string freeName(const std::string& name, const std::set<std::string>& taken) {
    if (!taken.count(upper(name))) return name;
    for (int k = 1;; ++k) {
        const std::string candidate = name + "_" + std::to_string(k);
        if (!taken.count(upper(candidate))) return candidate;
    }
}

// Whether a FIELD makes a field: a known type and a name, and for a string a width the store
// takes.
bool usable(const TXmlField& f, TFieldType& type) {
    const std::optional<TFieldType> t = XMLFieldType(f.FieldType);
    if (!t || f.Name.empty()) return false;
    type = *t;
    return type != ftString || (f.Width > 0 && f.Width <= kMaxStringSize);
}

// The declared widths against what the document holds: every record (and the data set's edit
// buffer) takes a cell of each field's full width, so a document of a few rows could otherwise
// ask for gigabytes. Checked before any field is added.
void checkRecordSize(const std::vector<TXmlField>& fields, size_t rows, uint64_t documentBytes) {
    uint64_t recordBytes = 0;
    for (const TXmlField& f : fields)
        if (TFieldType type; usable(f, type)) recordBytes += type == ftString ? uint64_t(f.Width) + 1 : 8;
    if (recordBytes > kMaxRecordBytes || recordBytes > ReaderCellBudget(documentBytes) / (uint64_t(rows) + 1))
        throw Exception("record too large");
}

void addFields(TStatDataSet& ds, const std::vector<TXmlField>& fields) {
    std::set<std::string> taken{"RECNO"};
    TStatDSData& store = *ds.DataStore();
    for (const TXmlField& f : fields) {
        TFieldType type;
        if (!usable(f, type)) continue;
        const std::string name = freeName(MakeIdentifier(f.Name), taken);
        if (!ds.AddField(name, f.Desc, type, f.Width, -1, "")) continue;  // refused: skipped
        taken.insert(upper(name));
        TStatCol& col = *store.GetColumn(store.GetFieldCount() - 1);
        double* targets[4] = {&col.Mean, &col.StdDev, &col.LowerSpec, &col.UpperSpec};
        for (int k = 0; k < 4; ++k)
            if (f.Params[k] < 1.7e307) *targets[k] = f.Params[k];
    }
}

void addRows(TStatDataSet& ds, const TRowBuffer& rows, const std::map<std::string, std::string>& aliases) {
    // The field each attribute name fills (through an alias when there is one), or none.
    std::unordered_map<std::string, TField*> byName;  // upper-cased; the first field of a name
    byName.reserve(size_t(ds.FieldCount()));
    for (int32_t i = 0; i < ds.FieldCount(); ++i) byName.try_emplace(upper(ds.Field(i).FieldName()), &ds.Field(i));
    std::vector<TField*> fieldOf;
    fieldOf.reserve(rows.Names.size());
    for (const QString& written : rows.Names) {
        const std::string attrName = cp1252(written);
        auto alias = aliases.find(upper(attrName));
        const auto found = byName.find(upper(alias != aliases.end() ? alias->second : attrName));
        TField* f = found != byName.end() ? found->second : nullptr;
        fieldOf.push_back(f && !f->IsPseudo() && !f->ReadOnly() ? f : nullptr);
    }
    size_t cell = 0, offset = 0;
    std::string value;
    for (const uint32_t count : rows.RowSizes) {
        ds.Append();
        for (const size_t end = cell + count; cell < end; ++cell) {
            const auto [name, length] = rows.Cells[cell];
            value.assign(rows.Values, offset, length);
            offset += length;
            if (!fieldOf[name]) continue;
            try {
                fieldOf[name]->SetAsString(value);
            } catch (const Exception&) {
                // a value the field cannot take is skipped
            }
        }
        ds.Post();
    }
}

}  // namespace

std::string MakeIdentifier(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!ok) c = '_';
    }
    return out;
}

std::optional<TFieldType> XMLFieldType(std::string_view word) {
    if (word == "string") return ftString;
    if (word == "int") return ftInteger;
    if (word == "float") return ftFloat;
    if (word == "boolean") return ftBoolean;
    if (word == "datetime") return ftDateTime;
    return std::nullopt;
}

namespace {

TXmlImportResult importXml(TStatDataSet& ds, const TSource& xml, bool fromFile) {
    try {
        TParsed doc;
        parse(xml, ds.DataStore()->Settings, doc);
        checkRecordSize(doc.Fields, doc.Rows.RowSizes.size(), xml.size());
        addFields(ds, doc.Fields);
        ds.Open();
        addRows(ds, doc.Rows, doc.Aliases);
        ds.First();
        return doc.Result;
    } catch (const EXmlImportError&) {
        throw;
    } catch (const std::exception&) {
        throw EXmlImportError(fromFile ? kXmlFormattingError : kXmlImportError);
    }
}

}  // namespace

TXmlImportResult ImportXmlText(TStatDataSet& ds, const QString& text) {
    return importXml(ds, TSource{&text, nullptr}, false);
}

TXmlImportResult ImportXmlFile(TStatDataSet& ds, const QByteArray& fileBytes) {
    return importXml(ds, TSource{nullptr, &fileBytes}, true);
}

}  // namespace korb
