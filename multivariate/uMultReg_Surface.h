// The fitted regression equation as a function of the user's raw fields. Terms may be plain
// fields or calculated fields (the generated square, logarithm and product terms among them);
// calculated terms are expanded through the expression language down to the plain numeric
// fields they depend on, the parameters. The response-surface page evaluates the equation over
// a grid of two parameters with the others held at target values.
#pragma once

#include "core/StatData.h"
#include "core/uParse.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korb {

struct TParameterInfo {
    std::string Name;
    double Coefficient = 0;    // terms only
    double Minimum = 1.7e308;
    double Maximum = -1.7e308;
    double Mean = 0;
    double Value = 0;          // parameters only: the value Evaluate uses
    std::string Expression;    // terms only: '' for a plain field
    int32_t Count = 0;         // parameters only: non-empty values scanned
};

class TModelSurface {
public:
    explicit TModelSurface(TStatDataSet& dataSet);

    // The expression of the column of that name ('' for none or a plain column); its type
    // (0 when there is no such column). Names compare ignoring case.
    std::string FieldExpression(const std::string& name) const;
    TFieldType FieldDataType(const std::string& name) const;

    // Fills Parameters from Terms, in order of discovery. A calculated term that does not
    // compile, a parameter that is not an Integer or Float field, or calculated fields that
    // reach themselves leave Parameters empty.
    void ResolveParameters();
    // Minimum, Maximum, Mean and Count of every parameter over the visible records, once.
    void ScanParameterRanges();
    // The equation at the parameters' current values. A calculated term whose expression does
    // not compile raises "Error in Evaluation expression: " + the expression. A blank term
    // value counts as 0, as in variant arithmetic.
    double Evaluate();

    double ParameterValue(const std::string& name) const;
    int32_t ParameterIndex(const std::string& name) const;

    // The parser events, public so that tests and callers can wire their own parsers.
    void ParserCollectVariable(TExprParse& sender, const std::string& name, TExprType& type, bool& known);
    void ParserVariableType(TExprParse& sender, const std::string& name, TExprType& type, bool& known);
    void ParserVariableValue(TExprParse& sender, const std::string& name, korb::Value& value);

    // Parameter p's value at grid step i of Intervals: min + (max - min) / Intervals * i.
    double AxisValue(int32_t parameter, int32_t step) const;

    // The m x m grid over parameters XIndex and YIndex (set from the arguments): Values[i * m + j]
    // at X step i and Y step j; the other parameters keep their Value. Each expression is
    // compiled once for the whole grid.
    struct TGrid {
        std::vector<double> XValues, YValues, Values;
    };
    TGrid EvaluateGrid(int32_t xIndex, int32_t yIndex, int32_t intervals);

    bool RangesScanned = false;
    std::vector<std::string> PendingNames;
    std::string DependentName;
    std::vector<TParameterInfo> Terms;
    std::vector<TParameterInfo> Parameters;
    double Intercept = 0;
    TStatDataSet* DataSet;
    int32_t XIndex = -1;
    int32_t YIndex = -1;
    int32_t Intervals = 10;

private:
    TStatCol* column(const std::string& name) const;
    std::unique_ptr<TExprParse> makeParser(const std::string& expression);
    TExprParse& compiled(const std::string& expression, std::unique_ptr<TExprParse>& holder);
    double termValue(const TParameterInfo& term);

    std::vector<std::string>* references_ = nullptr;  // names met while collecting
    int32_t depth_ = 0;
    std::string nestedError_;                          // raised inside a nested evaluation
    bool caching_ = false;
    std::map<std::string, std::unique_ptr<TExprParse>> cache_;
};

}  // namespace korb
