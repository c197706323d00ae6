// Reading numbers back from a built report, to check them against an independent result: the
// cells of a table row, and whether a shown number is the exact one rounded to the places shown.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdio>

namespace korb::test {

// The texts of the <td> cells of the first report line that starts a row or a cell and contains
// `marker` (reports write one row a line).
inline QStringList reportRowCells(const QString& html, const QString& marker) {
    static const QRegularExpression cell("<td[^>]*>([^<]*)</td>");
    for (const QString& line : html.split('\n')) {
        if (!(line.startsWith("<tr>") || line.startsWith("<td")) || !line.contains(marker)) continue;
        QStringList cells;
        for (auto m = cell.globalMatch(line); m.hasNext();) cells << m.next().captured(1);
        return cells;
    }
    return {};
}

// True when `text` (blanks around it allowed) is `exact` rounded to as many decimals as the text
// shows, give or take `slack` where the program's own method is known to be that much coarser;
// says what differed otherwise.
inline bool showsRounded(const QString& text, double exact, double slack = 0) {
    const QString t = text.trimmed();
    bool ok = false;
    const double shown = t.toDouble(&ok);
    const int dot = t.indexOf('.');
    const int places = dot < 0 ? 0 : int(t.size()) - dot - 1;
    const double half = 0.5 * std::pow(10.0, -places);
    if (ok && std::fabs(shown - exact) <= half * (1 + 1e-9) + 1e-15 * std::fabs(exact) + slack) return true;
    std::fprintf(stderr, "shown \"%s\", exact %.12g\n", qPrintable(text), exact);
    return false;
}

}  // namespace korb::test
