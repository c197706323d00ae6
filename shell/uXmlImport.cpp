#include "shell/uXmlImport.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <set>
#include <string_view>
#include <vector>

#include "platform/rtl/OpenFile.h"
#include "platform/rtl/Stream.h"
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

// ---- elements of many attributes ----------------------------------------------------------
// The stream reader compares every attribute of an element with every one before it, so one ROW
// of 100,000 attributes would take minutes. Such start tags are found before parsing, their
// attributes blanked out of the text the reader gets (it then sees an element without any), and
// read here when the reader reaches the element, with a hash for the duplicate check.

constexpr qsizetype kManyAttributes = 256;

// A start tag of many attributes: where its attributes lie and the character offset just past
// it, where the reader reports the element.
struct TBigTag {
    qsizetype attrBegin = 0, attrEnd = 0, end = 0;
};

bool isXmlSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The start tags of more than kManyAttributes attributes in text, in document order. Comments,
// processing instructions, CDATA sections and declarations are passed over; the scan stops at
// anything it does not understand (the reader then reports it, or parses the rest itself).
template <class Char>
std::vector<TBigTag> findBigTags(std::basic_string_view<Char> t) {
    std::vector<TBigTag> tags;
    const auto at = [&](size_t i, std::string_view s) {
        if (i + s.size() > t.size()) return false;
        for (size_t k = 0; k < s.size(); ++k)
            if (t[i + k] != Char(s[k])) return false;
        return true;
    };
    const auto find = [&](size_t from, std::string_view s) {
        for (size_t i = t.find(Char(s[0]), from); i != t.npos; i = t.find(Char(s[0]), i + 1))
            if (at(i, s)) return i;
        return t.npos;
    };
    size_t pos = 0;
    while ((pos = t.find(Char('<'), pos)) != t.npos) {
        size_t next = t.npos;
        if (at(pos, "<!--")) {
            if ((next = find(pos + 4, "-->")) != t.npos) next += 3;
        } else if (at(pos, "<![CDATA[")) {
            if ((next = find(pos + 9, "]]>")) != t.npos) next += 3;
        } else if (at(pos, "<?")) {
            if ((next = find(pos + 2, "?>")) != t.npos) next += 2;
        } else if (at(pos, "<!")) {  // a declaration, its internal subset with quoted texts inside
            int depth = 0;
            for (size_t i = pos + 2; i < t.size() && next == t.npos; ++i) {
                const Char c = t[i];
                if (c == Char('"') || c == Char('\'')) {
                    if ((i = t.find(c, i + 1)) == t.npos) break;
                } else if (at(i, "<!--")) {
                    if ((i = find(i + 4, "-->")) == t.npos) break;
                } else if (c == Char('[')) {
                    ++depth;
                } else if (c == Char(']')) {
                    --depth;
                } else if (c == Char('>') && depth <= 0) {
                    next = i + 1;
                }
            }
        } else if (at(pos, "</")) {
            if ((next = t.find(Char('>'), pos)) != t.npos) ++next;
        } else {  // a start tag: its name, then name="value" pairs
            size_t i = pos + 1;
            while (i < t.size() && !isXmlSpace(char16_t(t[i])) && t[i] != Char('>') && t[i] != Char('/')) ++i;
            const size_t attrBegin = i;
            qsizetype count = 0;
            for (;;) {
                while (i < t.size() && isXmlSpace(char16_t(t[i]))) ++i;
                if (i >= t.size()) break;
                if (t[i] == Char('>') || at(i, "/>")) {
                    next = t[i] == Char('>') ? i + 1 : i + 2;
                    if (count > kManyAttributes) tags.push_back({qsizetype(attrBegin), qsizetype(i), 0});
                    break;
                }
                const size_t eq = t.find(Char('='), i);
                if (eq == t.npos) break;
                i = eq + 1;
                while (i < t.size() && isXmlSpace(char16_t(t[i]))) ++i;
                if (i >= t.size() || (t[i] != Char('"') && t[i] != Char('\''))) break;
                if ((i = t.find(t[i], i + 1)) == t.npos) break;
                ++i;
                ++count;
            }
        }
        if (next == t.npos) break;
        pos = next;
    }
    return tags;
}

