/*
 * Converts between the dialog's grid rows, column definitions and a data set's columns, checks
 * designs and applies them. DefinitionsFromStore and DefinitionToRow fill the grid, and
 * ValidateDesign turns the edited rows back into definitions. It runs three stages, each stopping
 * on failure: per-row checks, duplicate names, then calculated expressions. Every expression check
 * builds its parser from DesignLookups, so the defined fields, RECNO and the store's signatures
 * for LAG, LAGS and ISBLANK are known. ImportDefinitions appends the fields of a saved data set
 * that are not yet defined, and ApplyDesign reshapes the store's columns to match a validated
 * list.
 */
#include "shell/uDDesign_Model.h"

#include <algorithm>
#include <unordered_set>

#include "core/StatData_File.h"
#include "core/uParse.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Stream.h"
#include "platform/rtl/SysUtils.h"
#include "shell/uVarParm_Model.h"

namespace korb {

namespace {

// An optional block with this tag carries a version before the data-set block; without it the
// stream is loaded as version kVersionWithoutBlock.
constexpr int16_t kVersionBlockTag = 10;
constexpr int kVersionWithoutBlock = 80;

// Copies a column's description. ImportDefinitions passes -1, so ApplyDesign treats the definition
// as a new column.
TColDef columnDefinition(const TStatCol& col, int32_t sourceIndex) {
    TColDef d;
    d.Name = col.Name;
    d.Label = col.Label;
    d.FieldType = col.FieldType;
    d.Size = col.Size;
    d.Decimals = col.Decimals;
    d.Calculated = col.IsCalculated();
    d.Expression = col.Expression();
    d.Mean = col.Mean;
    d.StdDev = col.StdDev;
    d.LowerSpec = col.LowerSpec;
    d.UpperSpec = col.UpperSpec;
    d.SourceIndex = sourceIndex;
    return d;
}

// A letter or digit of the Windows character set, as the system's alphanumeric test sees it.
bool isCharAlphaNumeric(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    switch (c) {
        case 0x83: case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F:
        case 0xAA: case 0xB5: case 0xBA:
            return true;
        default:
            return c >= 0xC0 && c != 0xD7 && c != 0xF7;
    }
}

// Case-insensitive lookup that returns the first match or null. The pointer points into `defs` and
// must not be used after `defs` changes.
const TColDef* findDefinition(const TColDefs& defs, const std::string& name) {
    const std::string key = AnsiUpperCase(name);
    for (const TColDef& d : defs)
        if (AnsiUpperCase(d.Name) == key) return &d;
    return nullptr;
}

// These functions name a field in a string literal, so ExpressionReferences counts that literal as
// a reference.
bool isFunctionWithFieldArgument(const std::string& name) {
    const std::string n = UpperCase(name);
    return n == "LAG" || n == "LAGS" || n == "ISBLANK";
}

TExprType typeOfField(TFieldType type) {
    switch (type) {
        case ftString: return TExprType::String;
        case ftBoolean: return TExprType::Boolean;
        case ftDateTime: return TExprType::Date;
        default: return TExprType::Number;
    }
}

// " 12 " gives 12; "" or "x" gives `otherwise`.
int32_t intOr(const std::string& text, int32_t otherwise) {
    return TryStrToInt(Trim(text)).value_or(otherwise);
}

double parameterValue(const std::string& text, const FormatSettings& fs) {
    try {
        return TextToValue(Trim(text), fs);
    } catch (const std::exception&) {
        return kParamNotSet;  // the numeric editor lets no such text through
    }
}

// Depth-first search over references. It is true when the upper-cased `key` is referenced directly
// or through a chain of calculated fields. `followed` visits each field once, so a loop that does
// not include `key` still ends. Example: with B = C*2 and C = A, checking A = B+1 follows B, then
// C, finds A and returns true.
bool circular(const TColDefs& defs, const std::string& key, const std::string& expression,
              std::unordered_set<std::string>& followed) {
    const std::vector<std::string> refs = ExpressionReferences(defs, expression);
    if (std::find(refs.begin(), refs.end(), key) != refs.end()) return true;
    for (const std::string& r : refs) {
        const TColDef* d = findDefinition(defs, r);
        if (!d || !d->Calculated || d->Expression.empty()) continue;
        if (!followed.insert(r).second) continue;
        if (circular(defs, key, d->Expression, followed)) return true;
    }
    return false;
}

}  // namespace

// SourceIndex is the column's position, which lets ApplyDesign tell kept columns from new ones.
TColDefs DefinitionsFromStore(const TStatDSData& store) {
    TColDefs defs;
    for (int32_t c = 0; c < store.GetFieldCount(); ++c)
        defs.push_back(columnDefinition(*store.GetColumn(c), c));
    return defs;
}

// ---- names and types

int CheckFieldName(const std::string& name) {
    // Checks in order: empty (100), no ASCII letter (200, so "_1" fails here), any character other
    // than '_' or a letter or digit (300), an expression keyword (400). 0 means valid.
    if (name.empty()) return 100;
    if (std::none_of(name.begin(), name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        }))
        return 200;
    for (char c : name)
        if (c != '_' && !isCharAlphaNumeric(static_cast<unsigned char>(c))) return 300;
    if (TExprParse::IsExprKeyword(name)) return 400;
    return 0;
}

