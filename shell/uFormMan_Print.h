// Services of the screen base's print unit.
#pragma once

class QWidget;

namespace korb {

// Shows a top-level window maximized and application-modal and returns when it is destroyed.
void ShowModalWindow(QWidget* window);

}  // namespace korb
