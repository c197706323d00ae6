#include "platform/kchart/Fonts.h"

#include <QFont>

#include <algorithm>

#include "platform/kchart/Renderer.h"
#include "platform/rtl/RtlMath.h"
#include "platform/ui/QtText.h"

namespace korb::kchart {

Font toChartFont(const TFontSpec& f) {
    Font k;
    k.name = fromCp1252(f.Name);
    k.size = f.Size;
    k.color = f.Color;
    k.bold = f.Bold;
    k.italic = f.Italic;
    k.underline = f.Underline;
    k.strikeOut = f.StrikeOut;
    return k;
}

TFontSpec toFontSpec(const Font& k) {
    TFontSpec f;
    f.Name = toCp1252(k.name);
    f.Size = k.size;
    f.Color = k.color;
    f.Bold = k.bold;
    f.Italic = k.italic;
    f.Underline = k.underline;
    f.StrikeOut = k.strikeOut;
    return f;
}

QFont toPointFont(const Font& f) {
    QFont q = toQFont(f);
    q.setPointSize(std::max(1, f.size));  // drops the pixel size
    return q;
}

void takeChosenFont(Font& f, const QFont& q) {
    f.name = q.family();
    if (q.pointSize() > 0) f.size = q.pointSize();
    else if (q.pixelSize() > 0) f.size = clampToInt(roundHalfEven(q.pixelSize() * 72.0 / 96.0), 1, 1000);
    f.bold = q.bold();
    f.italic = q.italic();
    f.underline = q.underline();
    f.strikeOut = q.strikeOut();
}

}  // namespace korb::kchart
