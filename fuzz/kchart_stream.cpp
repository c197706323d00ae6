// The chart stream reader on arbitrary bytes: only the stream's own error may escape, a stream
// that reads must write and read again to the same bytes, and the chart it gives must lay out
// (axis ranges, labels and pixel geometry from whatever values the bytes held). The program's
// own series and tool are registered, so their fields are read and checked too.
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>

#include "charts/ChartPls.h"
#include "platform/kchart/Chart.h"
#include "platform/kchart/ChartStream.h"
#include "platform/kchart/Renderer.h"
#include "platform/rtl/Errors.h"

namespace {
void ensureApp() {
    // Fonts for the layout's text metrics; destroyed at exit so nothing is left to leak.
    static int argc = 1;
    static char name[] = "fuzz_kchart_stream";
    static char* argv[] = {name, nullptr};
    static const bool env = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    (void)env;
    korb::RegisterChartPlsClasses();  // the program's series and the nearest-point tool
}
}  // namespace

// Fontconfig keeps its caches to the end of the process; they are not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ensureApp();
    korb::kchart::Chart chart;
    try {
        korb::kchart::readChartStream(std::span<const uint8_t>(data, size), chart);
    } catch (const korb::EReadError&) {
        return 0;
    }
    const QByteArray again = korb::kchart::writeChartStream(chart);
    korb::kchart::Chart copy;
    korb::kchart::readChartStream(again, copy);  // what we wrote must read
    if (korb::kchart::writeChartStream(copy) != again) __builtin_trap();
    korb::kchart::layoutChart(chart, QRect(0, 0, 320, 240));
    // Drawn too: every value the series turn into pixels (zones, limits, curves, callouts)
    // must stay defined whatever the bytes held.
    korb::kchart::renderToImage(chart, QSize(160, 120));
    return 0;
}
