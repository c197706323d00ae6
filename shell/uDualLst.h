// TdlgDualList: the program-wide two-list variable selection ("Choices Dialog"). A thin window
// over TDualListModel (uDualLst_Model.h): the buttons, double clicks and drops call the model and
// the lists are shown again. Its placement is shared by every use, under
// "Common\Variable Selection".
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QStringList>

#include <functional>

#include "shell/uDualLst_Model.h"

class QLabel;
class QMenu;
class QToolButton;
class QPushButton;

namespace korb {

class TfrmKorbForm;

inline constexpr const char* kVariableSelectionKey =
    "\\Software\\Brevandor Tech\\Common\\Variable Selection";

// One of the two lists: accepts a drop only from its partner, and only while the partner has a
// selected item; the drop itself is the dialog's Include or Exclude.
class TDualListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TDualListBox(QWidget* parent);
    TDualListBox* Partner = nullptr;
    std::function<void()> OnDrop;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool acceptsFrom(const QObject* source) const;
};

class TdlgDualList : public QDialog {
    Q_OBJECT
public:
    explicit TdlgDualList(QWidget* owner);
    ~TdlgDualList() override;  // writes the placement

    // The data window whose groups the popup uses (none: no popup on the selected list).
    TfrmKorbForm* DataWindow = nullptr;
    TDualListModel& Model() { return model_; }
    // The field order both lists keep (normally the data set's field order).
    std::vector<std::string>& FieldOrder() { return model_.FieldOrder; }

    // Fill both lists (names in the run time's text).
    void SetLists(const QStringList& unselected, const QStringList& selected);
    QStringList SelectedNames() const;
    QStringList UnselectedNames() const;

    // Enables the four buttons by the lists' contents and gives the selected list the popup when
    // DataWindow is set. Also shows the model's lists again.
    void SetButtons();

    void IncludeBtnClick();
    void ExcludeBtnClick();
    void IncAllBtnClick();
    void ExcAllBtnClick();
    void mnuSelectByGroupClick();
    void mnuIncludeGroupOnlyClick();
    void mnuCreateGroupClick();

    QLabel* lblSource = nullptr;
    QLabel* lblDest = nullptr;
    TDualListBox* SrcList = nullptr;
    TDualListBox* DstList = nullptr;
    QToolButton* IncludeBtn = nullptr;
    QToolButton* IncAllBtn = nullptr;
    QToolButton* ExcludeBtn = nullptr;
    QToolButton* ExAllBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QMenu* pmenuSelectVar = nullptr;
    QWidget* pnlSource = nullptr;
    QWidget* pnlButtons = nullptr;
    QWidget* pnlDest = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void readSelection();
    void showLists();
    void fill(QListWidget* box, const TDualItems& items);
    void groupMove(bool only);

    TDualListModel model_;
};

// The common use: caption and list captions (empty keeps the defaults), both lists filled, the
// field order, the data window for the groups popup; true on OK with the two lists read back.
bool RunDualList(QWidget* parent, const QString& caption, const QString& unselectedCaption,
                 const QString& selectedCaption, QStringList& unselected, QStringList& selected,
                 const QStringList& fieldOrder = {}, TfrmKorbForm* dataWindow = nullptr);

}  // namespace korb
