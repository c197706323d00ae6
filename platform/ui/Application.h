// The program's application object: the last net under every event. Commands report their own
// failures through guarded() (Guarded.h), so that no exception unwinds through Qt's signal and
// event code, whose state is undefined after one. Should one still come through (a slot that
// forgot its guard, a paint or timer handler), it is caught here once the event returns, shown in
// an error box as the default handler shows it, and the program goes on with the next event.
// Each catch is also written to Qt's log (category "korb.events", critical, the text led by
// "Unguarded exception: "), so a developer sees which command missed its guard.
#pragma once

#include <QApplication>
#include <QLoggingCategory>

namespace korb {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Where the last net writes what it caught.
Q_DECLARE_LOGGING_CATEGORY(lcEvents)
inline constexpr char kUnguardedPrefix[] = "Unguarded exception: ";

}  // namespace korb
