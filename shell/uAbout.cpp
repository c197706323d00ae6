#include "shell/uAbout.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/Guarded.h"
#include "platform/ui/QtText.h"
#include "shell/uAbout_Info.h"

namespace korb {

QString& TfrmAbout::MemInfoPath() {
    static QString path = "/proc/meminfo";
    return path;
}

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("frmAbout");
    setWindowTitle("About Korbinet");
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel("<b style='font-size:16pt'>Korbinet</b>", this);
    name->setObjectName("lblProductName");
    layout->addWidget(name);
    auto* maker = new QLabel("Brevandor Technologies", this);
    maker->setObjectName("lblCompany");
    layout->addWidget(maker);
    lblProgramVer = new QLabel(this);
    lblProgramVer->setObjectName("lblProgramVer");
    layout->addWidget(lblProgramVer);
    auto* sys = new QLabel("System Info:", this);
    sys->setObjectName("lblSysInfo");
    layout->addWidget(sys);
    memoSysInfo = new QPlainTextEdit(this);
    memoSysInfo->setObjectName("memoSysInfo");
    memoSysInfo->setReadOnly(true);
    memoSysInfo->setFixedHeight(70);
    layout->addWidget(memoSysInfo);
    auto* ok = new QPushButton("Ok", this);
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    layout->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, guardedSlot(this, &QDialog::accept));
    setFixedSize(360, 260);
}

void TfrmAbout::showEvent(QShowEvent* event) {
    const QString version = QCoreApplication::applicationVersion();
    lblProgramVer->setText(version.isEmpty() ? QString() : "Version " + version);
    memoSysInfo->clear();
    guarded([this] {
        QFile f(MemInfoPath());
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray text = f.read(64 * 1024);
            for (const std::string& line :
                 MemoryInfoLines(std::string_view(text.constData(), size_t(text.size())),
                                 FormatSettings::english()))
                memoSysInfo->appendPlainText(fromCp1252(line));
        }
    });
    QDialog::showEvent(event);
}

}  // namespace korb
