// Outside bytes of the ODBC import: saved query files, identifier quoting of names the database
// reports, tag names made into fields, and the historian pivot over arbitrary rows (tags, values
// and time stamps as a database may hold them). None of them may raise.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "io/uBaseOdbc.h"
#include "io/uHistorianQuery.h"
#include "io/uImpODBCQuery.h"

using namespace korb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0] % 4;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (mode) {
        case 0: (void)DecodeQueryFile(rest); break;
        case 1: {
            // A name, then after the first zero byte the quote text; the case rule from its length.
            const size_t zero = rest.find('\0');
            const std::string name(rest.substr(0, zero));
            const std::string quote = zero == rest.npos ? "\"" : std::string(rest.substr(zero + 1));
            const std::string q = QuoteSqlIdentifier(name, quote, int(rest.size() % 5));
            if (q.empty()) __builtin_trap();  // a quoted or plain name is never empty text
            break;
        }
        case 2: {
            std::vector<std::string> tags;
            size_t start = 0;
            for (size_t i = 0; i <= rest.size(); ++i)
                if (i == rest.size() || rest[i] == '\n') {
                    tags.emplace_back(rest.substr(start, i - start));
                    start = i + 1;
                }
            const std::vector<std::string> names = MakeTagFieldNames(tags);
            if (names.size() != tags.size()) __builtin_trap();
            break;
        }
        case 3: {
            // Rows of 17 bytes: tag byte, value (8 bytes), time stamp (8 bytes).
            const std::vector<std::string> tags = {"A", "b", "FIC-101"};
            int64_t tolerance = 0;
            if (rest.size() >= 8) std::memcpy(&tolerance, rest.data(), 8);
            size_t emitted = 0;
            THistorianPivot pivot(tags, tolerance, [&](const THistorianPivot::Record& r) {
                if (r.values.size() != tags.size()) __builtin_trap();
                ++emitted;
            });
            size_t rows = 0;
            for (size_t at = 8; at + 17 <= rest.size(); at += 17, ++rows) {
                const char* row = rest.data() + at;
                double value;
                int64_t time;
                std::memcpy(&value, row + 1, 8);
                std::memcpy(&time, row + 9, 8);
                static const char* const names[] = {"A", "B", "fic-101", "other"};
                pivot.Add(names[uint8_t(row[0]) % 4], value, time);
            }
            pivot.Finish();
            if (emitted > rows) __builtin_trap();
            break;
        }
    }
    return 0;
}
