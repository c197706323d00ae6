// The real main window as a user starts it in a test: every unit registered, an isolated
// registry, a scripted prompter, shown at a given size; files opened from File > Open.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

#include "Patience.h"
#include "platform/rtl/SettingsStore.h"
#include "ScopedPrompter.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"

namespace korb::test {

struct MainWindowSession {
    std::shared_ptr<ScriptedPrompter> prompts;
    std::optional<ScopedPrompter> seam;  // the prompter before the session, back at stop()
    std::unique_ptr<MemorySettingsStore> settings;
    std::unique_ptr<TfrmMain> main;

    // The main window shown at `size`; false when it did not come up. `stored` writes the
    // registry values the program finds at its start.
    bool start(const QSize& size, const std::function<void(MemorySettingsStore&)>& stored = {}) {
        prompts = std::make_shared<ScriptedPrompter>();
        seam.emplace(prompts);
        settings = std::make_unique<MemorySettingsStore>();
        if (stored) stored(*settings);
        main = std::make_unique<TfrmMain>(settings.get());
        main->resize(size);
        main->show();
        return QTest::qWaitForWindowExposed(main.get(), kPatienceMs);
    }
    void stop() {
        if (main)
            for (TfrmKorbForm* w : main->DataWindows()) w->SetModified(false);
        main.reset();
        seam.reset();
    }
    // File > Open with the file dialog answering `path` under filter `filterIndex` (4: the
    // data-file filter); the window it made (nullptr: none).
    TfrmKorbForm* openFromMenu(const QString& path, int filterIndex = 4) {
        const int before = int(main->DataWindows().size());
        prompts->answerFile(path, filterIndex);
        main->Action("actFileOpen")->trigger();
        QCoreApplication::processEvents();
        return int(main->DataWindows().size()) > before ? main->DataWindows().last() : nullptr;
    }
    // A writable copy of `fixture` at `copy`, opened from File > Open and shown (nullptr: none).
    TfrmKorbForm* openCopy(const QString& fixture, const QString& copy) {
        QFile::remove(copy);
        if (!QFile::copy(fixture, copy)) return nullptr;
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        TfrmKorbForm* w = openFromMenu(copy);
        if (w) (void)QTest::qWaitForWindowExposed(w, kPatienceMs);
        return w;
    }
    // Waits until the main window is active with no dialog or popup over it; false when it
    // does not come to that.
    bool settled() const {
        const bool ok = QTest::qWaitFor([this] {
            return QApplication::activeWindow() == main.get() && !QApplication::activeModalWidget() &&
                   !QApplication::activePopupWidget();
        }, kPatienceMs);
        if (!ok) qWarning("not settled: active %s, modal %s, popup %s", qPrintable(nameOf(QApplication::activeWindow())),
                          qPrintable(nameOf(QApplication::activeModalWidget())),
                          qPrintable(nameOf(QApplication::activePopupWidget())));
        return ok;
    }
    static QString nameOf(const QWidget* w) {
        if (!w) return QStringLiteral("none");
        return QStringLiteral("%1 '%2' (%3)").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                                                   w->windowTitle());
    }
};

}  // namespace korb::test
