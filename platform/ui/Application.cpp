#include "platform/ui/Application.h"

#include <QMetaObject>
#include <QThread>

#include <cstdio>
#include <exception>

#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"

namespace korb {

Q_LOGGING_CATEGORY(lcEvents, "korb.events")

namespace {

void showUnhandled(const QString& text) {
    try {
        prompter().showError(text);
    } catch (...) {
        // Not even the box could be shown: say so where it can still be seen.
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

// Reached only by what a command failed to guard: see the header.
bool Application::notify(QObject* receiver, QEvent* event) {
    QString text;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        text = exceptionText(e);
    } catch (...) {
        text = QStringLiteral("Unknown exception.");
    }
    qCCritical(lcEvents, "%s%s (event type %d)", kUnguardedPrefix, qUtf8Printable(text),
               event ? int(event->type()) : 0);
    // Boxes belong to the GUI thread; an event of another thread hands its text over.
    if (QThread::currentThread() == thread())
        showUnhandled(text);
    else
        QMetaObject::invokeMethod(this, guardedSlot([text] { showUnhandled(text); }), Qt::QueuedConnection);
    return false;
}

}  // namespace korb
