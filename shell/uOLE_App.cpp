#include "shell/uOLE_App.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/BusyGuard.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/UserFile.h"
#include "shell/uMainFrm.h"

namespace korb {

namespace {

// A prompter in front of another that hands it everything; those below take some messages.
class TPrompterInFront : public Prompter {
public:
    explicit TPrompterInFront(std::shared_ptr<Prompter> inner) : inner_(std::move(inner)) {}

    ModalResult message(MsgKind kind, const QString& text, MsgButtons buttons,
                        const QString& caption) override {
        return inner_->message(kind, text, buttons, caption);
    }
    bool inputQuery(const QString& c, const QString& p, QString& v) override { return inner_->inputQuery(c, p, v); }
    FileDialogResult openFile(const FileDialogRequest& r) override { return inner_->openFile(r); }
    FileDialogResult saveFile(const FileDialogRequest& r) override { return inner_->saveFile(r); }
    void beep() override { inner_->beep(); }
    PrintDialogResult printDialog(QPrinter& p, const PrintDialogRequest& r) override { return inner_->printDialog(p, r); }
    bool printerSetup(QPrinter& p) override { return inner_->printerSetup(p); }
    bool chooseColor(QColor& c) override { return inner_->chooseColor(c); }
    bool chooseFont(QFont& f) override { return inner_->chooseFont(f); }
    int execDialog(QDialog& d) override { return inner_->execDialog(d); }
    bool startProcess(const QString& p, const QStringList& a, HelperEnded f) override {
        return inner_->startProcess(p, a, std::move(f));
    }
    bool openUrl(const QUrl& u, HelperEnded f) override { return inner_->openUrl(u, std::move(f)); }

protected:
    std::shared_ptr<Prompter> inner_;
};

// While a file opens or imports for a caller, its errors go back to the caller and are not
// shown; everything else reaches the prompter in force.
class TLoadErrorCatcher : public TPrompterInFront {
public:
    using TPrompterInFront::TPrompterInFront;
    QString caught;

    ModalResult message(MsgKind kind, const QString& text, MsgButtons buttons,
                        const QString& caption) override {
        if (kind == MsgKind::Error && text != "Unable to open file.") {
            if (caught.isEmpty()) caught = text;
            return ModalResult::Ok;
        }
        return inner_->message(kind, text, buttons, caption);
    }
};

// While a call runs, the boxes that only tell (an OK button and nothing else) are held, and
// shown once its reply has gone: a caller hears back at once though no one is at the screen to
// close them. A question is asked at once, as the command cannot go on without its answer.
class TBoxesAfterReply : public TPrompterInFront {
public:
    using TPrompterInFront::TPrompterInFront;

