// Block evaluation against the record evaluator: a table of columns (reals with blanks, NaN
// and huge values, integers, texts, Booleans, dates), a host that serves it both ways, and a
// comparison of every record's value and error. Used by the unit tests and the differential
// fuzz target.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/uParse.h"
#include "core/uParse_Block.h"

namespace korb::blockdiff {

// Slots: the variables served through OnGetVariableSlot (and a block at a time); N is served by
// name only, so each record goes through the events.
enum Slot : int { kX, kY, kI, kS, kB, kD, kRecNo, kSlots };

struct Table {
    std::vector<Value> cells[kSlots];  // one value per record and slot
    std::vector<Value> byName;         // N
    int32_t Count() const { return static_cast<int32_t>(cells[kX].size()); }
};

// A table of `records` records drawn from `seed` bytes (any length; reused cyclically).
inline Table makeTable(int32_t records, std::span<const uint8_t> seed) {
    static const double kReals[] = {0.0,  -0.0, 0.5,     1.0,    2.0,     -3.25,    1e308,
                                    -1e308, 1e-310, 123456.789, 2.5, 1.7e307, -7.0, 3.0};
    static const char* const kTexts[] = {"", "abc", "1.5", "-2", "ab,c", "ABC", "12/31/1999", "x"};
    uint32_t state = 0x9e3779b9u;
    size_t at = 0;
    const auto next = [&]() -> uint32_t {
        const uint8_t b = seed.empty() ? 0 : seed[at++ % seed.size()];
        state = state * 1664525u + 1013904223u + b;
        return state >> 8;
    };
    Table t;
    for (int32_t r = 0; r < records; ++r) {
        // A host may give integers: Y holds some, so X's blocks are all reals or blanks.
        const auto number = [&](int s) -> Value {
            const uint32_t k = next() % 20;
            if (k < 14) return Value(kReals[k]);
            if (k == 14) return Value(std::nan(""));
            if (k == 15) return Value(-std::numeric_limits<double>::infinity());
            if (k == 16 && s == kY) return Value(int64_t(next() % 7) - 3);
            if (k <= 17) return Value(double(next() % 9) / 4.0);
            if (k == 18)  // a full-precision real of any size, for the functions of reals
                return Value(std::ldexp(1.0 + double(next()) / 16777216.0 + double(next()) * 0x1p-48,
                                        int(next() % 80) - 40));
            return Value();
        };
        const auto other = [&](int s) -> Value {
            switch (s) {
                case kI: {
                    const uint32_t i = next() % 8;
                    if (i == 0) return Value();
                    return i == 1 ? Value(INT64_MAX) : Value(int64_t(i) - 4);
                }
                case kS: return Value(std::string(kTexts[next() % 8]));
                case kB: {
                    const uint32_t b = next() % 3;
                    return b == 2 ? Value() : Value(b == 1);
                }
                case kD: {
                    const uint32_t d = next() % 4;
                    if (d == 0) return Value();
                    return Value::date(36525.0 + double(next() % 400) - 200.5 * (d == 3));
                }
                default: return Value(r + 1);  // RECNO
            }
        };
        for (int s : {kX, kY}) t.cells[s].push_back(number(s));
        for (int s : {kI, kS, kB, kD, kRecNo}) t.cells[s].push_back(other(s));
        t.byName.push_back(number(kY));
    }
    return t;
}

// Serves a table to a parser, record by record through the events and a block at a time.
struct Host {
    const Table& table;
    int32_t current = 0;
    int selfDepth = 0;

    static int slotOf(const std::string& name) {
        static const char* const kNames[kSlots] = {"X", "Y", "I", "S", "B", "D", "RECNO"};
        for (int s = 0; s < kSlots; ++s)
            if (name == kNames[s]) return s;
        return -1;
    }
    static TExprType typeOf(int slot) {
        switch (slot) {
            case kS: return TExprType::String;
            case kB: return TExprType::Boolean;
            case kD: return TExprType::Date;
            default: return TExprType::Number;
        }
    }
    const Value& cell(int slot, int32_t record) const { return table.cells[slot][size_t(record)]; }

    void install(TExprParse& p) {
        p.OnGetVariableType = [](TExprParse&, const std::string& name, TExprType& type, bool& known) {
            if (name == "N") {
                type = TExprType::Number, known = true;
            } else if (const int s = slotOf(name); s >= 0) {
                type = typeOf(s), known = true;
            }
        };
        p.OnGetVariableValue = [this](TExprParse&, const std::string& name, Value& v) {
            if (name == "N") v = table.byName[size_t(current)];
        };
        p.OnResolveVariable = [](const std::string& name) { return slotOf(name); };
        p.OnGetVariableSlot = [this](int slot, Value& v) {
            v = cell(slot, current);
            return true;
        };
        // LAG("X" or "Y", k): the column k records back, blank outside the table. ISBLANK(name).
        // SELF(text, x): this parser evaluated again at the record (depth-limited), plus x.
        p.OnGetFunctionSignature = [](TExprParse&, const std::string& name, int& count,
                                      TExprSignatureTypes& types, bool& known) {
            if (name == "LAG" || name == "SELF") {
                count = 2, types = {TExprType::Number, TExprType::String, TExprType::Number}, known = true;
            } else if (name == "ISBLANK") {
                count = 1, types = {TExprType::Boolean, TExprType::String}, known = true;
            }
        };
        p.OnGetFunctionValue = [this](TExprParse& self, const std::string& name, Value& v,
                                      std::span<const TExprArgument> args) {
            const int s = args[0].value().kind() == ValueKind::String
                              ? slotOf(args[0].value().asString()) : -1;
            if (name == "ISBLANK") {
                if (s >= 0) v = Value(cell(s, current).isBlank());
            } else if (name == "LAG") {
                const Value& k = args[1].value();
                if (s < 0 || !k.isNumber()) return;
                const double at = double(current) - std::trunc(k.toDouble());
                if (at >= 0 && at < table.Count()) v = cell(s, int32_t(at));
            } else if (selfDepth < 2) {
                ++selfDepth;
                Value inner;
                self.Evaluate(inner);
                --selfDepth;
                if (inner.isNumber() && args[1].value().isNumber())
                    v = Value(inner.toDouble() + args[1].value().toDouble());
            }
        };
    }