// 0 and any unknown code give empty text.
std::string FieldNameErrorText(int code) {
    switch (code) {
        case 100: return "Empty field name.";
        case 200: return "Must contain at least 1 alphabetic character.";
        case 300: return "Invalid character.";
        case 400: return "Keyword supplied.";
        default: return {};
    }
}

std::string FieldTypeText(TFieldType type) {
    switch (type) {
        case ftBoolean: return "Boolean";
        case ftDateTime: return "DateTime";
        case ftFloat: return "Float";
        case ftInteger: return "Integer";
        case ftString: return "String";
        default: return {};
    }
}

// Matches FieldTypeText exactly and case-sensitively; anything else, "" included, gives ftUnknown.
TFieldType FieldTypeFromText(const std::string& text) {
    for (TFieldType t : {ftBoolean, ftDateTime, ftFloat, ftInteger, ftString})
        if (FieldTypeText(t) == text) return t;
    return ftUnknown;
}

// ---- the grid

TDesignRow DefinitionToRow(const TColDef& def, const FormatSettings& fs) {
    TDesignRow row;
    row.Name = def.Name;
    row.Label = def.Label;
    row.Type = FieldTypeText(def.FieldType);
    row.Size = IntToStr(def.Size);
    // A negative Decimals leaves the cell empty.
    if (def.Decimals >= 0) row.Decimals = IntToStr(def.Decimals);
    row.Calculated = def.Calculated;
    row.Expression = def.Expression;
    row.Mean = ValueToText(def.Mean, fs);
    row.StdDev = ValueToText(def.StdDev, fs);
    row.LowerSpec = ValueToText(def.LowerSpec, fs);
    row.UpperSpec = ValueToText(def.UpperSpec, fs);
    row.SourceIndex = def.SourceIndex;
    return row;
}

// Grid columns: 0 holds the row number and is never editable. An unknown or empty type locks every
// column after the type.
bool CellEditable(const std::string& typeText, int column) {
    if (column >= 1 && column <= 3) return true;  // name, label, type
    const TFieldType t = FieldTypeFromText(typeText);
    if (t == ftUnknown) return false;
    switch (column) {
        case 4: return t == ftString;                      // Size
        case 5: return t == ftFloat;                       // Decimels
        case 6: case 7: return true;                       // Calculated, Expression
        case 8: case 9: case 10: case 11: return t == ftInteger || t == ftFloat;  // parameters
        default: return false;
    }
}

// Trims Name in the row itself; Type is trimmed only for the test. Returns the first problem
// found. A String field whose Size cell is "", "0" or "abc" is rejected.
std::string CheckDesignRow(TDesignRow& row) {
    row.Name = Trim(row.Name);
    if (const int code = CheckFieldName(row.Name)) return FieldNameErrorText(code);
    const std::string type = Trim(row.Type);
    if (type.empty()) return "Field type not selected.";
    if (type == "String" && intOr(row.Size, 0) <= 0) return "Invalid size for string field.";
    return {};
}

