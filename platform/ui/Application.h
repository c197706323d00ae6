// The program's application object. No exception leaves an event handler: one raised while an
// event is delivered (a slot run by a click, a key, a timer, a queued call) is shown in an error
// box, as the default handler shows it, and the program goes on with the next event.
#pragma once

#include <QApplication>

namespace korb {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace korb
