// What the tests that run on a private X display (tests/run-under-wm) share: the frame the window
// manager put around a window, read from the X server with xprop, and a picture of the screen for
// people to look at.
#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>
#include <QPixmap>
#include <QScreen>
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

// With KORB_SHOT_DIR set to a folder, saves the whole screen there as `name`.png.
inline void shot(const QString& name) {
    const QString dir = qEnvironmentVariable("KORB_SHOT_DIR");
    if (dir.isEmpty()) return;
    QCoreApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + "/" + name + ".png");
}

}  // namespace korb::test
