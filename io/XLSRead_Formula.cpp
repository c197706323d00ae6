// Formula tokens (the BIFF2 to BIFF8 formula format) to text, for OnFormulaCell. Operands are
// pushed on a stack of texts; operators and functions pop their arguments and push the joined
// text. Token sizes differ by version: BIFF8 cell references hold 16-bit columns with the
// relative flags in the column, earlier versions an 8-bit column with the flags in the row.
#include <optional>
#include <vector>

#include "io/ExcelFunc.h"
#include "io/XLSRead_Internal.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

using namespace xlsread;

// Builds the letters as bijective base 26, least significant letter first, inserting each at the
// front; for example col 27 gives c = 28, which yields 'B' and then c = 1, which yields 'A', so
// the result is "AB".
std::string xlsread::columnName(int col) {
    std::string s;
    for (int c = col + 1; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}

namespace {

// Reads token operands; running off the end ends decoding with "[ERROR]".
struct TokenReader {
    std::span<const uint8_t> bytes;
    size_t at = 0;
    bool ok = true;

    // The failure is sticky: once a read runs past the end, ok stays false and every later read
    // returns 0 or nullopt, so the caller only has to check ok at the end.
    bool has(size_t n) {
        if (bytes.size() - at < n) ok = false;
        return ok;
    }
    uint8_t u8() { return has(1) ? bytes[at++] : 0; }
    uint16_t u16() {
        if (!has(2)) return 0;
        at += 2;
        return le16(bytes.data() + at - 2);
    }
    double f64() {
        if (!has(8)) return 0;
        at += 8;
        return leF64(bytes.data() + at - 8);
    }
    void skip(size_t n) {
        if (has(n)) at += n;
    }
    // `n` characters: UTF-16 when wide, else Latin-1 (BIFF8) or the workbook's code page
    // (before BIFF8).
    std::optional<std::string> text(size_t n, bool wide, bool biff8, int codepage) {
        // A wide string takes two bytes per character, so n characters need 2n bytes; the text is
        // only read if all of them are present.
        const size_t size = n * (wide ? 2 : 1);
        if (!has(size)) return std::nullopt;
        const uint8_t* p = bytes.data() + at;
        at += size;
        return wide ? fromUtf16(p, n) : biff8 ? fromLatin1(p, n) : fromCodepage(codepage, p, n);
    }
};

struct CellRef {
    int row = 0, col = 0;
    bool rowRelative = false, colRelative = false;
};

// A '$' marks each absolute part; for example col 2 absolute with row 4 relative gives "$C5".
std::string refText(const CellRef& r) {
    return (r.colRelative ? "" : "$") + columnName(r.col) + (r.rowRelative ? "" : "$") +
           std::to_string(r.row + 1);
}

}  // namespace

std::string TXLSRead::SheetPrefix3D(int ref, int first, int last, bool biff8) const {
    // BIFF8: `ref` indexes the EXTERNSHEET table; BIFF5: a negative `ref` is this workbook and
    // the sheets are given, a positive one an external workbook.
    auto sheetName = [&](int i) -> std::string {
        if (i == 0xFFFF || i == 0xFFFE) return "[DELETED]";
        return i >= 0 && size_t(i) < sheets_.size() ? sheets_[size_t(i)].Name : "<??? Ref3d>";
    };
    if (biff8) {
        if (ref < 0 || size_t(ref) >= xtiRefs_.size()) return "<??? Ref3d>";
        const XtiRef& x = xtiRefs_[size_t(ref)];
        // A reference to another workbook's sheets is not resolved, only marked.
        if (x.supbook >= supbookInternal_.size() || !supbookInternal_[x.supbook]) return "[EXTERN ???]:";
        first = x.first;
        last = x.last;
    } else if (ref >= 0) {
        return "[EXTERN ???]:";
    }
    // A single sheet gives "Sheet1", a span of sheets gives "Sheet1:Sheet3".
    std::string s = sheetName(first);
    if (last != first) s += ":" + sheetName(last);
    return s;
}

std::string TXLSRead::DecodeFormula(std::span<const uint8_t> tokens, std::span<const uint8_t> extra,
                                    int row, int col, bool shared) const {
    const bool biff8 = fileVersion_ == 6;
    const bool biff5 = fileVersion_ == 5 || fileVersion_ == 4;
    const bool oldFunc = fileVersion_ <= 2;  // BIFF2 and BIFF3: 8-bit function numbers
    const std::string sep(1, FuncArgSeparator);
    std::vector<std::string> stack;
    TokenReader in{tokens};
    TokenReader arrays{extra};

    auto pop = [&]() -> std::string {
        // On an empty stack a placeholder is returned, so malformed tokens still give readable
        // text instead of failing.
        if (stack.empty()) return "<Val missing>";
        std::string s = std::move(stack.back());
        stack.pop_back();
        return s;
    };
    // Reference fields: BIFF8 holds the flags in the column word, earlier versions in the row
    // (and an 8-bit column). With relativeN the relative parts are offsets from the cell.
    auto makeRef = [&](uint16_t rw, uint16_t cl, bool relativeN) {
        CellRef r;
        if (biff8) {
            // In BIFF8 bit 15 of the column word flags a relative row, bit 14 a relative column,
            // and the low 14 bits hold the column.
            r = {rw, cl & 0x3FFF, bool(cl & 0x8000), bool(cl & 0x4000)};
            if (relativeN) {
                // The row offset is signed 16-bit and the column offset signed 8-bit; for example,
                // at row 10 an rw of 0xFFFF (-1) gives row 9.
                if (r.rowRelative) r.row = (row + static_cast<int16_t>(rw)) & 0xFFFF;
                if (r.colRelative) r.col = (col + static_cast<int8_t>(cl & 0xFF)) & 0xFF;
            }
        } else {
            r = {rw & 0x3FFF, cl, bool(rw & 0x8000), bool(rw & 0x4000)};
            if (relativeN) {
                // The 14-bit row offset is negative when bit 13 is set, so 0x3FFF becomes -1 and
                // 0x2000 becomes -8192.
                const int rowOffset = (rw & 0x2000) ? int(rw & 0x3FFF) - 0x4000 : int(rw & 0x3FFF);
                if (r.rowRelative) r.row = (row + rowOffset) & 0x3FFF;
                if (r.colRelative) r.col = (col + static_cast<int8_t>(cl)) & 0xFF;
            }
        }
        return r;
    };
    auto readCol = [&]() -> uint16_t { return biff8 ? in.u16() : in.u8(); };
    auto readRef = [&](bool relativeN) {
        const uint16_t rw = in.u16(), cl = readCol();
        return makeRef(rw, cl, relativeN);
    };
    auto readArea = [&](bool relativeN) {
        const uint16_t r1 = in.u16(), r2 = in.u16(), c1 = readCol(), c2 = readCol();
        return refText(makeRef(r1, c1, relativeN)) + ":" + refText(makeRef(r2, c2, relativeN));
    };
    // Array constants live after the tokens: columns - 1, rows - 1, then the elements by rows.
    auto arrayText = [&]() -> std::string {
        // The second reader walks through the array data in token order, so each array constant
        // and memory-area list must be read exactly in the order its token appears.
        const size_t cols = size_t(arrays.u8()) + 1;
        const size_t rows = size_t(arrays.u16()) + 1;
        std::string s = "{";
        for (size_t r = 0; r < rows && arrays.ok; ++r) {
            if (r) s += ";";
            for (size_t c = 0; c < cols && arrays.ok; ++c) {
                if (c) s += sep;
                const uint8_t kind = arrays.u8();
                switch (kind) {
                    // An empty element adds nothing between its separators and only has its 8
                    // bytes skipped.
                    case 0x00: arrays.skip(8); break;
                    case 0x01: s += FloatToStr(arrays.f64(), Settings); break;
                    case 0x02: {
                        size_t n;
                        bool wide = false;
                        if (biff8) {
                            n = arrays.u16();
                            wide = arrays.u8() & 1;
                        } else {
                            n = arrays.u8();
                        }
                        if (const auto t = arrays.text(n, wide, biff8, CodepageInUse())) s += "\"" + *t + "\"";
                        break;
                    }
                    // Booleans and error codes both take one byte followed by 7 bytes of padding,
                    // so each element still takes 8 bytes.
                    case 0x04: s += arrays.u8() ? StrTRUE : StrFALSE; arrays.skip(7); break;
                    case 0x10: s += ErrorCodeText(arrays.u8()); arrays.skip(7); break;
                    // An unknown element type ends the array text early, because the reader can no
                    // longer know where the next element starts.
                    default: return s + "Bad element ID#" + std::to_string(kind) + " in array}";
                }
            }
        }
        return s + "}";
    };
    auto callFunction = [&](int number, size_t argc) {
        std::vector<std::string> args(argc);
        // Arguments are popped last-first, so args[0] is the one pushed first; for example the
        // pushes A1, B1 give args {A1, B1}.
        for (size_t i = argc; i-- > 0;) args[i] = pop();
        std::string name;
        size_t firstArg = 0;
        // For number 255 the first argument is the user function's name, so "MYFN", A1 becomes
        // MYFN(A1).
        if (number == 255 && argc > 0) {
            name = args[0];  // a user-defined function: its name comes first
            firstArg = 1;
        } else if (number >= 0 && number < kExcelFunctionCount && !ExcelFunctions[number].name.empty()) {
            name = std::string(ExcelFunctions[number].name);
        } else {
            name = "?<" + std::to_string(number) + ">?";
        }
        std::string s = name + "(";
        for (size_t i = firstArg; i < argc; ++i) s += (i > firstArg ? sep : "") + args[i];
        stack.push_back(s + ")");
    };

    // The entries are indexed by token - 0x03, covering tokens 0x03 to 0x11; for example 0x05
    // (index 2) is "*" and 0x11 (index 14) is ":".
    static const char* const kBinary[] = {"+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">",
                                          "<>", " ", ",", ":"};
    while (in.ok && in.at < tokens.size()) {
        const uint8_t token = in.u8();
        // Classed tokens (reference, value, array) share one meaning per low five bits.
        const uint8_t base = token >= 0x20 ? static_cast<uint8_t>(0x20 | (token & 0x1F)) : token;
        // A token of 0x80 or above is not decoded, and its marker becomes the result.
        if (token >= 0x80) {
            stack.push_back("Unknown ptg[" + hex(token, 2) + "]");
            break;
        }
        if (token >= 0x03 && token <= 0x11) {
            // The right operand is on top of the stack, so it is popped first; pushes A1 then 2
            // under token 0x06 give "A1/2".
            std::string b = pop(), a = pop();
            stack.push_back(a + kBinary[token - 0x03] + b);
            continue;
        }
        switch (base) {
            case 0x01:
                stack.push_back("<Shared>");
                // Returns at once, so any tokens after this one are never read.
                return stack.back();
            case 0x12: stack.push_back("+" + pop()); break;
            case 0x13: stack.push_back("-" + pop()); break;
            case 0x14: stack.push_back(pop() + "%"); break;
            case 0x15: stack.push_back("(" + pop() + ")"); break;
            // An empty operand stands for an omitted function argument, so it shows up between
            // separators.
            case 0x16: stack.push_back(""); break;
            case 0x17: {
                const size_t n = in.u8();
                bool wide = false;
                if (biff8) wide = in.u8() & 1;
                if (const auto t = in.text(n, wide, biff8, CodepageInUse())) stack.push_back("\"" + *t + "\"");
                break;
            }
            case 0x19: {
                const uint8_t options = in.u8();
                // Version 1 stores an 8-bit data field, later versions a 16-bit one; options bits
                // other than 0x04 and 0x10 leave the text unchanged.
                const uint16_t data = fileVersion_ == 1 ? in.u8() : in.u16();
                // The jump table has data + 1 entries, each the size of the data field.
                if (options & 0x04) in.skip((size_t(data) + 1) * (fileVersion_ == 1 ? 1 : 2));  // CHOOSE jumps
                if (options & 0x10) stack.push_back("SUM(" + pop() + ")");
                break;
            }
            case 0x1C: stack.push_back(ErrorCodeText(in.u8())); break;
            case 0x1D: stack.push_back(in.u8() ? StrTRUE : StrFALSE); break;
            case 0x1E: stack.push_back(std::to_string(in.u16())); break;
            case 0x1F: stack.push_back(FloatToStr(in.f64(), Settings)); break;
            case 0x20:
                // The token's own bytes are reserved; the elements themselves come from the array
                // data.
                in.skip(fileVersion_ <= 3 ? 6 : 7);
                stack.push_back(arrayText());
                break;
            case 0x21: {
                const int number = oldFunc ? in.u8() : in.u16();
                // Fixed-argument functions store no count, so the table's minArgs gives it; an
                // unknown number takes no arguments.
                const int argc = number < kExcelFunctionCount ? ExcelFunctions[number].minArgs : 0;
                callFunction(number, size_t(argc));
                break;
            }
            case 0x22: {
                // The low 7 bits hold the argument count and the low 15 bits of the word hold the
                // function number.
                const size_t argc = in.u8() & 0x7F;
                const int number = oldFunc ? in.u8() : (in.u16() & 0x7FFF);
                callFunction(number, argc);
                break;
            }
            case 0x23: {
                const uint16_t index = fileVersion_ == 1 ? in.u8() : in.u16();
                in.skip(biff8 ? 2 : biff5 ? 12 : fileVersion_ == 1 ? 0 : 8);
                stack.push_back(index < names_.size() ? names_[index].Name : "<Name?>");
                break;
            }
            case 0x24: stack.push_back(refText(readRef(false))); break;
            case 0x25: stack.push_back(readArea(false)); break;
            case 0x26:
            case 0x27:
            case 0x28:
                in.skip(fileVersion_ == 1 ? 5 : 6);
                // Memory-area tokens push nothing; the tokens that follow give the expression. The
                // area list is still consumed so later array constants stay aligned.
                if (base == 0x26) {
                    // The area list of a memory area lies among the array data.
                    const size_t count = arrays.u16();
                    arrays.skip(count * (biff8 ? 8 : 6));
                }
                break;
            case 0x29:
            case 0x2E:
            // These tokens push nothing; only their operand bytes are skipped.
            case 0x2F: in.skip(fileVersion_ == 1 ? 1 : 2); break;
            case 0x2A:
                in.skip(biff8 ? 4 : 3);
                stack.push_back("#REF!");
                break;
            case 0x2B:
                in.skip(biff8 ? 8 : 6);
                stack.push_back("#REF!");
                break;
            // Unlike 0x24 and 0x25, these resolve relative parts against the cell when the formula
            // is shared.
            case 0x2C: stack.push_back(refText(readRef(shared))); break;
            case 0x2D: stack.push_back(readArea(shared)); break;
            case 0x39: {
                uint16_t index;
                if (biff8) {
                    in.skip(2);
                    index = in.u16();
                    in.skip(2);
                } else {
                    // The external name index lies after 10 bytes in BIFF5 and is followed by 12
                    // more.
                    in.skip(10);
                    index = in.u16();
                    in.skip(12);
                }
                stack.push_back(index < externNames_.size() ? externNames_[index] : "<Name?>");
                break;
            }
            case 0x3A:
            case 0x3B:
            case 0x3C:
            case 0x3D: {
                std::string prefix;
                if (biff8) {
                    prefix = SheetPrefix3D(in.u16(), 0, 0, true);
                } else {
                    // Read as signed so that a negative reference selects this workbook in
                    // SheetPrefix3D.
                    const int ref = static_cast<int16_t>(in.u16());
                    in.skip(8);
                    const int first = in.u16(), last = in.u16();
                    prefix = SheetPrefix3D(ref, first, last, false);
                }
                std::string target;
                if (base == 0x3A) target = refText(readRef(false));
                else if (base == 0x3B) target = readArea(false);
                else {
                    // A deleted 3D reference (0x3C) or area (0x3D) only has its bytes skipped and
                    // is shown as "#REF!" after its sheet prefix.
                    in.skip(base == 0x3C ? (biff8 ? 4 : 3) : (biff8 ? 8 : 6));
                    target = "#REF!";
                }
                stack.push_back(prefix + "!" + target);
                break;
            }
            default:
                stack.push_back("Unknown ptg[" + hex(token, 2) + "]");
                return stack.back();
        }
    }
    // Any overrun makes the whole result "[ERROR]"; otherwise the top of the stack is the formula,
    // and entries below it are dropped.
    if (!in.ok || stack.empty()) return "[ERROR]";
    return stack.back();
}

}  // namespace korb
