// The data file tests/data/univariate/screens/tests.kbf opened on a screen, R's results for it
// (scripts/oracles/test_screens_oracle.R) and the cells of a report row, for the end-to-end tests
// of the test screens.
#pragma once

#include "CNumber.h"
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "shell/datawin/TestFrame.h"
#include "shell/uKorbFrm.h"

namespace korb {

// A data window on a writable copy of tests.kbf in `dir`, showing screen `screen`.
inline TfrmKorbForm* OpenTestsFile(TestFrame& frame, const QString& dir, int screen) {
    const QString path = dir + "/tests.kbf";
    if (!QFile::copy(KORB_TEST_DATA "/univariate/screens/tests.kbf", path)) return nullptr;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    TfrmKorbForm* window = TfrmKorbForm::OpenFile(frame, path);
    if (window) window->opnlMenuItemSelect(screen);
    return window;
}

// "test.key" -> value, from tests/data/univariate/screens/expected.csv.
inline std::map<std::string, double> ScreenExpected() {
    std::ifstream in(std::string(KORB_TEST_DATA) + "/univariate/screens/expected.csv");
    std::map<std::string, double> out;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const size_t a = line.find(','), b = line.rfind(',');
        if (a == std::string::npos || a == b) continue;
        out[line.substr(0, a) + "." + line.substr(a + 1, b - a - 1)] = korb::test::CStrtod(line.substr(b + 1).c_str(), nullptr);
    }
    return out;
}

// The texts of the <td> cells of the first report line that holds `marker`, trimmed.
inline QStringList RowCells(const std::vector<std::string>& lines, const std::string& marker) {
    QStringList cells;
    for (const std::string& l : lines) {
        if (l.find(marker) == std::string::npos) continue;
        static const QRegularExpression td(QStringLiteral("<t[dD][^>]*>([^<]*)</t[dD]>"));
        for (auto it = td.globalMatch(QString::fromStdString(l)); it.hasNext();) cells << it.next().captured(1).trimmed();
        break;
    }
    return cells;
}

}  // namespace korb