// The encoding named in a file's XML declaration, or empty.
QString declaredEncoding(const QByteArray& bytes) {
    const qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (bytes.mid(start, 5) != "<?xml") return {};
    const QByteArray decl = bytes.mid(start, bytes.indexOf("?>", start) - start);
    const qsizetype e = decl.indexOf("encoding");
    if (e < 0) return {};
    const qsizetype q = decl.indexOf('=', e);
    if (q < 0) return {};
    qsizetype open = q + 1;
    while (open < decl.size() && isXmlSpace(char16_t(decl[open]))) ++open;
    if (open >= decl.size()) return {};
    const qsizetype close = decl.indexOf(decl[open], open + 1);
    return close < 0 ? QString() : QString::fromLatin1(decl.mid(open + 1, close - open - 1));
}

// An attribute value as the reader gives it: references replaced (the five predefined, character
// references and the document's own entities, themselves expanded), white space characters
// written as blanks (a CR LF pair as one). A '<', an undeclared entity or a reference that does
// not end raises.
void appendAttributeValue(QString& out, QStringView raw, const QHash<QString, QString>& entities, int depth) {
    if (depth > 64) throw EXmlImportError(kXmlFormattingError);
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == u'<') throw EXmlImportError(kXmlFormattingError);
        if (c == u'\r' && i + 1 < raw.size() && raw[i + 1] == u'\n') continue;  // one blank for the pair
        if (isXmlSpace(c.unicode())) {
            out += u' ';
            continue;
        }
        if (c != u'&') {
            out += c;
            continue;
        }
        const qsizetype end = raw.indexOf(u';', i + 1);
        if (end < 0) throw EXmlImportError(kXmlFormattingError);
        const QStringView ref = raw.mid(i + 1, end - i - 1);
        i = end;
        if (ref.startsWith(u'#')) {
            bool ok = false;
            const uint code = ref.startsWith(u"#x") ? ref.mid(2).toUInt(&ok, 16) : ref.mid(1).toUInt(&ok, 10);
            if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                throw EXmlImportError(kXmlFormattingError);
            const char32_t cp = code;
            out += QString::fromUcs4(&cp, 1);
        } else if (ref == u"lt") {
            out += u'<';
        } else if (ref == u"gt") {
            out += u'>';
        } else if (ref == u"amp") {
            out += u'&';
        } else if (ref == u"apos") {
            out += u'\'';
        } else if (ref == u"quot") {
            out += u'"';
        } else if (const auto it = entities.constFind(ref.toString()); it != entities.cend()) {
            appendAttributeValue(out, *it, entities, depth + 1);
        } else {
            throw EXmlImportError(kXmlFormattingError);
        }
    }
}

// The attributes of a big tag, read from text[tag.attrBegin, tag.attrEnd). Namespace
// declarations and prefixed names, which the reader would resolve, are refused.
QXmlStreamAttributes readBigTag(QStringView text, const TBigTag& tag, const QHash<QString, QString>& entities) {
    QXmlStreamAttributes out;
    QSet<QStringView> seen;
    const QStringView t = text.mid(tag.attrBegin, tag.attrEnd - tag.attrBegin);
    qsizetype i = 0;
    const auto skipSpace = [&] { while (i < t.size() && isXmlSpace(t[i].unicode())) ++i; };
    for (;;) {
        const qsizetype before = i;
        skipSpace();
        if (i >= t.size()) break;
        if (i == before && !out.isEmpty()) throw EXmlImportError(kXmlFormattingError);  // no blank between
        const qsizetype eq = t.indexOf(u'=', i);
        qsizetype nameEnd = i;
        while (nameEnd < eq && !isXmlSpace(t[nameEnd].unicode())) ++nameEnd;
        const QStringView name = t.mid(i, nameEnd - i);
        const QChar first = name.isEmpty() ? QChar() : name[0];
        const bool nameOk = !name.isEmpty() && (first.isLetter() || first == u'_') && !name.contains(u':') &&
                            name != u"xmlns" && std::all_of(name.begin(), name.end(), [](QChar c) {
                                return c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.' || c.unicode() >= 0x80;
                            });
        if (!nameOk || seen.contains(name)) throw EXmlImportError(kXmlFormattingError);
        seen.insert(name);
        i = eq + 1;
        skipSpace();
        const QChar quote = t[i];
        const qsizetype close = t.indexOf(quote, i + 1);
        QString value;
        appendAttributeValue(value, t.mid(i + 1, close - i - 1), entities, 0);
        out.append(name.toString(), value);
        i = close + 1;
    }
    return out;
}

// The document as the reader gets it: unchanged, or with the attributes of its big tags
// blanked out (then as text, decoded here).
struct TPrepared {
    QString text;                 // the blanked text, when there are big tags
    std::vector<TBigTag> bigTags;  // with `end` as the reader counts characters
    QString original;             // the text the big tags are read from
};

