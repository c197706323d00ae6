// Korbinet: start-up and shutdown.
#include <QApplication>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QSplashScreen>
#include <QFileInfo>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/PaintThreads.h"
#include "app/Registrations.h"
#include "platform/rtl/LargeBuffer.h"
#include "platform/rtl/Stream.h"
#include "platform/ui/Application.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/LocaleSettings.h"
#include "platform/ui/Registry.h"
#include "shell/uCancel_Dialog.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uMainFrm_Model.h"
#include "shell/uOLE_App.h"

using namespace korb;

namespace {

QPixmap splashPicture() {
    QPixmap pix(420, 220);
    QPainter p(&pix);
    QLinearGradient g(0, 0, 0, pix.height());
    g.setColorAt(0, QColor(227, 239, 255));
    g.setColorAt(1, QColor(89, 135, 214));
    p.fillRect(pix.rect(), g);
    p.setPen(QColor(20, 40, 90));
    QFont title("Liberation Sans", 30, QFont::Bold);
    p.setFont(title);
    p.drawText(pix.rect().adjusted(0, 40, 0, -90), Qt::AlignHCenter | Qt::AlignTop, "Korbinet");
    p.setFont(QFont("Liberation Sans", 11));
    p.drawText(pix.rect().adjusted(0, 110, 0, -40), Qt::AlignHCenter | Qt::AlignTop,
               "Statistical Process Control\nBrevandor Technologies");
    p.setPen(Qt::white);
    p.drawRect(pix.rect().adjusted(0, 0, -1, -1));
    return pix;
}

// The splash window sits on the monitor the main window last used, when there are several.
void placeOnStoredMonitor(QWidget& w) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2) return;
    QSettingsStore store;
    TMainSettings s;
    s.Load(store);
    if (!s.Monitor || *s.Monitor >= screens.size()) return;
    const QRect r = screens[*s.Monitor]->availableGeometry();
    w.move(r.center() - w.rect().center());
}

// Started for automation or to (un)register the automation server: no path to open.
bool startedForAutomation(const std::vector<std::string>& args) {
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i] == "--automation" || args[i] == "--regserver" || args[i] == "--unregserver")
            return true;
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Registering or unregistering the automation server writes or removes the D-Bus
    // activation file and ends, without a window (and without needing a display).
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--regserver" || arg == "--unregserver") {
            const bool ok = arg == "--regserver"
                                ? RegisterServer(QFileInfo("/proc/self/exe").canonicalFilePath())
                                : UnregisterServer();
            if (!ok) std::fprintf(stderr, "%s\n", AutomationServiceFile().toLocal8Bit().constData());
            return ok ? 0 : 1;
        }
    }

    KeepFreedMemoryForReuse();
    // First, while the process is small: the threads that large paints are split over, kept for
    // the run, so that no paint ever waits for a thread that could not be made. Without them the
    // program cannot paint safely; it ends at once (nothing else waits for the pool's threads).
    if (!KeepPaintThreadsStarted()) {
        std::fputs("Not enough memory to start Korbinet.\n", stderr);
        std::_Exit(1);
    }

    // Floating-point exceptions stay masked for the whole run (the platform default, never
    // changed anywhere): 1/0 is an infinity, 0/0 a NaN.
    Application app(argc, argv);  // shows what an event handler raises, and goes on
    InitApplication();
    // Numbers and dates are read and shown as the user's locale writes them, through the run
    // time's own conversions; the C library keeps converting numbers with a point, so that no
    // library text (a driver's number column, a format) takes the user's decimal comma.
    UseSystemFormatSettings();
    std::setlocale(LC_NUMERIC, "C");
    // A save past the file-size limit fails with its message instead of ending the program.
    IgnoreFileSizeSignal();
    // For tests from outside: message boxes answer their safe default and go to stderr.
    if (qEnvironmentVariable("KORBINET_NONINTERACTIVE") == "1") InstallNonInteractivePrompter();

    RegisterUnits();
    LoadStyles();

    QSplashScreen splash(splashPicture(), Qt::WindowStaysOnTopHint);
    placeOnStoredMonitor(splash);
    splash.show();
    PumpMessages();  // the splash paints

    TfrmMain main;
    main.show();
    splash.finish(&main);

    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    // Automation: on the session bus when started for it, or when a session bus is there to
    // reach a running program; no bus or a taken name leaves the program without automation.
    const bool forAutomation = startedForAutomation(args);
    if (forAutomation || !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) RegisterAutomation(main);
    if (args.size() > 1 && !forAutomation)
        main.OpenFile(QString::fromLocal8Bit(JoinCommandLine(args).c_str()), 5);

    // For start-up checks: leave the message loop after the given number of milliseconds, first
    // writing to standard error each data window that is open and the records it holds, so a
    // check tells a file that opened from one that did not, and the process's address space.
    if (const char* ms = std::getenv("KORBINET_QUIT_AFTER_MS")) {
        QTimer::singleShot(std::atoi(ms), &main, guardedSlot([&main] {
            if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
                char line[256];
                while (std::fgets(line, sizeof line, status))
                    if (std::strncmp(line, "VmSize:", 7) == 0) std::fprintf(stderr, "address space:%s", line + 7);
                std::fclose(status);
            }
            for (TfrmKorbForm* w : main.DataWindows())
                std::fprintf(stderr, "open: %s, %d records\n", w->windowTitle().toLocal8Bit().constData(),
                             w->sdsMain().RecordCount());
            main.close();
        }));
        QTimer::singleShot(std::atoi(ms) + 2000, &app, &QApplication::quit);
    }
    return app.exec();
}
