// Ctrl+Tab and Ctrl+Shift+Tab (and Ctrl+Page Down and Up) turn the pages of a window's tabbed
// pages from wherever the focus is in that window, its buttons below the pages too; a Qt tab
// widget alone does it only while the focus is on one of its pages and the control there lets
// the key through.
#pragma once

class QTabWidget;

namespace korb {

void InstallPageKeys(QTabWidget& pages);

}  // namespace korb