    ModalResult message(MsgKind kind, const QString& text, MsgButtons buttons,
                        const QString& caption) override {
        if (buttons != MsgButtons::Ok) return inner_->message(kind, text, buttons, caption);
        held_.push_back({kind, text, caption});
        return ModalResult::Ok;
    }
    void hold(const QString& errorText) { held_.push_back({MsgKind::Error, errorText, {}}); }
    void showHeld() {
        for (const Box& box : std::exchange(held_, {})) inner_->message(box.kind, box.text, MsgButtons::Ok, box.caption);
    }

private:
    struct Box {
        MsgKind kind;
        QString text, caption;
    };
    std::vector<Box> held_;
};

class TNonInteractivePrompter : public Prompter {
public:
    ModalResult message(MsgKind, const QString& text, MsgButtons buttons, const QString&) override {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
        switch (buttons) {
        case MsgButtons::Ok: return ModalResult::Ok;
        case MsgButtons::YesNo: return ModalResult::No;
        default: return ModalResult::Cancel;
        }
    }
    bool inputQuery(const QString&, const QString&, QString&) override { return false; }
    FileDialogResult openFile(const FileDialogRequest&) override { return {}; }
    FileDialogResult saveFile(const FileDialogRequest&) override { return {}; }
    void beep() override {}
    bool chooseColor(QColor&) override { return false; }
    bool chooseFont(QFont&) override { return false; }
    // A dialog that can run with no one to answer it does (the import preview imports with its
    // defaults); any other is cancelled, as the file dialogs are.
    int execDialog(QDialog& dialog) override {
        int result = QDialog::Rejected;
        if (dialog.metaObject()->indexOfMethod("runUnattended()") >= 0)
            QMetaObject::invokeMethod(&dialog, "runUnattended", Qt::DirectConnection, Q_RETURN_ARG(int, result));
        return result;
    }
};

// Set for the life of the object.
struct RunningFlag {
    bool& flag;
    explicit RunningFlag(bool& f) : flag(f) { flag = true; }
    ~RunningFlag() { flag = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;
};

bool busyElsewhere() { return BusyGuard::isBusy() || QApplication::activeModalWidget() != nullptr; }

}  // namespace

TApp::TApp(TfrmMain& main, QObject* parent) : QObject(parent), main_(main) {
    setObjectName("App");
}

void TApp::ImportFromXML(const QString& sData, short vType) {
    if (sData.size() > kMaxAutomationData) {  // refused at once, and not kept waiting in the queue
        if (calledFromDBus())
            sendErrorReply(QDBusError::LimitsExceeded,
                           QString("The data is too large (more than %1 characters).").arg(kMaxAutomationData));
        return;
    }
    if (calledFromDBus()) setDelayedReply(true);
    queue_.push_back({calledFromDBus() ? message() : QDBusMessage(), sData, vType});
    if (!scheduled_) {
        scheduled_ = true;
        QTimer::singleShot(0, this, guardedSlot(this, &TApp::drain));
    }
}

void TApp::drain() {
    scheduled_ = false;
    if (running_) return;  // the running call drains the rest when it is done
    while (!queue_.empty()) {
        if (busyElsewhere()) {  // a dialog or a computation: try again shortly
            scheduled_ = true;
            QTimer::singleShot(100, this, guardedSlot(this, &TApp::drain));
            return;
        }
        TCall call = std::move(queue_.front());
        queue_.pop_front();
        QString error;
        std::shared_ptr<Prompter> previous = setPrompter(nullptr);
        auto boxes = std::make_shared<TBoxesAfterReply>(previous);
        setPrompter(boxes);
        {
            // Cleared however the call ends: a call that fails leaves the queue running.
            const RunningFlag running(running_);
            // A failure the open or import routines did not report themselves goes back to the
            // caller, and is shown as any command's once the reply has gone.
            guarded([&] { error = Run(call.Data, call.Type); },
                    [&error, &boxes](const std::exception& e) {
                        error = exceptionMessage(e);
                        boxes->hold(exceptionText(e));
                        return QString();
                    });
        }
        setPrompter(previous);
        if (call.Message.type() == QDBusMessage::MethodCallMessage) {
            QDBusConnection bus = QDBusConnection::sessionBus();
            bus.send(error.isEmpty() ? call.Message.createReply()
                                     : call.Message.createErrorReply(QDBusError::Failed, error));
        }
        boxes->showHeld();
    }
}

QString TApp::Run(const QString& sData, int vType) {
    if (vType == 1) {
        // Paths stay Unicode all the way to the file system.
        // What the load or the import refuses goes back to the caller as the call's reply.
        std::shared_ptr<Prompter> previous = setPrompter(nullptr);
        auto catcher = std::make_shared<TLoadErrorCatcher>(previous);
        setPrompter(catcher);
        try {
            main_.OpenFile(sData, 5);
        } catch (const std::exception& e) {
            if (catcher->caught.isEmpty()) catcher->caught = exceptionMessage(e);
        }
        setPrompter(previous);
        return catcher->caught;
    }
    if (vType == 2) main_.ImportXMLText(sData);
    return {};
}

namespace {

// The D-Bus library stops reading a connection while the messages it has read and not yet freed
// hold more than a limit (63 MB unless set), and reads on when one is freed. A call is freed on
// the GUI thread, from where the library cannot wake the bus thread's reader: after one call that
// large the program would answer nothing more. The limit is lifted; what one call may carry is
// bounded by kMaxAutomationData, and the bus bounds what waits for the program.
void keepReadingLargeMessages(const QDBusConnection& bus) {
    using SetLimit = void (*)(void* connection, long limit);
    for (const char* name : {"dbus_connection_set_max_received_size",
                             "dbus_connection_set_max_received_unix_fds"})
        if (auto set = reinterpret_cast<SetLimit>(::dlsym(RTLD_DEFAULT, name)))
            if (void* connection = bus.internalPointer()) set(connection, LONG_MAX);
}

}  // namespace

bool RegisterAutomation(TfrmMain& main) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    keepReadingLargeMessages(bus);
    auto* app = new TApp(main, &main);
    if (!bus.registerObject(kAutomationPath, app, QDBusConnection::ExportScriptableSlots) ||
        !bus.registerService(kAutomationService)) {
        bus.unregisterObject(kAutomationPath);
        delete app;
        return false;
    }
    return true;
}

QString AutomationServiceFile() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty()) base = QDir::homePath() + "/.local/share";
    return base + "/dbus-1/services/" + kAutomationService + ".service";
}

bool RegisterServer(const QString& program) {
    const QString path = AutomationServiceFile();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QString exec = QFileInfo(program).absoluteFilePath();
    // The Exec line is split like a shell command line: quote a path that needs it.
    if (exec.contains(QRegularExpression("[\\s\"'\\\\]")))
        exec = "\"" + QString(exec).replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
    try {
        writeUserFile(path, QString("[D-BUS Service]\nName=%1\nExec=%2 --automation\n").arg(kAutomationService, exec).toUtf8());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool UnregisterServer() {
    const QString path = AutomationServiceFile();
    return !QFile::exists(path) || QFile::remove(path);
}

void InstallNonInteractivePrompter() { setPrompter(std::make_shared<TNonInteractivePrompter>()); }

}  // namespace korb