// Errors has one entry per row. Duplicate names are marked but get no text. Definitions is filled
// only when the first two stages pass. If an expression fails, only the first failing row is
// marked and the rest are not checked. Ok is set only at the end.
TDesignValidation ValidateDesign(TDesignRows& rows, const FormatSettings& fs) {
    TDesignValidation v;
    const size_t n = rows.size();
    v.Errors.assign(n, std::string());
    v.Marked.assign(n, false);
    bool ok = true;
    for (size_t r = 0; r < n; ++r) {
        v.Errors[r] = CheckDesignRow(rows[r]);
        v.Marked[r] = !v.Errors[r].empty();
        ok = ok && v.Errors[r].empty();
    }
    if (!ok) return v;
    // Pairs are compared case-insensitively, so "Age" and "AGE" are both marked.
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b)
            if (AnsiUpperCase(rows[a].Name) == AnsiUpperCase(rows[b].Name)) {
                v.Marked[a] = v.Marked[b] = true;
                ok = false;
            }
    if (!ok) return v;

    for (const TDesignRow& row : rows) {
        TColDef d;
        d.Name = row.Name;
        d.Label = row.Label;
        d.SourceIndex = row.SourceIndex;
        d.Calculated = row.Calculated;
        // A non-calculated row's expression text is dropped, so the expression stage skips it.
        if (row.Calculated) d.Expression = row.Expression;
        d.FieldType = FieldTypeFromText(Trim(row.Type));
        // String takes its size from the cell, Integer 4, Boolean 1, and every other type 8.
        switch (d.FieldType) {
            case ftString: d.Size = intOr(row.Size, 0); break;
            case ftInteger: d.Size = 4; break;
            case ftBoolean: d.Size = 1; break;
            default: d.Size = 8; break;
        }
        // Read only for Float with a non-empty cell; text that is not an integer gives -1.
        if (d.FieldType == ftFloat && !Trim(row.Decimals).empty())
            d.Decimals = intOr(row.Decimals, -1);
        if (d.FieldType == ftInteger || d.FieldType == ftFloat) {
            d.Mean = parameterValue(row.Mean, fs);
            d.StdDev = parameterValue(row.StdDev, fs);
            d.LowerSpec = parameterValue(row.LowerSpec, fs);
            d.UpperSpec = parameterValue(row.UpperSpec, fs);
        }
        v.Definitions.push_back(std::move(d));
    }
    for (size_t r = 0; r < n; ++r) {
        const TColDef& d = v.Definitions[r];
        if (d.Expression.empty()) continue;
        // The check sees every definition, so an expression may use fields that appear later in
        // the grid.
        if (!CheckCalcField(v.Definitions, d.Name, d.FieldType, d.Expression)) {
            v.Marked[r] = true;
            return v;
        }
    }
    v.Ok = true;
    return v;
}

// ---- calculated fields

TBuilderLookups DesignLookups(const TColDefs& defs) {
    TBuilderLookups l;
    // Captures `defs` by reference: the lookups must not be used after `defs` is gone. Names it
    // cannot resolve leave `known` untouched.
    l.VariableType = [&defs](TExprParse&, const std::string& name, TExprType& type, bool& known) {
        if (UpperCase(name) == "RECNO") {
            type = TExprType::Number;
            known = true;
        } else if (const TColDef* d = findDefinition(defs, name); d && d->FieldType != ftUnknown) {
            type = typeOfField(d->FieldType);
            known = true;
        }
    };
    // The column store's own signatures of LAG, LAGS and ISBLANK.
    TExprParse probe;
    // Used only to install its signature handler into `probe`, whose handler is then copied out.
    TStatDSData signatures;
    signatures.InstallHostEvents(probe, /*lookupsOnly=*/true);
    l.FunctionSignature = probe.OnGetFunctionSignature;
    return l;
}

