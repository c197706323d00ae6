// Where the keyboard goes once a box or dialog of the prompter closes, on a real display under
// openbox: back to the window it was raised over, even when the window manager's focus and the
// toolkit's crossed while it was up.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include "X11Display.h"
#include "platform/ui/Prompter.h"

using namespace korb;

namespace {

xcb_connection_t* xconnection() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Calls `seen` with each focus-in event the X server sends to the program, before the toolkit
// handles it.
class FocusInWatch : public QAbstractNativeEventFilter {
public:
    explicit FocusInWatch(std::function<void(xcb_window_t)> seen) : seen_(std::move(seen)) {
        qApp->installNativeEventFilter(this);
    }
    ~FocusInWatch() override { qApp->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* e = static_cast<xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7f) == XCB_FOCUS_IN) seen_(reinterpret_cast<xcb_focus_in_event_t*>(e)->event);
        return false;
    }

private:
    std::function<void(xcb_window_t)> seen_;
};

}  // namespace

class X11PrompterTest : public QObject {
    Q_OBJECT

    QMainWindow* owner = nullptr;
    QLineEdit* edit = nullptr;

    // Once a box or dialog has the X focus and is the active window, the X focus is put straight
    // on the owner (as a window manager that handed it back early would), and the moment the
    // toolkit has passed that focus on to the box, the box is answered with Escape: it closes
    // before the window manager acts on the toolkit's request to focus the box again.
    struct Crossing {
        QTimer poll;
        QPointer<QWidget> box;
        xcb_window_t lastFocusIn = XCB_WINDOW_NONE;
        bool forced = false;
        bool answered = false;
        bool gaveUp = false;
        QElapsedTimer since;
        std::unique_ptr<FocusInWatch> watch;

        explicit Crossing(QWidget* owner) {
            watch = std::make_unique<FocusInWatch>([this, owner](xcb_window_t w) {
                lastFocusIn = w;
                if (!forced || answered || w != xcb_window_t(owner->winId())) return;
                answered = true;
                QMetaObject::invokeMethod(
                    qApp,
                    [this] {
                        if (box) QTest::keyClick(box->focusWidget() ? box->focusWidget() : box.data(), Qt::Key_Escape);
                    },
                    Qt::QueuedConnection);
            });
            poll.setInterval(10);
            since.start();
            QObject::connect(&poll, &QTimer::timeout, [this, owner] {
                QWidget* modal = QApplication::activeModalWidget();
                if (!answered && modal && since.hasExpired(test::kPatienceMs)) {  // a hang, not a speed
                    gaveUp = true;
                    modal->close();
                    return;
                }
                if (forced || !modal || QApplication::activeWindow() != modal) return;
                // The toolkit may take the box for active before the window manager has focused
                // it; the X focus is moved only once it is there.
                if (lastFocusIn != xcb_window_t(modal->winId())) return;
                box = modal;
                forced = true;
                xcb_set_input_focus(xconnection(), XCB_INPUT_FOCUS_PARENT, xcb_window_t(owner->winId()),
                                    XCB_CURRENT_TIME);
                xcb_flush(xconnection());
            });
            poll.start();
        }
    };

private slots:
    void initTestCase() {
        QVERIFY(xconnection());
        setPrompter(std::make_shared<QtPrompter>());
    }
    void init() {
        owner = new QMainWindow;
        edit = new QLineEdit(owner);
        owner->setCentralWidget(edit);
        owner->resize(500, 300);
        owner->show();
        owner->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(owner, test::kPatienceMs));
        edit->setFocus();
    }
    void cleanup() {
        delete owner;
        owner = nullptr;
    }

    void keyboardBackToTheOwner_data() {
        QTest::addColumn<int>("which");
        QTest::newRow("message box") << 0;
        QTest::newRow("input box") << 1;
        QTest::newRow("a program's dialog") << 2;
    }
    void keyboardBackToTheOwner() {
        QFETCH(int, which);
        Crossing crossing(owner);
        switch (which) {
            case 0: prompter().showError("The value is refused."); break;
            case 1: prompter().inputBox("Name", "Name:", "x"); break;
            default: {
                QDialog dialog(owner);
                dialog.setLayout(new QVBoxLayout);
                dialog.layout()->addWidget(new QLineEdit(&dialog));
                prompter().execDialog(dialog);
            }
        }
        QVERIFY2(!crossing.gaveUp && crossing.answered, "the focus never crossed while the box was up");
        X11_TRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(owner));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit));
        // Keys typed now land in the owner's field.
        QTest::keyClicks(QApplication::focusWidget(), "ok");
        QCOMPARE(edit->text(), QString("ok"));
    }
};

QTEST_MAIN(X11PrompterTest)
#include "X11Prompter_test.moc"
