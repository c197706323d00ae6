// Changes of a data set's record index (its filter, its sort) behind the processing dialog.
#pragma once

#include <functional>

class QWidget;

namespace korb {

class TStatDataSet;
class TfrmKorbForm;

// Runs `change`, which sets `dataSet`'s filter or sort and so rebuilds its record index, on the
// GUI thread behind the processing dialog (shown once the rebuild has run for a moment): the
// rebuild reports its progress to `progress` and lets events through between blocks of records,
// so the window repaints and Cancel or Escape is heard within a block. True when the change ran
// to its end; false after Cancel, with the index, the filter and the sort as they were (the old
// entries are kept until the new ones are complete). Any other failure is raised, also with the
// index as it was.
bool RunIndexChange(QWidget* parent, TStatDataSet& dataSet,
                    const std::function<void(double)>& progress,
                    const std::function<void()>& change);

// The same for a data window's data set, with the progress on the main window's status bar.
bool RunIndexChange(TfrmKorbForm& window, const std::function<void()>& change);

}  // namespace korb
