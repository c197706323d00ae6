// "About Korbinet": the program's version and three lines on the machine's memory.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace korb {

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);
    QLabel* lblProgramVer;
    QPlainTextEdit* memoSysInfo;

    // Where the memory figures come from (tests point it at a fixture).
    static QString& MemInfoPath();

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace korb
