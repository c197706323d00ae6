// Arbitrary bytes loaded as a data file: refused with the reader's error or loaded, never a
// crash, a hang or an allocation from an unchecked count.
#include <cstddef>
#include <cstdint>

#include "platform/rtl/Errors.h"
#include "shell/uKorbDoc.h"
#include "tests/shell/KbfBytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korb::TKorbDocument doc;
    try {
        doc.LoadFromBytes({data, size});
        (void)korb::test::KbfBytes(doc);
    } catch (const korb::EReadError&) {
    }
    return 0;
}