// Returns upper-cased names, each once, in the order first met: the variables the parser resolved,
// plus field names given as literals.
std::vector<std::string> ExpressionReferences(const TColDefs& defs, const std::string& expression) {
    std::vector<std::string> refs;
    const auto add = [&refs](const std::string& name) {
        const std::string key = AnsiUpperCase(name);
        if (std::find(refs.begin(), refs.end(), key) == refs.end()) refs.push_back(key);
    };
    TExprParse parser;
    const TBuilderLookups lookups = DesignLookups(defs);
    parser.OnGetFunctionSignature = lookups.FunctionSignature;
    parser.OnGetVariableType = [&](TExprParse& p, const std::string& name, TExprType& type, bool& known) {
        lookups.VariableType(p, name, type, known);
        if (known) add(name);
    };
    parser.Parse(expression);
    // LAG("X", 1), LAGS("X", 1) and ISBLANK("X") read the field X too.
    const std::vector<TTokenItem>& t = parser.Tokens();
    // Example: LAG("Sales", 1) gives the tokens LAG, (, "Sales", comma, so SALES is added. The
    // literal keeps its quotes, which substr strips. The literal must be followed by a comma, ")"
    // or the end of the tokens.
    for (size_t i = 0; i + 2 < t.size(); ++i) {
        if (t[i].Kind != TTokenKind::Identifier || !isFunctionWithFieldArgument(t[i].Text)) continue;
        if (t[i + 1].Text != "(" || t[i + 2].Kind != TTokenKind::String) continue;
        if (i + 3 < t.size() && t[i + 3].Kind != TTokenKind::Comma && t[i + 3].Text != ")") continue;
        const std::string& literal = t[i + 2].Text;
        if (literal.size() >= 2) add(literal.substr(1, literal.size() - 2));
    }
    return refs;
}

bool IsCircular(const TColDefs& defs, const std::string& name, const std::string& expression) {
    std::unordered_set<std::string> followed;
    // Upper-cased to match the keys from ExpressionReferences.
    return circular(defs, AnsiUpperCase(name), expression, followed);
}

bool CheckCalcField(const TColDefs& defs, const std::string& name, TFieldType type,
                    const std::string& expression) {
    TExprParse parser;
    const TBuilderLookups lookups = DesignLookups(defs);
    parser.OnGetVariableType = lookups.VariableType;
    parser.OnGetFunctionSignature = lookups.FunctionSignature;
    const TExprType result = parser.Parse(expression);
    // Integer and Float fields both expect a Number result, so a String field with a numeric
    // expression fails here.
    if (parser.Error() || result != typeOfField(type)) return false;
    return !IsCircular(defs, name, expression);
}

// ---- import and apply

int ImportDefinitions(Stream& stream, TColDefs& defs) {
    // Anything other than the data-set block after the optional version block throws EReadError,
    // and read errors from the stream propagate.
    int version = kVersionWithoutBlock;
    int16_t tag = stream.readI16();
    if (tag == kVersionBlockTag) {
        version = stream.readI32();
        tag = stream.readI16();
    }
    if (tag != kDataSetBlockTag) throw EReadError(kInvalidFileFormat);
    TStatDSData store;
    LoadFromStream(store, stream, version);
    TColDefs added;
    for (int32_t c = 0; c < store.GetFieldCount(); ++c) {
        const TStatCol& col = *store.GetColumn(c);
        // Skips names already defined or already added (case-insensitive), so a name repeated in
        // the file is added once. Labels are not imported.
        if (findDefinition(defs, col.Name) || findDefinition(added, col.Name)) continue;
        TColDef d = columnDefinition(col, -1);
        d.Label.clear();
        added.push_back(std::move(d));
    }
    defs.insert(defs.end(), added.begin(), added.end());
    return int(added.size());
}

