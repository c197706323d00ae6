// Hooks of the screen base's print services.
#pragma once

#include <functional>

class QWidget;

namespace korb {

namespace kchart {
class Chart;
}

// Replaces the chart properties dialog that CustomizeChart shows (tests); unset, the dialog runs.
std::function<void(QWidget* owner, kchart::Chart& chart, int startPage)>& ChartPropertiesRunner();

// Shows a top-level window maximized and application-modal and returns when it is destroyed.
void ShowModalWindow(QWidget* window);

}  // namespace korb
