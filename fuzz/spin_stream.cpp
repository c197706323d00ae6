// The spin-plot stream reader on arbitrary bytes: only the read error may escape, a stream that
// reads must write and read again to the same bytes, and the plot it gives must project.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "charts/SpinData.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korb::TSpinData plot;
    try {
        korb::SpanStream in(data, size);
        plot.LoadFromStream(in);
    } catch (const korb::EReadError&) {
        return 0;
    }
    korb::MemoryStream first;
    plot.SaveToStream(first);
    korb::TSpinData again;
    korb::SpanStream in2(first.bytes().data(), first.bytes().size());
    again.LoadFromStream(in2);  // must not throw
    korb::MemoryStream second;
    again.SaveToStream(second);
    if (first.bytes() != second.bytes()) std::abort();
    const auto positions = again.Project(0, 0, 800, 600);
    if (!positions.empty() && positions.size() != static_cast<size_t>(again.Count())) std::abort();
    again.RotateX(0.1);
    (void)again.ProjectAxes(0, 0, 800, 600);
    return 0;
}
