// The expression builder's plain parts: its function table, the check of an expression and the
// joining of the memo's lines into one expression.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/uParse.h"

namespace korb {

struct TBuilderFunction {
    const char* Name;
    const char* Description;
    const char* Template;
};
const std::array<TBuilderFunction, 28>& BuilderFunctions();

inline constexpr const char* kVerifySuccess = "Success.";

struct TBuilderLookups {
    decltype(TExprParse::OnGetVariableType) VariableType;
    decltype(TExprParse::OnGetFunctionSignature) FunctionSignature;
};

// Compiles `text`. Without the caller's lookups a variable is known, as a number, when it is one
// of `variables` (without regard to case), and the functions are the column store's LAG, LAGS
// and ISBLANK. The message is "Success." or "Code %d, %s : at %d." followed by the parser's advice
// when it has any; `errorPos` is -1 on success.
struct TVerifyResult {
    bool Ok = false;
    int32_t ErrorPos = -1;
    std::string Message;
};
TVerifyResult VerifyExpression(const std::string& text, const std::vector<std::string>& variables,
                               const TBuilderLookups& lookups = {});

// "Code %d, %s : at %d." for the parser's compile error.
std::string ParserErrorMessage(const TExprParse& parser);

// The memo's lines as one expression: joined with a blank, so words on two lines stay apart.
std::string JoinBuilderLines(const std::vector<std::string>& lines);

}  // namespace korb