TPrepared prepare(const TSource& xml) {
    TPrepared p;
    if (xml.bytes) {
        const QByteArray& b = *xml.bytes;
        const bool wide = [&] {
            const auto e = QStringConverter::encodingForData(b, u'<');
            return e && *e != QStringConverter::Utf8 && *e != QStringConverter::Latin1;
        }();
        if (!wide && findBigTags(std::string_view(b.constData(), size_t(b.size()))).empty()) return p;
        p.original = decodeDocument(b, declaredEncoding(b));
    } else {
        p.original = *xml.text;
    }
    p.bigTags = findBigTags(std::u16string_view(reinterpret_cast<const char16_t*>(p.original.utf16()), size_t(p.original.size())));
    if (p.bigTags.empty()) {
        if (!xml.bytes) p.original.clear();
        return p;
    }
    p.text = p.original;
    for (TBigTag& tag : p.bigTags) {
        std::fill(p.text.begin() + tag.attrBegin, p.text.begin() + tag.attrEnd, u' ');
        tag.end = p.text.indexOf(u'>', tag.attrEnd) + 1;
    }
    return p;
}

void parse(const TSource& xml, const FormatSettings& fs, TParsed& out) {
    QXmlStreamReader r;
    TPrepared big = prepare(xml);
    if (big.bigTags.empty())
        xml.feed(r);
    else
        r.addData(big.text);
    size_t nextBig = 0;
    QHash<QString, QString> entities;  // the document's own, for the values of big tags
    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType token = r.readNext();
        if (token == QXmlStreamReader::DTD) {
            checkEntityExpansion(xml, r);
            for (const QXmlStreamEntityDeclaration& d : r.entityDeclarations())
                if (d.systemId().isEmpty() && d.publicId().isEmpty())
                    entities.insert(d.name().toString(), d.value().toString());
        }
        if (token != QXmlStreamReader::StartElement) continue;
        const QStringView name = r.name();
        const bool isBig = nextBig < big.bigTags.size() && big.bigTags[nextBig].end == r.characterOffset();
        const QXmlStreamAttributes a = isBig ? readBigTag(big.original, big.bigTags[nextBig++], entities) : r.attributes();
        if (name == u"ROW") {
            out.Rows.add(a);
            continue;
        }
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
    // A big tag the reader never reported (its offsets counted otherwise) must not lose its row.
    if (r.hasError() || nextBig != big.bigTags.size()) throw EXmlImportError(kXmlFormattingError);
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
    // The records go in together; each row's cells are written in document order, as the
    // field takes their text (a text it refuses leaves the cell as it was).
    TStatDSData& store = *ds.DataStore();
    std::vector<TStatCol*> colOf;  // per attribute name
    std::vector<TStatCol*> filled;
    for (TField* f : fieldOf) {
        TStatCol* col = f ? store.GetColumn(f->ColumnIndex()) : nullptr;
        colOf.push_back(col);
        if (col && std::find(filled.begin(), filled.end(), col) == filled.end()) filled.push_back(col);
    }
    const auto count = static_cast<int32_t>(rows.RowSizes.size());
    const FormatSettings& fs = store.Settings;
    const std::string_view values(rows.Values);
    ds.AppendRecords(count, filled, {}, [&](int32_t first) {
        for (TStatCol* col : filled)
            for (int32_t r = 0; r < count; ++r) col->SetBlank(first + r);
        size_t cell = 0, offset = 0;
        for (int32_t r = 0; r < count; ++r) {
            for (const size_t end = cell + rows.RowSizes[size_t(r)]; cell < end; ++cell) {
                const auto [name, length] = rows.Cells[cell];
                const std::string_view value = values.substr(offset, length);
                offset += length;
                if (TStatCol* col = colOf[name]) {
                    try {
                        col->SetCellText(first + r, value, fs);
                    } catch (const Exception&) {
                        // a value the field cannot take is skipped
                    }
                }
            }
        }
    });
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

TXmlImportResult ImportXmlFromFile(TStatDataSet& ds, const std::string& path) {
    QByteArray bytes;
    try {
        FileStream in(path, FileStream::Mode::OpenRead);
        bytes.resize(qsizetype(in.size()));
        in.readExact(bytes.data(), size_t(bytes.size()));
    } catch (const ENotAFile& e) {
        throw EXmlImportError(e.message());
    } catch (const std::exception&) {
        throw EXmlImportError(kXmlFormattingError);
    }
    return ImportXmlFile(ds, bytes);
}

}  // namespace korb
