#include "shell/uXmlImport.h"

#include <QXmlStreamReader>

#include <map>
#include <set>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1252.h"

namespace korb {

namespace {

// The document, given as text or as a file's bytes; each pass reads it anew.
struct TSource {
    const QString* text = nullptr;
    const QByteArray* bytes = nullptr;
    void feed(QXmlStreamReader& r) const { text ? r.addData(*text) : r.addData(*bytes); }
};

struct TXmlField {
    std::string Name, FieldType, Desc;
    int32_t Width = -1;
    double Params[4] = {kParamNotSet, kParamNotSet, kParamNotSet, kParamNotSet};
};

std::string cp1252(QStringView text) { return utf8ToCp1252(text.toUtf8().toStdString()); }

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

const char* const kParamNames[4] = {"Mean", "StdDev", "LowSpec", "HighSpec"};

// The first pass: the whole document must parse; gathers fields, aliases and options.
struct TFirstPass {
    std::vector<TXmlField> Fields;
    std::map<std::string, std::string> Aliases;  // upper-cased alias -> name as written
    TXmlImportResult Result;
    bool SawKorbinet = false, SawOptions = false;
};

void firstPass(const TSource& xml, const FormatSettings& fs, TFirstPass& out) {
    QXmlStreamReader r;
    xml.feed(r);
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement) continue;
        const QStringView name = r.name();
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

void addFields(TStatDataSet& ds, const std::vector<TXmlField>& fields) {
    std::set<std::string> taken{"RECNO"};
    for (const TXmlField& f : fields) {
        const std::optional<TFieldType> type = XMLFieldType(f.FieldType);
        if (!type || f.Name.empty()) continue;
        if (*type == ftString && f.Width <= 0) continue;
        const std::string name = freeName(MakeIdentifier(f.Name), taken);
        if (!ds.AddField(name, f.Desc, *type, f.Width, -1, "")) continue;  // refused: skipped
        taken.insert(upper(name));
        if (TStatCol* col = ds.DataStore()->FindColumn(name)) {
            double* targets[4] = {&col->Mean, &col->StdDev, &col->LowerSpec, &col->UpperSpec};
            for (int k = 0; k < 4; ++k)
                if (f.Params[k] < 1.7e307) *targets[k] = f.Params[k];
        }
    }
}

void addRows(TStatDataSet& ds, const TSource& xml, const std::map<std::string, std::string>& aliases) {
    QXmlStreamReader r;
    xml.feed(r);
    std::map<std::string, TField*> fieldOf;  // attribute name as written -> field (or none)
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement || r.name() != u"ROW") continue;
        ds.Append();
        for (const QXmlStreamAttribute& attr : r.attributes()) {
            const std::string attrName = cp1252(attr.name());
            auto it = fieldOf.find(attrName);
            if (it == fieldOf.end()) {
                auto alias = aliases.find(upper(attrName));
                const std::string target = alias != aliases.end() ? alias->second : attrName;
                it = fieldOf.emplace(attrName, ds.FindField(target)).first;
            }
            if (!it->second || it->second->IsPseudo() || it->second->ReadOnly()) continue;
            try {
                it->second->SetAsString(cp1252(attr.value()));
            } catch (const Exception&) {
                // a value the field cannot take is skipped
            }
        }
        ds.Post();
    }
    if (r.hasError()) throw EXmlImportError(kXmlFormattingError);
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
        TFirstPass pass;
        firstPass(xml, ds.DataStore()->Settings, pass);
        addFields(ds, pass.Fields);
        ds.Open();
        addRows(ds, xml, pass.Aliases);
        ds.First();
        return pass.Result;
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
