// What the tests that run on a private X display (tests/run-under-wm) share: how long they wait,
// the frame the window manager put around a window and where the X server has the window, read
// with xprop and xwininfo, and a picture of the screen for people to look at.
#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>
#include <QPixmap>
#include <QScreen>
#include <QProcess>
#include <QString>
#include <QWidget>
#include <QtTest>

#include <cmath>
#include <functional>

#include "Patience.h"

namespace korb::test {

// The tests on the private display wait for what they measure (the window manager's frame and
// placement, a window shown, the focus moved) within the bound of Patience.h.
inline bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, kPatienceMs); }
inline bool waitExposed(QWidget* w) { return QTest::qWaitForWindowExposed(w, kPatienceMs); }

// QTRY_VERIFY and its kin with that bound in place of their five seconds.
#define X11_TRY_VERIFY(expr) KORB_TRY_VERIFY(expr)
#define X11_TRY_VERIFY2(expr, message) QTRY_VERIFY2_WITH_TIMEOUT(expr, message, ::korb::test::kPatienceMs)
#define X11_TRY_COMPARE(actual, expected) KORB_TRY_COMPARE(actual, expected)

// The output of an X utility run on one window ("" when it could not run).
inline QString xutility(const QString& program, QStringList arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(kPatienceMs)) return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// _NET_FRAME_EXTENTS of a window (left, right, top, bottom, in the screen's pixels) as the window
// manager set them; empty until it has.
inline QList<int> frameExtents(WId window) {
    const QString out = xutility("xprop", {"-id", QString::number(window), "_NET_FRAME_EXTENTS"});
    const qsizetype eq = out.indexOf('=');
    if (eq < 0) return {};
    QList<int> values;
    for (const QString& v : out.mid(eq + 1).split(',')) values << v.trimmed().toInt();
    return values;
}

// Where the X server has the window's client area, on the screen and in its pixels (xwininfo's
// absolute position and size); empty when it could not be read.
inline QRect serverGeometry(WId window) {
    const QString out = xutility("xwininfo", {"-id", QString::number(window)});
    auto value = [&](const QString& label) {
        const qsizetype at = out.indexOf(label);
        if (at < 0) return -1;
        bool ok = false;
        const int v = out.mid(at + label.size()).section('\n', 0, 0).trimmed().toInt(&ok);
        return ok ? v : -1;
    };
    const int x = value("Absolute upper-left X:"), y = value("Absolute upper-left Y:");
    const int w = value("Width:"), h = value("Height:");
    if (w <= 0 || h <= 0) return {};
    return QRect(x, y, w, h);
}

// Whether the toolkit's idea of where the window is matches the X server's, to the pixel the
// scale factor rounds to: it has handled every move and resize the window manager made so far.
inline bool toolkitCaughtUp(QWidget* w) {
    const QRect server = serverGeometry(w->winId());
    if (server.isEmpty()) return false;
    const double scale = w->devicePixelRatioF();
    const QRect g = w->geometry();
    auto within = [scale](double a, int b) { return std::abs(a * scale - b) <= scale; };
    return within(g.x(), server.x()) && within(g.y(), server.y()) && within(g.width(), server.width()) &&
           within(g.height(), server.height());
}

// With KORB_SHOT_DIR set to a folder, saves the whole screen there as `name`.png.
inline void shot(const QString& name) {
    const QString dir = qEnvironmentVariable("KORB_SHOT_DIR");
    if (dir.isEmpty()) return;
    QCoreApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + "/" + name + ".png");
}

}  // namespace korb::test
