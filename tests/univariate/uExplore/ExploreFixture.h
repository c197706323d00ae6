// What the three screen tests share: a data window on a copy of a fixture file with the screen
// selected from the data window, the scripted prompter, and controls found by name.
#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

#include "ScopedPrompter.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/datawin/TestFrame.h"
#include "shell/uKorbFrm.h"
#include "shell/uScreenRegistry.h"
#include "univariate/uScreenParts.h"

namespace korb::test {

template <class TScreen>
struct ScreenFixture {
    std::unique_ptr<TestFrame> frame;
    std::shared_ptr<ScriptedPrompter> prompts;
    std::optional<ScopedPrompter> seam;
    QTemporaryDir dir;
    TfrmKorbForm* window = nullptr;
    TScreen* screen = nullptr;

    // Opens tests/data/univariate/<file> and selects screen `index`; false on failure.
    bool open(const char* file, int index) {
        RegisterExplorationScreens();
        prompts = std::make_shared<ScriptedPrompter>();
        seam.emplace(prompts);
        frame = std::make_unique<TestFrame>();
        const QString path = dir.filePath(QString::fromLatin1(file));
        if (!QFile::copy(QString(KORB_TEST_DATA "/univariate/") + file, path)) return false;
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        window = TfrmKorbForm::OpenFile(*frame, path);
        if (!window) return false;
        window->opnlMenuItemSelect(index);
        screen = qobject_cast<TScreen*>(window->CurrentScreen());
        return screen != nullptr;
    }
    void close() {
        if (window) {
            window->SetModified(false);
            window->close();
        }
        seam.reset();
    }
    template <class T>
    T* control(const char* name) const {
        T* c = screen->template findChild<T*>(QString::fromLatin1(name));
        if (!c) qFatal("no control %s", name);
        return c;
    }
};

}  // namespace korb::test
