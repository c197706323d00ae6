#include "shell/uExpBuild_Model.h"

#include "core/StatData.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

const std::array<TBuilderFunction, 28>& BuilderFunctions() {
    static const std::array<TBuilderFunction, 28> table{{
        {"Abs", "Abs(number) - Absolute value of the number", "ABS()"},
        {"ATan", "ATan(number) - ArcTangent of the number (Radians)", "ATAN()"},
        {"Cos", "Cos(number) - Cosine of the number (Radians)", "COS()"},
        {"DayOf", "DayOf(Date) - Numeric day of the given date", "DAYOF()"},
        {"EncodeDate", "EncodeDate(numMonth,numDay,numYear) - Date for the entered values", "ENCODEDATE()"},
        {"Exp", "Exp(number) - Exponentional function", "EXP()"},
        {"If", "If(logical,numberT,numberF) - If logical is true, then numberT is returned otherwise numberF is returned.", "IF(,,)"},
        {"IsBlank", "IsBlank(\"field\") - Returns True when the specified \"field\" is blank and False otherwise", "ISBLANK(\"\")"},
        {"Lag", "Lag(\"field\",LagAmount) - The value of \"field\" LagAmount records back.", "LAG(\"\",)"},
        {"LagS", "LagS(\"field\",LagAmount) - The value of the \"field\" (of type String) LagAmount records back.", "LAGS(\"\",)"},
        {"Ln", "Ln(number) - Natural logarithm function", "LN()"},
        {"LowerCase", "LowerCase(string) - Converts the string to all lower case characters", "LOWERCASE()"},
        {"MonthOf", "MonthOf(Date) - Numeric month of the given date", "MONTHOF()"},
        {"NumToFixed", "NumToFixed(number,decimals) - String value of number formatted with a fixed number of decimals", "NUMTOFIXED(,)"},
        {"NumToText", "NumToText(number) - Converts the number to its string equivelant", "NUMTOTEXT()"},
        {"ReplaceText", "ReplaceText(string,numStart,numCount,strReplace) - replaces the numCount characters of string starting at numStart with the string strReplace", "REPLACETEXT(,,,\"\")"},
        {"Round", "Round(number) - Rounds the number to an integer", "ROUND()"},
        {"SIf", "SIf(logical,stringT,stringF) - If logical is true, then stringT is returned otherwise stringF is returned.", "SIF(,\"\",\"\")"},
        {"Sin", "Sin(number) - Sine of the number (Radians)", "SIN()"},
        {"Sqrt", "Sqrt(number) - Square root function", "SQRT()"},
        {"Sqr", "Sqr(number) - Square of the number (number*number)", "SQR()"},
        {"SubText", "SubText(string,strFind,strReplace) - substitutes strReplace for all occurences of strFind in the string", "SUBTEXT(,\"\",\"\")"},
        {"TextToDate", "TextToDate(string) - Converts a string (mm/dd/yy) to a date", "TEXTTODATE(\"\")"},
        {"Trunc", "Trunc(number) - Truncates the floating point number", "TRUNC()"},
        {"UpperCase", "UpperCase(string) - Converts a string to all upper case characters", "UPPERCASE()"},
        {"ValueOf", "ValueOf(string) - Converts a string into a numeric value", "VALUEOF()"},
        {"WeekdayOf", "WeekdayOf(Date) - Numeric weekday for the given date", "WEEKDAYOF()"},
        {"YearOf", "YearOf(Date) - Numeric year for the given date", "YEAROF()"},
    }};
    return table;
}

TVerifyResult VerifyExpression(const std::string& text, const std::vector<std::string>& variables,
                               const TBuilderLookups& lookups) {
    TExprParse parser;
    // The column store's function signatures (LAG, LAGS, ISBLANK), from an empty store.
    TStatDSData signatures;
    signatures.InstallHostEvents(parser, /*lookupsOnly=*/true);
    if (lookups.FunctionSignature) parser.OnGetFunctionSignature = lookups.FunctionSignature;
    if (lookups.VariableType) {
        parser.OnGetVariableType = lookups.VariableType;
    } else {
        parser.OnGetVariableType = [&variables](TExprParse&, const std::string& name,
                                                TExprType& type, bool& known) {
            for (const std::string& v : variables)
                if (SameText(v, name)) {
                    type = TExprType::Number;
                    known = true;
                    return;
                }
        };
    }
    parser.Parse(text);
    TVerifyResult result;
    if (!parser.Error()) {
        result.Ok = true;
        result.Message = kVerifySuccess;
        return result;
    }
    result.ErrorPos = parser.ErrorPos();
    result.Message = ParserErrorMessage(parser);
    // The status bar holds one line: any advice on the mistake follows the message.
    if (const std::string hint = parser.ErrorHint(); !hint.empty()) result.Message += " " + hint;
    return result;
}

std::string ParserErrorMessage(const TExprParse& parser) {
    const std::string message = TExprParse::GetParserErrorText(parser.ErrorCode());
    return Format("Code %d, %s : at %d.",
                  {int64_t(parser.ErrorCode()), message, int64_t(parser.ErrorPos())},
                  FormatSettings::english());
}

std::string JoinBuilderLines(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += ' ';
        text += lines[i];
    }
    return text;
}

}  // namespace korb
