// A chart leaving the screen: picture files (PNG, JPEG, BMP, SVG), the clipboard, the printer and the
// print preview. Each renders the chart anew at the size asked for.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QPrinter;
class QWidget;

namespace korb::kchart {

class Chart;

enum class PictureFormat { Png, Bmp, Svg, Jpeg };

// The picture file a save writes and its format. A name ending in a picture extension the program
// writes (.png, .jpg, .jpeg, .bmp, .svg, in any case) keeps it and is written in that format; any
// other name gets the chosen format's extension added ("chart" -> "chart.bmp",
// "chart.v2" -> "chart.v2.bmp").
struct PictureTarget {
    QString path;
    PictureFormat format;
};
PictureTarget pictureTarget(const QString& path, PictureFormat chosen);

// The chart as SVG text (the vector picture the program offers in place of a metafile).
QByteArray chartSvg(Chart& chart, QSize size, const QString& title = {});
// Writes a picture file; raises EFCreateError with the file name and the reason on failure.
void saveChartPicture(Chart& chart, const QString& path, PictureFormat format, QSize size);
// The clipboard receives the bitmap, and the SVG beside it unless asked not to.
void copyChartToClipboard(Chart& chart, QSize size, bool withSvg = true);
// Prints the chart on one page, inside margins of a tenth of the page, at the widget's aspect.
void printChart(Chart& chart, QPrinter& printer, QSize aspect);
// A modal print preview of the chart with the given window title, run through the prompter.
void previewChart(Chart& chart, QWidget* parent, const QString& title, QSize aspect);

}  // namespace korb::kchart
