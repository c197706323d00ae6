// Automation: the object TApp on the session bus (name "Korbinet.App", path "/App", interface
// "Korbinet.IApp") through which another program hands a running Korbinet a file to open or an
// XML document to import, exactly as the user's own commands would.
//
// Calls run like user commands on the GUI thread: each reply waits until its command is done,
// and a call that arrives while a dialog is open or a computation runs waits its turn in a queue,
// so no command is re-entered. A box that only tells (its one button OK: an error, a warning) is
// held until the call's reply has gone, so a caller hears back though no one is at the screen.
#pragma once

#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <deque>

namespace korb {

class TfrmMain;

inline constexpr const char* kAutomationService = "Korbinet.App";
inline constexpr const char* kAutomationPath = "/App";
inline constexpr const char* kAutomationInterface = "Korbinet.IApp";
// The most characters one call's sData may hold; a larger one is refused with an error.
inline constexpr int kMaxAutomationData = 64 << 20;

class TApp : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Korbinet.IApp")
public:
    explicit TApp(TfrmMain& main, QObject* parent = nullptr);

    // Runs one call now (the queue calls it; tests too). vType 1: sData is a path, opened as
    // from the Open dialog with "All files (*.*)"; 2: sData is an XML document; any other value:
    // nothing. Returns the error text of a data file that failed to load ("" when none): such
    // errors go back to the caller instead of being shown; the errors the open and import
    // routines report themselves are shown and the call succeeds.
    QString Run(const QString& sData, int vType);

public slots:
    Q_SCRIPTABLE void ImportFromXML(const QString& sData, short vType);

private:
    struct TCall {
        QDBusMessage Message;
        QString Data;
        int Type = 0;
    };
    void drain();

    TfrmMain& main_;
    std::deque<TCall> queue_;
    bool running_ = false;
    bool scheduled_ = false;
};

// Puts TApp on the session bus. False, with nothing registered, when there is no bus or the name
// is taken: the program then runs without automation.
bool RegisterAutomation(TfrmMain& main);

// The D-Bus activation file: $XDG_DATA_HOME/dbus-1/services/Korbinet.App.service (XDG_DATA_HOME
// defaulting to ~/.local/share), starting `program --automation`. False when it cannot be written
// or removed.
QString AutomationServiceFile();
bool RegisterServer(const QString& program);
bool UnregisterServer();

// KORBINET_NONINTERACTIVE=1: message boxes answer their safe default (Cancel, No, OK for a bare
// OK box) and write their text to standard error; file, print and other dialogs are cancelled.
void InstallNonInteractivePrompter();

}  // namespace korb