    // The slots of the reals as Float columns when every value is a real or blank; the others
    // as values. `declineEvery` > 0 leaves every such slot to the record path.
    void installBlock(TExprBlockEvaluator& e) {
        e.OnSetRecord = [this](int32_t record, int32_t) { current = record; };
        e.OnGetVariableBlock = [this](int slot, std::span<const int32_t> records, TExprBlockColumn& c) {
            bool reals = slot == kX || slot == kY;
            for (int32_t r : records) {
                const Value& v = cell(slot, r);
                reals &= v.isBlank() || v.kind() == ValueKind::Float;
            }
            if (slot == kB) {
                c.form = TExprBlockColumn::Form::Boolean;
                for (size_t i = 0; i < records.size(); ++i) {
                    const Value& v = cell(slot, records[i]);
                    c.blanks[i] = v.isBlank();
                    c.numbers[i] = !v.isBlank() && v.asBoolean() ? 1.0 : 0.0;
                }
            } else if (reals) {
                c.form = TExprBlockColumn::Form::Float;
                for (size_t i = 0; i < records.size(); ++i) {
                    const Value& v = cell(slot, records[i]);
                    c.blanks[i] = v.isBlank();
                    c.numbers[i] = v.isBlank() ? 0.0 : v.asFloat();
                }
            } else {
                c.form = TExprBlockColumn::Form::Values;
                for (size_t i = 0; i < records.size(); ++i) c.values[i] = cell(slot, records[i]);
            }
            return true;
        };
    }
};

// Equal values, reals and dates bit for bit (so NaN equals NaN and -0 differs from 0).
inline bool same(const Value& a, const Value& b) {
    if (a.kind() != b.kind()) return false;
    const auto bits = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    if (a.kind() == ValueKind::Float) return bits(a.asFloat(), b.asFloat());
    if (a.kind() == ValueKind::Date) return bits(a.asDate(), b.asDate());
    return a == b;
}

inline std::string describe(const Value& v) {
    std::ostringstream os;
    switch (v.kind()) {
        case ValueKind::Blank: os << "blank"; break;
        case ValueKind::Integer: os << "integer " << v.asInteger(); break;
        case ValueKind::Float: os << "float " << v.asFloat(); break;
        case ValueKind::String: os << "text \"" << v.asString() << '"'; break;
        case ValueKind::Boolean: os << (v.asBoolean() ? "true" : "false"); break;
        case ValueKind::Date: os << "date " << v.asDate(); break;
    }
    return os.str();
}

// Evaluates the parser's expression at `records` both ways; "" when they agree, else what
// differs. The block may be declined only when the record evaluator raises at one of them, or
// for the length of the texts it built (the records then go one at a time).
inline std::string compare(TExprParse& p, Host& host, std::span<const int32_t> records) {
    std::vector<Value> values(records.size());
    std::vector<int32_t> codes(records.size());
    bool raised = false;
    for (size_t i = 0; i < records.size(); ++i) {
        host.current = records[i];
        try {
            p.Evaluate(values[i]);
            codes[i] = p.Error() ? p.ErrorCode() : 0;
        } catch (const std::exception&) {
            raised = true;
        }
    }
    TExprBlockEvaluator block(p);
    host.installBlock(block);
    if (!block.Evaluate(records)) {
        return raised || block.TextsPastBound() ? "" : "a block was declined that the record evaluator evaluates";
    }
    if (raised) return "the block evaluated what the record evaluator raises at";
    for (size_t i = 0; i < records.size(); ++i) {
        const int32_t place = static_cast<int32_t>(i);
        const bool truth = block.IsTrue(place);
        const Value v = block.TakeValue(place);
        std::ostringstream why;
        if (block.ErrorCode(place) != codes[i]) {
            why << "error " << block.ErrorCode(place) << " against " << codes[i];
        } else if (!same(v, values[i])) {
            why << describe(v) << " against " << describe(values[i]);
        } else if (truth != ((v.kind() == ValueKind::Boolean && v.asBoolean()) ||
                             (v.isNumber() && v.toDouble() != 0) ||
                             (v.kind() == ValueKind::Date && v.asDate() != 0))) {
            why << "IsTrue " << truth << " for " << describe(v);
        }
        if (!why.str().empty())
            return "record " + std::to_string(records[i]) + " of \"" + p.Text() + "\": " + why.str();
    }
    if (!records.empty() && (p.Error() ? p.ErrorCode() : 0) != codes.back())
        return "the parser's error after the block is not the last record's";
    return "";
}

}  // namespace korb::blockdiff
