// The data design dialog's rules without widgets: field definitions, the name and row checks,
// the validation of the whole grid, the check of calculated fields (type and circular
// references), importing definitions from another data file, and applying the definitions to a
// data set. TfrmDataDesign (uDDesign.h) shows the rows and calls these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/StatData.h"
#include "shell/uExpBuild_Model.h"

namespace korb {

class Stream;

inline constexpr const char* kDesignInvalid = "Error in at least one variable definition.";
inline constexpr const char* kDesignUnableToLoad = "Unable to load the file (%s).";

// One field definition as the dialog edits it.
struct TColDef {
    std::string Name, Label;
    TFieldType FieldType = ftUnknown;
    int32_t Size = 0;       // String length; 4 Integer, 1 Boolean, 8 Float and DateTime
    int32_t Decimals = -1;  // -1 = not set; only Float carries one
    bool Calculated = false;
    std::string Expression;  // empty when not calculated
    double Mean = kParamNotSet, StdDev = kParamNotSet;
    double LowerSpec = kParamNotSet, UpperSpec = kParamNotSet;
    int32_t SourceIndex = -1;  // the store column it came from; -1 for a new or imported one
};
using TColDefs = std::vector<TColDef>;

// One definition per column of the store, in column order.
TColDefs DefinitionsFromStore(const TStatDSData& store);

// ---- names and types
// 0 valid, 100 empty, 200 no ASCII letter, 300 a character that is no letter or digit of the
// Windows character set nor "_" (the first character included), 400 a built-in function name.
int CheckFieldName(const std::string& name);
// "Empty field name.", "Must contain at least 1 alphabetic character.", "Invalid character.",
// "Keyword supplied."; "" for 0.
std::string FieldNameErrorText(int code);
// "Boolean", "DateTime", "Float", "Integer", "String"; "" for any other code.
std::string FieldTypeText(TFieldType type);
// The code of a type text (exact); ftUnknown for "" or anything else.
TFieldType FieldTypeFromText(const std::string& text);

// ---- the grid
// One grid row as the cells hold it, with the row's source column (-1 for a new row).
struct TDesignRow {
    std::string Name, Label, Type, Size, Decimals;
    bool Calculated = false;
    std::string Expression, Mean, StdDev, LowerSpec, UpperSpec;
    int32_t SourceIndex = -1;
};
using TDesignRows = std::vector<TDesignRow>;

// A definition written into a row: the type as its name, the size, the decimals when >= 0, the
// expression, each parameter below 1.7e307 (in the settings' number format).
TDesignRow DefinitionToRow(const TColDef& def, const FormatSettings& fs);
// The cells a row's type lets the user edit, by grid column (1 Name .. 11 Upper Spec).
bool CellEditable(const std::string& typeText, int column);

// The row check: trims the name (written back) and returns the row's error text, "" when valid.
std::string CheckDesignRow(TDesignRow& row);

// The outcome of validating every row.
struct TDesignValidation {
    bool Ok = false;
    std::vector<std::string> Errors;  // per row: the row-check text ("" when valid)
    std::vector<bool> Marked;         // per row: coloured as invalid
    TColDefs Definitions;             // in row order, built only once names and types passed
};
// Row checks, then duplicate names (trimmed, without regard to case: both rows marked), then the
// definitions from the rows, then every calculated definition through CheckCalcField in row
// order (the first failure is marked). Stops at the first stage that fails.
TDesignValidation ValidateDesign(TDesignRows& rows, const FormatSettings& fs);

// ---- calculated fields
// The lookups of a parser over the definitions: variable types (String string, Integer and Float
// number, Boolean Boolean, DateTime date; "RECNO" a number) and LAG, LAGS and ISBLANK.
TBuilderLookups DesignLookups(const TColDefs& defs);
// The expression compiles over the definitions, its type is the field's own (a number for
// Integer and Float) and the field does not reach itself (IsCircular).
bool CheckCalcField(const TColDefs& defs, const std::string& name, TFieldType type,
                    const std::string& expression);
// The upper-cased names an expression refers to: every variable of the definitions (and RECNO)
// the compile meets, and the quoted first argument of LAG, LAGS and ISBLANK.
std::vector<std::string> ExpressionReferences(const TColDefs& defs, const std::string& expression);
// True when `name` can be reached from `expression` through the calculated definitions it
// refers to (each followed at most once).
bool IsCircular(const TColDefs& defs, const std::string& name, const std::string& expression);

// ---- import and apply
// Reads a data file's definitions: block 10 then block 20, or block 20 alone (version 80),
// through the data file's block reader. Each column whose name (without regard to case) no
// definition has yet is appended with SourceIndex -1 and no label. Raises the reader's error
// for a damaged file; `defs` is then untouched. Returns how many were appended.
int ImportDefinitions(Stream& stream, TColDefs& defs);

// Applies the definitions to the closed data set's store, tracking each column by its source
// index: columns no definition keeps are deleted, kept ones changed in place (type or String
// size: converted; expression: replaced at the same place; name, label, decimals: set), new ones
// added, then every column put into the definitions' order and given its four parameters.
// Operations the store refuses are left out.
void ApplyDesign(TStatDataSet& dataSet, const TColDefs& defs);

}  // namespace korb
