// Test helper for the independent file check: dumps a loaded data file as JSON, or writes the
// sample document in a given version.
//   kbf_tool dump FILE
//   kbf_tool sample VERSION OUT
//   kbf_tool matrix FILE REQUEST.json   the data-matrix builders on a loaded file (see runMatrix)
//   kbf_tool run FILE SCRIPT.json       the data window's filter, sort and transpose (see runScript)
#include <cmath>
#include <cstdio>
#include <iostream>
#include <fstream>
#include <map>
#include <sstream>
#include <type_traits>
#include <variant>

#include "core/StatData.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Win1252.h"
#include "shell/uFilter_Model.h"
#include "shell/uFormMan_Builders.h"
#include "shell/uKorbDoc.h"
#include "shell/uTranspose_Model.h"

using namespace korb;

namespace {

std::string js(const std::string& cp1252) {
    const std::string u = cp1252ToUtf8(cp1252);
    std::string out = "\"";
    for (unsigned char c : u) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// JSON has no NaN or infinity, so non-finite values print as null. With %.17g, a double reads back
// to the same value: 0.1 prints as 0.10000000000000001.
std::string num(double x) {
    if (!std::isfinite(x)) return "null";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

// An absent stream prints as null. A present one prints as a quoted lowercase hex string, two
// digits for each byte, so {1, 2, 3} gives "010203" and an empty stream gives "". The three-byte
// buffer holds the two digits and the terminator.
std::string hex(const std::optional<TWorklog::Bytes>& b) {
    if (!b) return "null";
    std::string out = "\"";
    char buf[3];
    for (uint8_t c : *b) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out + "\"";
}

// Builds the whole document as one JSON object, in a fixed order: version, fields, records,
// filter, options, worklog, history and groups. Every list puts its separator before each item
// except the first, written as (c ? ", " : ""), so no trailing comma is ever written.
std::string dumpJson(const TKorbDocument& doc) {
    const TStatDSData& st = *doc.DataSet.DataStore();
    std::ostringstream o;
    o << "{\"version\": " << doc.FileVersion << ", \"fields\": [";
    for (int32_t c = 0; c < st.GetFieldCount(); ++c) {
        const TStatCol& col = *st.GetColumn(c);
        o << (c ? ", " : "") << "{\"name\": " << js(col.Name) << ", \"label\": " << js(col.Label)
          << ", \"expr\": " << js(col.Expression()) << ", \"type\": " << int(col.FieldType)
          << ", \"size\": " << col.Size << ", \"decimals\": " << col.Decimals
          << ", \"visible\": " << (col.Visible ? "true" : "false") << ", \"params\": ["
          << num(col.Mean) << ", " << num(col.StdDev) << ", " << num(col.LowerSpec) << ", "
          << num(col.UpperSpec) << "]}";
    }
    o << "], \"records\": [";
    // Runs over every record flag, not over the records the filter shows. Hidden records are
    // dumped too, each with its own visible flag.
    for (int32_t r = 0; r < st.GetRecordFlagCount(); ++r) {
        o << (r ? ", " : "") << "{\"cells\": [";
        for (int32_t c = 0; c < st.GetFieldCount(); ++c) {
            const TStatCol& col = *st.GetColumn(c);
            o << (c ? ", " : "");
            // A calculated column's cells print as null, so only stored values reach the dump and
            // its expression stays the only record of it.
            if (col.IsCalculated()) { o << "null"; continue; }
            switch (col.FieldType) {
                case ftString: o << js(std::string(col.GetText(r))); break;
                case ftInteger: {
                    const int32_t x = col.GetInteger(r);
                    // The blank-integer sentinel prints as null; every other value prints as its
                    // decimal text.
                    o << (x == kBlankInteger ? std::string("null") : std::to_string(x));
                    break;
                }
                case ftBoolean: o << (col.GetBoolean(r) ? "true" : "false"); break;
                case ftFloat: {
                    const double x = col.GetFloat(r);
                    // A float at or above the blank sentinel counts as blank and prints as null.
                    o << (x >= kBlankFloat ? std::string("null") : num(x));
                    break;
                }
                // Any other type, such as ftDateTime in the sample, is read as a float, and a
                // value of exactly zero prints as null.
                default: {
                    const double x = col.GetFloat(r);
                    o << (x == 0 ? std::string("null") : num(x));
                }
            }
        }
        o << "], \"visible\": " << (st.GetRecordVisible(r) ? "true" : "false")
          << ", \"comment\": " << js(st.GetComment(r)) << "}";
    }
    const TAppOptions& op = doc.Options;
    // The options object is keyed by numeric strings. EigenSource is cast to int so that it
    // streams as a number.
    o << "], \"filter\": " << js(st.Index().FilterText) << ", \"options\": {"
      << "\"600\": " << op.MissingData << ", \"700\": " << num(op.CorrelationAlpha)
      << ", \"702\": " << op.Significant << ", \"500\": " << op.ThumbnailSize
      << ", \"101\": " << op.DataColor << ", \"100\": " << int(op.EigenSource)
      << ", \"201\": " << num(op.HistAlphaLev) << ", \"202\": " << num(op.EvalAlphaLev)
      << ", \"801\": " << num(op.TrendExistsAlpha) << "}, \"worklog\": [";
    for (size_t i = 0; i < doc.Worklog.size(); ++i) {
        const TWorklog& p = doc.Worklog[i];
        o << (i ? ", " : "") << "{\"title\": " << js(p.Title) << ", \"lines\": [";
        for (size_t k = 0; k < p.HtmlLines.size(); ++k) o << (k ? ", " : "") << js(p.HtmlLines[k]);
        o << "], \"chart\": " << hex(p.ChartStream) << ", \"plot\": " << hex(p.PlotStream) << "}";
    }
    o << "], \"history\": [";
    for (size_t i = 0; i < doc.FilterHistory.size(); ++i)
        o << (i ? ", " : "") << js(doc.FilterHistory[i]);
    o << "], \"groups\": [";
    for (size_t i = 0; i < doc.VariableGroups.size(); ++i) {
        o << (i ? ", " : "") << "[" << js(doc.VariableGroups[i].Name) << ", [";
        for (size_t k = 0; k < doc.VariableGroups[i].Members.size(); ++k)
            o << (k ? ", " : "") << js(doc.VariableGroups[i].Members[k]);
        o << "]]";
    }
    o << "]}";
    return o.str();
}

// Prints the JSON on one line, followed by a newline.
void dump(const TKorbDocument& doc) { std::cout << dumpJson(doc) << "\n"; }

// The sample document: every field type, a calculated column naming a later column, hidden
// field and record, comments, a filter, options, two worklog pages, history and groups.
void makeSample(TKorbDocument& doc) {
    TStatDataSet& ds = doc.DataSet;
    // The store is changed while the data set is closed. It is opened again only after the filter
    // is set and the index rebuilt.
    ds.Close();
    TStatDSData& st = *ds.DataStore();
    st.AddField("Batch", "Batch id", ftString, 5, -1, "");
    st.AddField("Count", "", ftInteger, 8, -1, "");
    // The expression of Twice names Temp, which is added two fields later, so the sample checks
    // that a calculated field can refer forward.
    st.AddField("Twice", "2 x Temp", ftFloat, 8, 3, "Temp * 2");
    st.AddField("Ok", "", ftBoolean, 2, -1, "");
    st.AddField("Temp", "Temp \xB0" "C", ftFloat, 8, 2, "");
    st.AddField("When", "", ftDateTime, 8, -1, "");
    // Column indices follow the AddField order: 0 Batch, 1 Count, 2 Twice, 3 Ok, 4 Temp, 5 When.
    TStatCol& temp = *st.GetColumn(4);
    temp.Mean = 20.5;
    temp.StdDev = 1.25;
    temp.LowerSpec = 17;
    temp.UpperSpec = 24;
    st.GetColumn(1)->Visible = false;
    const char* batches[] = {"abcde", "ab", "", "x\xE9"};
    for (int r = 0; r < 4; ++r) {
        // The position that AppendBlankRecord returns is the one every setter below uses. The
        // skipped cells stay blank so the file holds blanks of several types: Count at record 2,
        // Temp at record 1 and When at record 3.
        const int32_t pos = st.AppendBlankRecord(r);
        st.GetColumn(0)->SetText(pos, batches[r]);
        if (r != 2) st.GetColumn(1)->SetInteger(pos, r * 10 - 5);
        // r % 2 gives false, true, false, true across the four records.
        st.GetColumn(3)->SetBoolean(pos, r % 2);
        if (r != 1) st.GetColumn(4)->SetFloat(pos, 18.25 + r);
        if (r != 3) st.GetColumn(5)->SetFloat(pos, 63745056000000.0 + r * 86400000.0);
    }
    // Record 2 is hidden, and it is also the one with an empty Batch and a blank Count.
    st.SetRecordVisible(2, false);
    st.SetComment(0, "first \"quoted\"");
    st.SetComment(3, "last");
    st.PrepareCalcFields();
    // The Temp values are 18.25, blank, 20.25 and 21.25, so every Temp that is set passes Temp >
    // 18.
    st.Index().SetFilter("Temp > 18");
    st.Index().Rebuild();
    ds.Open();
    doc.Options.MissingData = 1;
    doc.Options.CorrelationAlpha = 0.02;
    doc.Options.Significant = false;
    doc.Options.ThumbnailSize = 150;
    doc.Options.DataColor = 0x123456;
    doc.Options.EigenSource = 1;
    doc.Options.HistAlphaLev = 0.005;
    doc.Options.EvalAlphaLev = 0.0027;
    doc.Options.TrendExistsAlpha = 0.01;
    // The first page has a chart stream and no plot stream; the second has no lines and only a
    // plot. Between them, both the null and the hex paths of hex() get written.
    doc.Worklog.push_back(TWorklog("Page 1", {"<html>", "<p>one</p>", "</html>"},
                                   TWorklog::Bytes{'K', 'C', 'H', 'S', 0, 255}, std::nullopt));
    doc.Worklog.push_back(TWorklog("Page 2", {}, std::nullopt, TWorklog::Bytes{1, 2, 3}));
    doc.FilterHistory = {"Temp > 18", "Ok"};
    // The group "Empty" has no members, so an empty member list is written.
    doc.VariableGroups = {{"Process", {"Temp", "Twice"}}, {"Empty", {}}};
}

// ---- the matrix subcommand

// A JSON value of the small subset the requests use: strings, numbers, true/false, null, arrays
// and, nested, objects (their values in the array, named by `keys`).
struct JsonValue {
    // Arrays and objects share the vector alternative, and only a non-empty keys list marks an
    // object, so an empty object and an empty array cannot be told apart. null is held as
    // monostate.
    std::variant<std::string, double, bool, std::vector<JsonValue>, std::monostate> v;
    std::vector<std::string> keys;  // an object's keys, one per item
    JsonValue() = default;
    // This constructor is disabled for JsonValue itself. Otherwise copying or moving a JsonValue
    // would pick this template instead of the implicit copy and move constructors.
    template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, JsonValue>>>
    JsonValue(T value) : v(std::move(value)) {}
    bool isNull() const { return std::holds_alternative<std::monostate>(v); }
    // Does a linear search of the keys. On a string, number, bool, null or array, keys is empty,
    // so the search returns nullptr without reading the variant.
    const JsonValue* find(const std::string& key) const {
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) return &std::get<std::vector<JsonValue>>(v)[i];
        return nullptr;
    }
};

// Parses by recursive descent, with one cursor p_ into the whole text. peek skips whitespace and
// throws at the end of the text, so a request cut short fails with a runtime_error that main
// reports with exit code 1.
class JsonReader {
public:
    explicit JsonReader(std::string text) : t_(std::move(text)) {}
    std::map<std::string, JsonValue> object() {
        std::map<std::string, JsonValue> out;
        expect('{');
        // The comma operator consumes the '}' and returns the empty map.
        if (peek() == '}') return ++p_, out;
        while (true) {
            std::string key = string();
            expect(':');
            // Because the keys go into a std::map, a duplicate key keeps its last value and the
            // keys come out sorted. value() therefore sees an object's keys in alphabetical order,
            // not in the order of the text.
            out[key] = value();
            if (peek() == ',') { ++p_; continue; }
            expect('}');
            return out;
        }
    }
    JsonValue document() { return value(); }

private:
    char peek() {
        while (p_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[p_]))) ++p_;
        if (p_ >= t_.size()) throw std::runtime_error("request: unexpected end");
        return t_[p_];
    }
    void expect(char c) {
        if (peek() != c) throw std::runtime_error(std::string("request: expected ") + c);
        ++p_;
    }
    std::string string() {
        expect('"');
        std::string out;
        while (p_ < t_.size() && t_[p_] != '"') {
            if (t_[p_] == '\\' && p_ + 1 < t_.size()) ++p_;
            out += t_[p_++];
        }
        expect('"');
        return utf8ToCp1252(out);
    }
    // Chooses the kind of value by its first character after whitespace. Anything that is not a
    // string, array, object or one of the three literals goes to stod, which throws
    // std::invalid_argument when no number is there; main reports it as an error.
    JsonValue value() {
        const char c = peek();
        if (c == '"') return {string()};
        if (c == '[') {
            ++p_;
            std::vector<JsonValue> items;
            if (peek() == ']') return ++p_, JsonValue{items};
            while (true) {
                items.push_back(value());
                if (peek() == ',') { ++p_; continue; }
                expect(']');
                return {items};
            }
        }
        if (c == '{') {
            JsonValue object{std::vector<JsonValue>{}};
            for (auto& [key, item] : this->object()) {
                object.keys.push_back(key);
                std::get<std::vector<JsonValue>>(object.v).push_back(std::move(item));
            }
            return object;
        }
        // Each literal is matched as a prefix at the cursor and its length skipped.
        if (t_.compare(p_, 4, "null") == 0) return p_ += 4, JsonValue{std::monostate{}};
        if (t_.compare(p_, 4, "true") == 0) return p_ += 4, JsonValue{true};
        if (t_.compare(p_, 5, "false") == 0) return p_ += 5, JsonValue{false};
        size_t used = 0;
        const double d = std::stod(t_.substr(p_), &used);
        p_ += used;
        return {d};
    }

