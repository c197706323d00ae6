// Evaluation of one compiled expression over many records, a block of records at a time.
//
// Filters and calculated columns evaluate every record of a table. TExprBlockEvaluator runs the
// parser's compiled program once per block: each instruction works on a column of up to
// kBlockSize values, so reals, comparisons and Booleans go through tight loops instead of one
// value at a time. Every result equals what TExprParse::Evaluate gives for that record on its
// own, errors included: an instruction the block form has no loop for runs record by record
// through the same code as Evaluate, and the records an evaluation error stopped take no
// further part in their block.
//
// The host adds two hooks to the parser's events. OnGetVariableBlock hands over a variable's
// values for all records of a block at once; a slot it declines is read record by record
// through OnGetVariableSlot. OnSetRecord makes a record current before any event that reads one
// record (OnGetVariableSlot, OnGetVariableValue, OnGetFunctionValue). Records are visited in
// instruction order, not record order, so the host's events must depend on the current record
// only, never on which records were evaluated before.
//
// Evaluate declines a block (returns false) when the record evaluator is the only faithful
// one: an operator raised, an evaluation underneath ran into the nesting bound, the expression
// was compiled again during the block, or the evaluator was called from inside an evaluation.
// It also declines a block whose texts grow past what one record's evaluation may build
// (TExprParse::kMaxTextLength in all), so that long texts are held one record at a time.
// The caller then evaluates those records one at a time with TExprParse::Evaluate, which gives
// the same values and raises the same exception at the same record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/uParse.h"

namespace korb {

inline constexpr int32_t kExprBlockSize = 256;

// The truth a filter takes from a value: a true Boolean, a number or date other than 0 (a NaN
// included); blank, texts and false are not true.
bool ExprValueIsTrue(const Value& v);

// The values of one stack place (or one variable) for the records of a block, in one of three
// forms. Float: every value is a real (numbers[i]) or blank (blanks[i] = 1). Boolean: as Float
// with numbers[i] 0 or 1 for false and true. Values: any values (values[i]).
struct TExprBlockColumn {
    enum class Form : uint8_t { Float, Boolean, Values };
    Form form = Form::Values;
    alignas(32) double numbers[kExprBlockSize];
    alignas(32) uint8_t blanks[kExprBlockSize];
    Value values[kExprBlockSize];
};

class TExprBlockEvaluator {
public:
    static constexpr int32_t kBlockSize = kExprBlockSize;

    // Fills `column` (any form) with the values of variable slot `slot` at each of `records`;
    // false leaves the slot to OnGetVariableSlot, record by record.
    std::function<bool(int slot, std::span<const int32_t> records, TExprBlockColumn& column)>
        OnGetVariableBlock;
    // Makes records[place] current for the events that follow.
    std::function<void(int32_t record, int32_t place)> OnSetRecord;

    explicit TExprBlockEvaluator(TExprParse& parser);
    ~TExprBlockEvaluator();
    TExprBlockEvaluator(const TExprBlockEvaluator&) = delete;
    TExprBlockEvaluator& operator=(const TExprBlockEvaluator&) = delete;

    // Evaluates the parser's program at each of `records` (at most kBlockSize). False when the
    // block is declined (see above) or the parser holds no program; the results are then
    // undefined. Afterwards the parser's error state is that of the last record.
    bool Evaluate(std::span<const int32_t> records);
    // The last block was declined for the length of the texts it built.
    bool TextsPastBound() const { return textsPastBound_; }

    // Results of the last accepted block, by place in its record list.
    int32_t Count() const { return count_; }
    int32_t ErrorCode(int32_t place) const { return codes_[size_t(place)]; }
    // The value Evaluate gives (blank after an error); moves it out of the evaluator. Reals of
    // a block without errors are read in place, here; every other result through takeValue.
    Value TakeValue(int32_t place) {
        const TExprBlockColumn& c = *lanes_[0];
        if (errors_ || c.form != TExprBlockColumn::Form::Float) return takeValue(place);
        const size_t i = size_t(place);
        return c.blanks[i] ? Value() : Value(c.numbers[i]);
    }
    // ExprValueIsTrue of the value (false after an error).
    bool IsTrue(int32_t place) const;
    // IsTrue of every place, 0 or 1, into flags[0 .. Count() - 1].
    void TrueFlags(uint8_t* flags) const;

private:
    class Run;
    Value takeValue(int32_t place);
    TExprParse& parser_;
    std::vector<std::unique_ptr<TExprBlockColumn>> lanes_;  // one per stack place
    std::vector<uint8_t> constant_;  // places holding a constant of the program
    std::vector<int32_t> codes_;
    int32_t count_ = 0;
    bool errors_ = false;  // some code is not 0 (cleared before the next block)
    bool textsPastBound_ = false;
};

}  // namespace korb
