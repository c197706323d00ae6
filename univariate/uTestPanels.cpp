/*
 * Builds widgets that several screens share: a zero-margin report panel holding an HtmlViewer, a
 * check list's group popup whose two commands are lambdas handed to MakeVariableGroupMenu, and a
 * pair of buttons that tick or clear a whole check list.
 */
#include "univariate/uTestPanels.h"

#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "charts/ChkList.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/QtText.h"
#include "univariate/uScreenParts.h"

namespace korb {

HtmlViewer* AddReportPanel(QWidget* parent, QWidget*& panel) {
    panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("pnlBottom"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    // Parented to the panel, so the viewer is deleted with it; the caller reaches the panel
    // through `panel` and the viewer through the return value.
    auto* viewer = new HtmlViewer(panel);
    viewer->setObjectName(QStringLiteral("htmlResults"));
    viewer->setFont(QFont(QStringLiteral("Arial"), 10));
    layout->addWidget(viewer);
    return viewer;
}

QMenu* MakeCheckListGroupMenu(TKorbinetChildForm& screen, TCheckList& list, const QString& name) {
    QMenu* menu = MakeVariableGroupMenu(
        screen, list,
        [&screen, &list] {
            // Both lambdas hold references to screen and list, so these must outlive any use of
            // the menu. The allowed names are the list's item texts converted to Cp1252, and the
            // ticks change only when the pick returns a value.
            std::vector<std::string> allowed;
            for (int i = 0; i < list.count(); ++i) allowed.push_back(toCp1252(list.item(i)->text()));
            if (const auto members = PickVariableGroup(screen, allowed)) SetCheckedNames(list, *members);
        },
        [&screen, &list] { CreateVariableGroupFrom(screen, CheckedNames(list)); });
    menu->setObjectName(name);
    return menu;
}

void AddSelectButtons(QGridLayout* grid, int row, int col, TCheckList* list, QPushButton*& all, const char* allName,
                      QPushButton*& none, const char* noneName) {
    QWidget* parent = grid->parentWidget();
    all = new QPushButton(QStringLiteral("All"), parent);
    all->setObjectName(QString::fromLatin1(allName));
    all->setToolTip(QStringLiteral("Select All"));
    none = new QPushButton(QStringLiteral("None"), parent);
    none->setObjectName(QString::fromLatin1(noneName));
    none->setToolTip(QStringLiteral("Unselect All"));
    grid->addWidget(all, row, col);
    grid->addWidget(none, row, col + 1);
    // The list is each connection's context object, so the connections end when the list is
    // destroyed.
    QObject::connect(all, &QPushButton::clicked, list, [list] { list->SetAllChecked(true); });
    QObject::connect(none, &QPushButton::clicked, list, [list] { list->SetAllChecked(false); });
}

}  // namespace korb