    std::string t_;
    size_t p_ = 0;
};

// Writes a matrix as an array of rows. Each value goes through num, so a non-finite entry prints
// as null.
std::string matrixJson(const TZelMatrix& m) {
    std::string out = "[";
    for (int32_t r = 0; r < m.Rows(); ++r) {
        out += r ? ", [" : "[";
        for (int32_t c = 0; c < m.Cols(); ++c) out += (c ? ", " : "") + num(m.GetValue(r, c));
        out += "]";
    }
    return out + "]";
}

// Writes a list of texts as a JSON array of strings, each converted by js.
std::string listJson(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + js(items[i]);
    return out + "]";
}

// Spec keys: variables (names; empty = every field of the types), types (type codes),
// missing_data (0 skip, 1 mean), keep_missing, group (field name), sort (field name),
// descending. Prints variables, data, record_numbers, group_labels and group_index; a kept
// missing value prints as 1.7e308.
void runMatrix(TKorbDocument& doc, const std::string& requestPath) {
    std::ifstream in(requestPath);
    if (!in) throw std::runtime_error("cannot read " + requestPath);
    std::stringstream text;
    text << in.rdbuf();
    auto request = JsonReader(text.str()).object();
    // A missing key gives the default: an empty list, def, false or an empty string. A key holding
    // a value of the wrong JSON type makes std::get throw std::bad_variant_access, which main
    // reports.
    auto strings = [&](const char* key) {
        std::vector<std::string> out;
        if (auto it = request.find(key); it != request.end())
            for (const JsonValue& v : std::get<std::vector<JsonValue>>(it->second.v))
                out.push_back(std::get<std::string>(v.v));
        return out;
    };
    auto number = [&](const char* key, double def) {
        auto it = request.find(key);
        return it == request.end() ? def : std::get<double>(it->second.v);
    };
    auto flag = [&](const char* key) {
        auto it = request.find(key);
        return it != request.end() && std::get<bool>(it->second.v);
    };
    auto text1 = [&](const char* key) {
        auto it = request.find(key);
        return it == request.end() ? std::string() : std::get<std::string>(it->second.v);
    };

    TStatDataSet& ds = doc.DataSet;
    ds.Close();
    ds.SetShowRecordNumber(true);
    ds.Open();
    // The direction is set before the sort field is set.
    ds.SetSortAscending(!flag("descending"));
    ds.SetIndexFieldNames(text1("sort"));  // a field of the open data set

    // Type codes arrive as JSON numbers and are cast straight to TFieldType.
    TFieldTypeSet types;
    if (auto it = request.find("types"); it != request.end()) {
        for (const JsonValue& v : std::get<std::vector<JsonValue>>(it->second.v))
            types.include(TFieldType(std::get<double>(v.v)));
    }
    std::vector<std::string> variables = strings("variables");
    std::vector<std::string> labels;
    TZelMatrix data, recNos, groups;
    const std::string group = text1("group");
    const int32_t missing = int32_t(number("missing_data", 0));
    // Without a group, BuildDataMatrix fills only data and recNos. labels and groups stay empty
    // and print as [] and an empty matrix.
    if (group.empty())
        BuildDataMatrix(ds, missing, variables, data, &recNos, types, flag("keep_missing"));
    else
        BuildDataMatrixEx(ds, missing, variables, data, &recNos, types, group, &labels, &groups,
                          flag("keep_missing"));
    std::cout << "{\"variables\": " << listJson(variables) << ", \"data\": " << matrixJson(data)
              << ", \"record_numbers\": " << matrixJson(recNos)
              << ", \"group_labels\": " << listJson(labels)
              << ", \"group_index\": " << matrixJson(groups) << "}\n";
}

