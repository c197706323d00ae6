// Arbitrary bytes loaded as a data file: refused with the reader's error or loaded, never a
// crash, a hang or an allocation from an unchecked count. A file that loads must also save, and
// what it saves must load again and save to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/rtl/Errors.h"
#include "shell/uKorbDoc.h"
#include "tests/shell/KbfBytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korb::TKorbDocument doc;
    try {
        doc.LoadFromBytes({data, size});
    } catch (const korb::EReadError&) {
        return 0;
    }
    const std::vector<uint8_t> first = korb::test::KbfBytes(doc);
    korb::TKorbDocument again;
    again.LoadFromBytes(first);  // what the program wrote it must read: no error may escape here
    again.FileVersion = doc.FileVersion;
    if (korb::test::KbfBytes(again) != first) std::abort();
    return 0;
}
