// The program's application object: the last net under every event. Commands report their own
// failures through guarded() (Guarded.h), so that no exception unwinds through Qt's signal and
// event code, whose state is undefined after one. Should one still come through (a slot that
// forgot its guard, a paint or timer handler), it is caught here once the event returns, shown in
// an error box as the default handler shows it, and the program goes on with the next event.
#pragma once

#include <QApplication>

namespace korb {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // How many exceptions the net has caught since the program started: none while every
    // command guards itself.
    static int netCatches();
};

}  // namespace korb