// ---- the run subcommand

// SCRIPT is an array of commands run in order on the loaded file, as the data window runs them:
//   {"filter": TEXT}  {"filter_rows": [[name, op, value], ...], "conjunction": "AND" | "OR"}
//   {"remove_filter": true}  {"sort": NAME ("" = entry order), "descending": false}
//   {"transpose": {"keys": [...], "column": NAME, "values": [...], "picked": [...] | null}}
// A filter that the dialog would refuse leaves everything as it was and adds its message.
// Prints the document, the record numbers in shown order, the filter history, the messages and
// the last transposed table (null when none was made).
void runScript(TKorbDocument& doc, const std::string& scriptPath) {
    std::ifstream in(scriptPath);
    if (!in) throw std::runtime_error("cannot read " + scriptPath);
    std::stringstream text;
    text << in.rdbuf();
    // The script must be an array; if it is not, std::get throws at the loop below.
    const JsonValue script = JsonReader(text.str()).document();
    // An absent value gives an empty string. str(nullptr) is how a missing sort or column becomes
    // "".
    auto str = [](const JsonValue* v) { return v ? std::get<std::string>(v->v) : std::string(); };
    auto strs = [](const JsonValue* v) {
        std::vector<std::string> out;
        if (v && !v->isNull())
            for (const JsonValue& item : std::get<std::vector<JsonValue>>(v->v))
                out.push_back(std::get<std::string>(item.v));
        return out;
    };

    TStatDataSet& ds = doc.DataSet;
    ds.Close();
    ds.SetShowRecordNumber(true);
    ds.Open();
    std::vector<std::string> messages;
    std::optional<TKorbDocument> transposed;
    // The current filter text goes into the history before the new filter is chosen, whether or
    // not the choice succeeds. On an error, only the message is recorded and ApplyFilter is not
    // called.
    auto filter = [&](const std::string& typed, const std::vector<TFilterRow>& rows,
                      const std::string& conjunction) {
        RememberFilter(doc.FilterHistory, ds.GetFilterText());
        const TFilterChoice choice = ChooseFilter(*ds.DataStore(), typed, rows, conjunction);
        if (choice.Error) messages.push_back(*choice.Error);
        else ApplyFilter(ds, doc.FilterHistory, choice.Text);
    };
    // Keys are tried in the order filter, filter_rows, remove_filter, sort, transpose, so a
    // command holding several of them runs only the first. A command with none of them throws.
    for (const JsonValue& command : std::get<std::vector<JsonValue>>(script.v)) {
        if (const JsonValue* f = command.find("filter")) {
            filter(str(f), {}, "");
        } else if (const JsonValue* r = command.find("filter_rows")) {
            std::vector<TFilterRow> rows;
            for (const JsonValue& item : std::get<std::vector<JsonValue>>(r->v)) {
                const std::vector<std::string> cells = strs(&item);
                // Each row needs at least three strings; .at throws std::out_of_range on a shorter
                // one.
                rows.push_back({cells.at(0), cells.at(1), cells.at(2)});
            }
            const JsonValue* c = command.find("conjunction");
            filter("", rows, c ? str(c) : "AND");
        } else if (command.find("remove_filter")) {
            RemoveFilter(ds, doc.FilterHistory);
        } else if (const JsonValue* sort = command.find("sort")) {
            const JsonValue* d = command.find("descending");
            // The sort field is cleared before the direction and the new field are set, so that
            // naming the same field again is still a change of field.
            ds.SetIndexFieldNames(std::string());
            ds.SetSortAscending(!(d && std::get<bool>(d->v)));
            ds.SetIndexFieldNames(str(sort));
        } else if (const JsonValue* t = command.find("transpose")) {
            TTransposeSpec spec;
            spec.Keys = strs(t->find("keys"));
            spec.Column = str(t->find("column"));
            spec.Values = strs(t->find("values"));
            const JsonValue* picked = t->find("picked");
            // When picked is absent or null, the column's distinct values are read from the
            // filtered data set.
            if (picked && !picked->isNull()) spec.ColumnValues = strs(picked);
            else GetDistinctValues(ds, spec.Column, spec.ColumnValues);
            // Each transpose replaces the one before it, and a failed one leaves none, so the
            // output shows only the result of the last transpose.
            transposed.emplace();
            TStatDataSet& out = transposed->DataSet;
            out.Close();
            if (!TransposeData(ds, spec, out)) {
                messages.push_back(kTransposeNoColumns);
                transposed.reset();
            }
        } else {
            throw std::runtime_error("script: unknown command");
        }
    }
    std::cout << "{\"document\": " << dumpJson(doc) << ", \"shown\": [";
    int n = 0;
    // Walks the records in shown order and reads field 0, the record-number column that
    // SetShowRecordNumber(true) turned on above.
    for (ds.First(); !ds.Eof(); ds.Next()) std::cout << (n++ ? ", " : "") << ds.Field(0).AsInteger();
    std::cout << "], \"history\": " << listJson(doc.FilterHistory)
              << ", \"messages\": " << listJson(messages)
              << ", \"transposed\": " << (transposed ? dumpJson(*transposed) : std::string("null"))
              << "}\n";
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // With no arguments the command is empty and falls through to the usage text.
        const std::string cmd = argc > 1 ? argv[1] : "";
        TKorbDocument doc;
        if (cmd == "dump" && argc == 3) {
            doc.LoadFromFile(argv[2]);
            dump(doc);
            return 0;
        }
        if (cmd == "sample" && argc == 4) {
            makeSample(doc);
            // atoi gives 0 for text that is not a number, and that 0 becomes the written version.
            doc.FileVersion = std::atoi(argv[2]);
            doc.SaveToFile(argv[3], FileIdentityOf(argv[3]));  // what is there is replaced
            return 0;
        }
        if (cmd == "matrix" && argc == 4) {
            doc.LoadFromFile(argv[2]);
            runMatrix(doc, argv[3]);
            return 0;
        }
        if (cmd == "run" && argc == 4) {
            doc.LoadFromFile(argv[2]);
            runScript(doc, argv[3]);
            return 0;
        }
        // An unknown command or a wrong argument count ends with exit code 2. A thrown error ends
        // with 1, and success with 0.
        std::cerr << "usage: kbf_tool dump FILE | sample VERSION OUT | matrix FILE REQUEST.json"
                     " | run FILE SCRIPT.json\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
}
