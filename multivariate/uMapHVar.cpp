/*
 * Builds a modal dialog that links each variable of a baseline to a data-set variable. The
 * constructor turns the baseline's MatchingNames into Items, one DataIndex per historical row,
 * found by name in DataNames. Link and Unlink change only Items. done copies Items back to
 * MatchingNames only when the dialog is accepted, so Cancel leaves the baseline as it was. The
 * link box reads Items and the row geometry of both lists each time it paints, and both lists
 * repaint it when they paint an entry or scroll.
 */
#include "multivariate/uMapHVar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uDataDialogs.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrame.h"
#include "shell/uKorbFrm.h"

namespace korb {

namespace {

// Width of the box between the lists. The end squares sit at x=2 and x=w-8, so at this width each
// line runs from x=8 to x=82.
constexpr int kLinkBoxWidth = 90;

// Each entry is its text 2 pixels in from the left, centred vertically on a cleared
// background; painting an entry repaints the link box, whose lines follow the entries.
class MapItemDelegate : public QStyledItemDelegate {
public:
    MapItemDelegate(QWidget* linkBox, QObject* parent) : QStyledItemDelegate(parent), linkBox_(linkBox) {}
    // The entry is painted by hand, with the background filled as highlight or base, so a selected
    // row looks the same in both lists. update() only schedules a repaint of the link box, so
    // calling it from inside paint does not recurse.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        painter->fillRect(option.rect, selected ? pal.highlight() : pal.base());
        painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        linkBox_->update();
    }

private:
    QWidget* linkBox_;
};

// The box between the lists: a line from each linked historical variable to its data variable,
// with arrows at the bottom or top centre when a link end is scrolled out of sight.
class LinkBox : public QWidget {
public:
    explicit LinkBox(TfrmHistMap* dialog) : QWidget(dialog), dialog_(dialog) {}

protected:
    // y1 and y2 are row centres in this box's coordinates. Either can fall outside 0..h when its
    // row is scrolled away; the line is still drawn, clipped by the painter, and an arrow marks
    // the hidden end. Example: with h=300, a row centre of 320 sets below and one of -20 sets
    // above.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int w = width(), h = height();
        const QColor shadow = palette().color(QPalette::Dark);
        bool below = false, above = false;
        for (size_t a = 0; a < dialog_->Items.size(); ++a) {
            const int e = dialog_->Items[a].DataIndex;
            // Unlinked historical rows (DataIndex -1) get no line and no squares.
            if (e < 0) continue;
            const int y1 = centreOf(dialog_->lbHistVar, int(a));
            const int y2 = centreOf(dialog_->lbDataVar, e);
            for (const int y : {y1, y2}) {
                below = below || y > h;
                above = above || y < 0;
            }
            // The left square covers x 2..7 and the right square starts at w-8, so the line from 8
            // to w-8 joins their inner edges.
            endSquare(painter, 2, y1, shadow);
            endSquare(painter, w - 8, y2, shadow);
            painter.setPen(Qt::black);
            painter.drawLine(8, y1, w - 8, y2);
        }
        painter.setPen(Qt::black);
        const int cx = w / 2;
        // Down arrow: a stem from h-12 to h-2 plus three bars that narrow from 7 to 3 pixels
        // between h-5 and h-3, so the head points down. The up arrow mirrors this at the top.
        if (below) {
            painter.drawLine(cx, h - 12, cx, h - 2);
            for (int k = 0; k < 3; ++k) painter.drawLine(cx - 3 + k, h - 5 + k, cx + 3 - k, h - 5 + k);
        }
        if (above) {
            painter.drawLine(cx, 1, cx, 11);
            for (int k = 0; k < 3; ++k) painter.drawLine(cx - 3 + k, 4 - k, cx + 3 - k, 4 - k);
        }
    }

private:
    // The vertical centre of row `row` of `list`, in this box's coordinates.
    int centreOf(QListWidget* list, int row) const {
        const QListWidgetItem* item = list->item(row);
        // A row index with no item maps to -1000, well above the box. Its line then leaves through
        // the top and turns on the up arrow.
        if (!item) return -1000;
        const QRect r = list->visualItemRect(item);
        // The list viewport and this box are not parent and child, so the point is mapped through
        // the dialog, which is an ancestor of both.
        const QPoint inDialog = list->viewport()->mapTo(dialog_, QPoint(0, r.top() + r.height() / 2));
        return mapFrom(dialog_, inDialog).y();
    }
    static void endSquare(QPainter& painter, int left, int y, const QColor& shadow) {
        painter.fillRect(QRect(left, y - 3, 6, 7), Qt::black);
        painter.setPen(shadow);
        painter.drawLine(left, y + 3, left + 5, y + 3);
        painter.drawLine(left + 5, y - 3, left + 5, y + 3);
    }

    TfrmHistMap* dialog_;
};

// The delegate is parented to the list, so the list owns it. The scroll-bar connection repaints
// the link box because scrolling moves row centres.
QListWidget* makeList(QWidget* parent, const char* name, QWidget* linkBox) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setUniformItemSizes(true);
    list->setItemDelegate(new MapItemDelegate(linkBox, list));
    QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, linkBox,
                     guardedSlot([linkBox] { linkBox->update(); }));
    return list;
}

}  // namespace