void ApplyDesign(TStatDataSet& dataSet, const TColDefs& defs) {
    // Columns are added first, then deleted, changed in place, reordered, and finally recompiled.
    // Steps 2 to 4 rely on the new columns sitting after the old ones.
    TStatDSData& store = *dataSet.DataStore();
    const int32_t columns = store.GetFieldCount();
    // Which definition keeps each source column (the first that names it).
    std::vector<int> keptBy(size_t(columns), -1);
    for (size_t d = 0; d < defs.size(); ++d) {
        const int32_t s = defs[d].SourceIndex;
        // When two definitions share a SourceIndex, only the first keeps the column; the later
        // ones are added as new columns.
        if (s >= 0 && s < columns && keptBy[size_t(s)] < 0) keptBy[size_t(s)] = int(d);
    }
    // 1. Add the new ones at the end first: a store without columns holds no records, so a
    //    design that replaces every field keeps them only when the new columns come before the
    //    old ones go.
    std::vector<int> added;
    for (size_t d = 0; d < defs.size(); ++d) {
        const int32_t s = defs[d].SourceIndex;
        if (s >= 0 && s < columns && keptBy[size_t(s)] == int(d)) continue;
        const TColDef& def = defs[d];
        // If AddField fails, the definition gets no column. Its placeOf stays -1 and the ordering
        // skips it.
        if (dataSet.AddField(def.Name, def.Label, def.FieldType, def.Size, int16_t(def.Decimals),
                             def.Calculated ? def.Expression : std::string()))
            added.push_back(int(d));
    }
    // 2. Delete what no definition keeps, from the last to the first of the old columns.
    for (int32_t c = columns - 1; c >= 0; --c)
        if (keptBy[size_t(c)] < 0 && !dataSet.DeleteField(c)) keptBy[size_t(c)] = -2;  // refused: stays
    // `owner[i]`: the definition of the column now at place i (-1: none).
    std::vector<int> owner;
    // Deleted columns (-1) are dropped, and refused ones (-2) stay with owner -1. Example: three
    // columns with keptBy {1,-1,0}, after column 1 is deleted, give owner {1,0}.
    for (int32_t c = 0; c < columns; ++c)
        if (keptBy[size_t(c)] != -1) owner.push_back(std::max(keptBy[size_t(c)], -1));

    // 3. Change the kept old columns in place.
    for (size_t i = 0; i < owner.size(); ++i) {
        if (owner[i] < 0) continue;
        const TColDef& d = defs[size_t(owner[i])];
        const std::string expression = d.Calculated ? d.Expression : std::string();
        const TStatCol& col = *store.GetColumn(int32_t(i));
        // A change of type, of string size or of expression goes through ChangeField. Any other
        // change, Decimals included, is written into the column directly.
        const bool retype = d.FieldType != col.FieldType || (d.FieldType == ftString && d.Size != col.Size);
        if (retype || expression != col.Expression()) {
            // ChangeField converts the values, or puts a new column in the same place when
            // either side is calculated.
            dataSet.ChangeField(int32_t(i), d.Name, d.Label, d.FieldType, d.Size, int16_t(d.Decimals),
                                expression);
        } else {
            TStatCol& c = *store.GetColumn(int32_t(i));
            c.Name = d.Name;
            c.Label = d.Label;
            c.Decimals = int16_t(d.Decimals);
        }
    }
    // The added columns sit after the remaining old ones, so appending their definition indices
    // matches their places.
    owner.insert(owner.end(), added.begin(), added.end());
    // 4. The definitions' order: place p takes the column of the p-th definition that has one.
    std::vector<int32_t> placeOf(defs.size(), -1);
    for (size_t i = 0; i < owner.size(); ++i)
        if (owner[i] >= 0) placeOf[size_t(owner[i])] = int32_t(i);
    // p is the next place to fill. Example: owner {1,0} gives placeOf {1,0}. For d=0, q=1 is
    // exchanged with place 0, giving owner {0,1} and placeOf {0,1}; for d=1, q already equals p.
    // If an exchange fails, the column stays where it is and p still advances.
    int32_t p = 0;
    for (size_t d = 0; d < defs.size(); ++d) {
        const int32_t q = placeOf[d];
        if (q < 0) continue;
        if (q != p && dataSet.ExchangeFields(p, q)) {
            const int other = owner[size_t(p)];
            std::swap(owner[size_t(p)], owner[size_t(q)]);
            if (other >= 0) placeOf[size_t(other)] = q;
            placeOf[d] = p;
        }
        // The parameters are written to the column's place after any exchange.
        TStatCol& col = *store.GetColumn(placeOf[d]);
        col.Mean = defs[d].Mean;
        col.StdDev = defs[d].StdDev;
        col.LowerSpec = defs[d].LowerSpec;
        col.UpperSpec = defs[d].UpperSpec;
        ++p;
    }
    // Names set in place leave the compiled expressions as they were compiled: compile every
    // calculated column again over the final names.
    for (int32_t c = 0; c < store.GetFieldCount(); ++c) {
        TStatCol& col = *store.GetColumn(c);
        if (!col.Parser) continue;
        col.Parser->Settings = store.Settings;
        col.Parser->Parse(col.Expression());
    }
}

}  // namespace korb
