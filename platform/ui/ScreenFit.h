// Every window the program shows lies inside the available area of its screen (the desktop
// less the panels), frame and title bar included: a dialog or window larger than that area is
// made smaller (down to its minimum size: long content scrolls) and one that would stand out at
// an edge is moved in. A maximised or full-screen window is left to the window manager.
#pragma once

class QWidget;

namespace korb {

// Once for the application: fits each top-level window as it is shown.
void InstallScreenFit();
// Fits one window now.
void FitToScreen(QWidget* window);
// Says that a window's position was put back from the settings, so fitting keeps it there
// (inside the screen) rather than centring it over its owner.
void MarkStoredPlacement(QWidget& window);

}  // namespace korb
