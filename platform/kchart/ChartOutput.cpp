/*
 * Turns a chart into an SVG byte string, a PNG, JPEG or BMP file, a clipboard entry or printed
 * pages, drawing it afresh through render() at the size the caller gives. pictureTarget() settles
 * the file name and format before saveChartPicture() encodes the whole picture in memory and hands
 * the bytes to writeUserFile(). previewChart() drives printChart() through the dialog's
 * paintRequested signal. Each output path calls chart.invalidate() once its drawing is done.
 */
#include "platform/kchart/ChartOutput.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSvgGenerator>

#include <algorithm>

#include "platform/kchart/Chart.h"
#include "platform/kchart/Renderer.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/OpenFile.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/UserFile.h"

namespace korb::kchart {

QByteArray chartSvg(Chart& chart, QSize size, const QString& title) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator gen;
    gen.setOutputDevice(&buffer);
    gen.setSize(size);
    // The view box equals the size, so one SVG user unit is one chart pixel.
    gen.setViewBox(QRect(QPoint(0, 0), size));
    gen.setResolution(96);  // the chart's own unit: fonts keep their size in the picture
    // An empty title falls back to the chart's title lines joined by spaces, e.g. {"Sales",
    // "2023"} gives "Sales 2023".
    gen.setTitle(title.isEmpty() ? chart.title.lines.join(QLatin1Char(' ')) : title);
    QPainter p(&gen);
    render(p, chart, QRect(QPoint(0, 0), size));
    p.end();
    // Called after the painter has ended, once the drawing at this size is finished.
    chart.invalidate();
    return bytes;
}

namespace {

// One recognised extension and the format it selects; a format can appear under several
// extensions.
struct PictureKind {
    const char* extension;  // without the dot, lower case
    PictureFormat format;
};
// The first extension of a format is the one a name without one gets.
constexpr PictureKind kPictureKinds[] = {{"png", PictureFormat::Png},  {"bmp", PictureFormat::Bmp},
                                         {"svg", PictureFormat::Svg},  {"jpg", PictureFormat::Jpeg},
                                         {"jpeg", PictureFormat::Jpeg}};

// Svg also lands on the default, but saveChartPicture() never encodes Svg through this.
const char* encoderName(PictureFormat format) {
    switch (format) {
        case PictureFormat::Png: return "PNG";
        case PictureFormat::Jpeg: return "JPEG";
        default: return "BMP";
    }
}

}  // namespace

// Examples: "Chart.PNG" keeps its name and is written as Png; "chart." with Jpeg becomes
// "chart.jpg"; "dir.x/chart" with Png becomes "dir.x/chart.png".
PictureTarget pictureTarget(const QString& path, PictureFormat chosen) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    // The dot must have at least one character between it and the last separator, so ".png" or
    // "a/.svg" count as names without an extension.
    if (dot > slash + 1) {
        const QString ext = path.mid(dot + 1).toLower();
        for (const PictureKind& k : kPictureKinds)
            if (ext == QLatin1String(k.extension)) return {path, k.format};
    }
    // "chart." asks for the extension as much as "chart" does.
    const QString stem = dot == path.size() - 1 && dot > slash + 1 ? path.left(dot) : path;
    // The first entry for the format wins, so Jpeg gets "jpg" and never "jpeg".
    for (const PictureKind& k : kPictureKinds)
        if (k.format == chosen) return {stem + QLatin1Char('.') + QLatin1String(k.extension), chosen};
    return {path, chosen};
}

void saveChartPicture(Chart& chart, const QString& path, PictureFormat format, QSize size) {
    QByteArray bytes;
    if (format == PictureFormat::Svg) {
        bytes = chartSvg(chart, size);
    } else {
        // Raster pictures are drawn into a 32-bit RGB image, so they carry no transparency.
        const QImage img = renderToImage(chart, size, QImage::Format_RGB32);
        chart.invalidate();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // JPEG is encoded at quality 90; -1 leaves the other encoders at their default. Encoding
        // fails before any file is written.
        if (!img.save(&buffer, encoderName(format), format == PictureFormat::Jpeg ? 90 : -1))
            throw EFCreateError("Cannot create file \"" + PathInMessage(path.toStdString()) + "\". Image encoding failed");
    }
    // The file is written only once the whole picture exists as bytes.
    writeUserFile(path, bytes);
}

void copyChartToClipboard(Chart& chart, QSize size, bool withSvg) {
    // The clipboard takes ownership of this object once setMimeData() is called.
    auto* mime = new QMimeData;
    mime->setImageData(renderToImage(chart, size, QImage::Format_RGB32));
    // The SVG is added beside the image under its MIME type, so a receiving program can pick
    // either one.
    if (withSvg) mime->setData(QStringLiteral("image/svg+xml"), chartSvg(chart, size));
    chart.invalidate();
    QGuiApplication::clipboard()->setMimeData(mime);
}

void printChart(Chart& chart, QPrinter& printer, QSize aspect) {
    QPainter p;
    // If the printer cannot be opened, nothing is drawn and the chart is not invalidated.
    if (!p.begin(&printer)) return;
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // Lay out in chart pixels (1/96 inch), scaled up to the printer's resolution.
    const double scale = printer.resolution() / 96.0;
    // Example: a 1200 dpi printer gives a scale of 12.5, and a 9600 x 13200 pixel paint rect
    // becomes 768 x 1056 chart pixels.
    const double pw = page.width() / scale, ph = page.height() / scale;
    // In that example the margins come to 76.8 and 105.6, which leaves 614.4 x 844.8 for the
    // chart.
    const double mx = pw / 10, my = ph / 10;
    double w = pw - 2 * mx, h = ph - 2 * my;
    // A zero or negative aspect skips fitting, and the chart fills the whole area inside the
    // margins.
    if (aspect.width() > 0 && aspect.height() > 0) {
        const double ratio = double(aspect.width()) / aspect.height();
        // With an 800 x 600 aspect (ratio 1.333) in the example, w/h is 0.727, so h shrinks to
        // 460.8. The chart sits at the top-left margin and is not centred.
        if (w / h > ratio) w = h * ratio;
        else h = w / ratio;
    }
    p.scale(scale, scale);
    // The max() keeps the rect at least one pixel wide and high when the page is tiny.
    render(p, chart, QRect(int(mx), int(my), std::max(int(w), 1), std::max(int(h), 1)));
    p.end();
    chart.invalidate();
}

void previewChart(Chart& chart, QWidget* parent, const QString& title, QSize aspect) {
    QPrinter printer(QPrinter::HighResolution);
    // A square aspect, or an empty one, gives landscape.
    printer.setPageOrientation(aspect.width() >= aspect.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    // paintRequested can fire several times while the user changes settings, and each time it
    // repaints from the current chart. The chart is captured by reference, which holds only
    // because the modal dialog ends inside this call.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     guardedSlot([&chart, aspect](QPrinter* pr) { printChart(chart, *pr, aspect); }));
    prompter().execDialog(dialog);
}

}  // namespace korb::kchart
