// The main window's side bar pieces that depend on the fonts: a group's list of names under their
// icons, wrapped over the whole width of the bar and never cut, and the narrowest bar that shows
// its group captions and every word of its names whole.
#pragma once

#include <QListWidget>

class QToolBox;

namespace korb {

class TSideBarList : public QListWidget {
    Q_OBJECT
public:
    explicit TSideBarList(QWidget* parent = nullptr);
    // The narrowest list in which the longest word of any name fits on its line.
    int NeededWidth() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // One grid cell per name: the list's width, and the height of the tallest wrapped name.
    void fitGrid();
};

// The narrowest side bar at which the group captions of `box` and the words of its lists' names
// are shown whole.
int SideBarNeededWidth(const QToolBox& box);

}  // namespace korb