TfrmHistMap::TfrmHistMap(TKorbinetChildForm* owner, const TStringList& dataNames, TMvBaseline* baseline)
    : QDialog(owner), Baseline(baseline), DataNames(dataNames), owner_(owner) {
    setObjectName(QStringLiteral("frmHistMap"));
    setWindowTitle(QStringLiteral("Map Historical File Variables"));
    setProperty("helpContext", kHelpContext);
    resize(520, 380);

    auto* grid = new QGridLayout(this);
    pbxLink = new LinkBox(this);
    pbxLink->setObjectName(QStringLiteral("pbxLink"));
    pbxLink->setFixedWidth(kLinkBoxWidth);
    lbHistVar = makeList(this, "lbHistVar", pbxLink);
    lbDataVar = makeList(this, "lbDataVar", pbxLink);
    grid->addWidget(new QLabel(QStringLiteral("Historical Variables"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Data Set Variables"), this), 0, 2);
    grid->addWidget(lbHistVar, 1, 0);
    grid->addWidget(pbxLink, 1, 1);
    grid->addWidget(lbDataVar, 1, 2);
    grid->setHorizontalSpacing(0);

    bbtnMapVariables = MakeDialogButton(this, "bbtnMapVariables", "&Link");
    bbtnUnmapVariables = MakeDialogButton(this, "bbtnUnmapVariables", "&Unlink");
    auto* linkRow = new QHBoxLayout;
    linkRow->addWidget(bbtnMapVariables);
    linkRow->addWidget(new QLabel(QStringLiteral("Select a variable in each list and press Link to pair them."), this), 1);
    grid->addLayout(linkRow, 2, 0, 1, 3);
    auto* unlinkRow = new QHBoxLayout;
    unlinkRow->addWidget(bbtnUnmapVariables);
    unlinkRow->addWidget(new QLabel(QStringLiteral("Select a historical variable and press Unlink to remove its link."), this), 1);
    grid->addLayout(unlinkRow, 3, 0, 1, 3);
    grid->addLayout(MakeOkCancelHelp(*this, btnOk, btnCancel, btnHelp, false), 4, 0, 1, 3);

    connect(bbtnMapVariables, &QPushButton::clicked, this, guardedSlot(this, &TfrmHistMap::bbtnMapVariablesClick));
    connect(bbtnUnmapVariables, &QPushButton::clicked, this, guardedSlot(this, &TfrmHistMap::bbtnUnmapVariablesClick));
    connect(btnHelp, &QPushButton::clicked, this, guardedSlot(this, &TfrmHistMap::btnHelpClick));

    // MatchingNames may be shorter than VariableNames. A missing or empty name gives -1; any other
    // name is stored as whatever IndexOfName returns. Items and lbHistVar rows share their
    // indexes, and the link box and the Link button depend on that.
    for (size_t i = 0; i < Baseline->VariableNames.size(); ++i) {
        const std::string matching = i < Baseline->MatchingNames.size() ? Baseline->MatchingNames[i] : std::string();
        Items.push_back({matching.empty() ? -1 : IndexOfName(DataNames, matching)});
        lbHistVar->addItem(fromCp1252(Baseline->VariableNames[i]));
    }
    // lbDataVar rows follow DataNames order, so one DataIndex serves both as a DataNames position
    // and as a data-list row.
    for (const std::string& name : DataNames) lbDataVar->addItem(fromCp1252(name));
}

void TfrmHistMap::bbtnMapVariablesClick() {
    const int hist = lbHistVar->currentRow(), data = lbDataVar->currentRow();
    // Both lists need a current row; a historical row past the end of Items is ignored.
    if (hist < 0 || data < 0 || hist >= int(Items.size())) return;
    // Linking a pair that is already linked returns without a repaint.
    if (Items[size_t(hist)].DataIndex == data) return;
    // Any other historical variable on this data variable is unlinked first. Example: with hist 0
    // linked to data 3, linking hist 2 to data 3 leaves hist 0 unlinked and hist 2 linked to data
    // 3.
    for (TMapItem& item : Items)
        if (item.DataIndex == data) item.DataIndex = -1;
    Items[size_t(hist)].DataIndex = data;
    pbxLink->update();
}

void TfrmHistMap::bbtnUnmapVariablesClick() {
    const int hist = lbHistVar->currentRow();
    if (hist < 0 || hist >= int(Items.size())) return;
    Items[size_t(hist)].DataIndex = -1;
    pbxLink->update();
}

void TfrmHistMap::btnHelpClick() {
    if (owner_ && owner_->Owner()) owner_->Owner()->Frame().ShowHelpContext(kHelpContext);
}

// When accepted, MatchingNames is resized to one entry per Item, trimming or padding it. An
// unlinked or out-of-range index is written as an empty name.
void TfrmHistMap::done(int result) {
    if (result == QDialog::Accepted) {
        Baseline->MatchingNames.resize(Items.size());
        for (size_t i = 0; i < Items.size(); ++i) {
            const int e = Items[i].DataIndex;
            Baseline->MatchingNames[i] = e >= 0 && size_t(e) < DataNames.size() ? DataNames[size_t(e)] : std::string();
        }
    }
    QDialog::done(result);
}

bool MapBaselineVariables(TKorbinetChildForm* owner, const TStringList& dataNames, TMvBaseline& baseline) {
    // The dialog lives only for this call. The baseline changes only through done, and only when
    // the dialog is accepted.
    TfrmHistMap dialog(owner, dataNames, &baseline);
    return prompter().execDialog(dialog) == QDialog::Accepted;
}

}  // namespace korb
