// What the HTML and grid print previews share: the zoom list and its fit rules, the white page
// panel centred in a scroll box, previous and next with the page number, Print, Setup and Close.
#pragma once

#include <QDialog>
#include <QSizeF>
#include <QString>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QScrollArea;

namespace korb {

// The zoom factor of a choice of the zoom list: "Fit To Page" fits the page's height into the
// scroll box's client height less 20 pixels, "Fit To Width" its width likewise; a percentage is
// its value; an empty choice is "Fit To Page".
double PreviewZoom(const QString& choice, QSize clientSize, double screenDpiX, double screenDpiY,
                   QSizeF pageInches);
extern const char* const kZoomChoices[11];

class TfrmPreviewBase : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPreviewBase(QWidget* parent);

    QComboBox* cmboxZoomLevel;
    QScrollArea* sboxPage;
    QWidget* pnlPage;
    QLineEdit* edPageNum;
    QLabel* lblMaxPage;
    QAction* actPrevPage;
    QAction* actNextPage;
    QPushButton* btnPrint;
    QPushButton* btnSetup;
    QPushButton* btnClose;

    int CurrentPage() const { return currentPage(); }
    void GotoPage(int page);
    // Lays the page panel out for the current zoom (after a resize, a zoom or a new page size).
    void LayoutPage();

protected:
    virtual int pageCount() const = 0;
    virtual int currentPage() const = 0;
    virtual void setCurrentPage(int page) = 0;
    // The whole sheet in inches, and painting the current page onto a sheet drawn in `target`.
    virtual QSizeF pageInches() const = 0;
    virtual void paintCurrentPage(QPainter& painter, const QRectF& target) = 0;
    virtual void printPages() = 0;
    // After the printer setup was accepted: lay the pages out again.
    virtual void rebuildPages() = 0;
    // Called once the subclass is ready to show pages.
    void pagesChanged();

    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updatePageControls();
    friend class TPreviewPagePanel;
};

}  // namespace korb
