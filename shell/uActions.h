// Two grid commands of the main window that act on the focused control: "Hide" (selected
// records of a data grid) and "Copy Table" (titles and selection of a string grid).
#pragma once

#include <QAction>

namespace korb {

class StringGrid;
class TDataGrid;

// The data grid that holds `w` (the grid itself or its frozen column), else nullptr.
TDataGrid* DataGridOf(QWidget* w);

class TZelEditHideRows : public QAction {
    Q_OBJECT
public:
    explicit TZelEditHideRows(QObject* parent = nullptr);
    // A data grid over an open data set with at least one selected record.
    static bool HandlesTarget(QWidget* target);
    // Hides the selected records, tells the count, lets the data window mark itself modified and
    // refresh its screens, and clears the selection.
    static void ExecuteTarget(QWidget* target);
};

class TZelEditCopyTable : public QAction {
    Q_OBJECT
public:
    explicit TZelEditCopyTable(QObject* parent = nullptr);
    static bool HandlesTarget(QWidget* target);
    static QString TableText(const StringGrid& grid);
    static void ExecuteTarget(QWidget* target);
};

}  // namespace korb
