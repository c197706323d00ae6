// The frame a window manager put around a window, read from the X server with xprop, for the
// tests that run on a private X display (tests/run-under-wm).
#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QWidget>

namespace korb::test {

// _NET_FRAME_EXTENTS of a window (left, right, top, bottom, in the screen's pixels) as the window
// manager set them; empty until it has.
inline QList<int> frameExtents(WId window) {
    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(window), "_NET_FRAME_EXTENTS"});
    if (!xprop.waitForFinished(5000)) return {};
    const QString out = QString::fromLocal8Bit(xprop.readAllStandardOutput());
    const qsizetype eq = out.indexOf('=');
    if (eq < 0) return {};
    QList<int> values;
    for (const QString& v : out.mid(eq + 1).split(',')) values << v.trimmed().toInt();
    return values;
}

}  // namespace korb::test
