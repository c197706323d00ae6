// The HTML viewer of every report: a QTextBrowser that never follows links (a click is reported,
// the screen decides) and keeps the report's lines exactly as they were built, so Save HTML,
// the worklog and copies get the source, never Qt's re-rendering of it.
//
// A report whose table runs to many rows (a complete decomposition has hundreds of thousands)
// is not laid out as one document: Qt's layout of a table takes time and memory in proportion
// to its rows, all of it before the first paint. It is shown in slices of rows instead, each
// its own small document laid out only when it scrolls into view, with heights estimated for
// the rest; the widget's own document then stays empty. Printing and the preview lay the whole
// report out as one document, as for any report, so the pages are the same.
#pragma once

#include <QStringList>
#include <QTextBrowser>

#include <list>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QPrinter;
class QTextDocument;

namespace korb {

class HtmlViewer : public QTextBrowser {
    Q_OBJECT
public:
    explicit HtmlViewer(QWidget* parent = nullptr);

    // Report lines in Windows-1252 bytes (as the core builds them) or as text; shown at once.
    void setLines(const std::vector<std::string>& cp1252Lines);
    void setLines(const QStringList& lines);
    void clearLines();
    const QStringList& lines() const { return lines_; }
    // The document source: the lines joined by CR LF.
    QString documentSource() const;
    bool isEmpty() const { return lines_.isEmpty(); }

    // Copies the selection; with nothing selected, the whole text (the selection is left empty).
    void copySelectionOrAll();
    // What is shown for a source: the same HTML with the style sheet's quoted colours unquoted.
    static QString displayHtml(const QString& source);
    // The report as one laid-out document, for printing: the shown document, or for a report
    // shown in slices a new one made from the source (nullptr when shown whole).
    std::unique_ptr<QTextDocument> wholeDocument() const;
    // Shown in slices of rows (a long table), and how many slices are laid out just now.
    bool isSliced() const { return !slices_.empty(); }
    int laidOutSlices() const;
    // Rows of one table above which a report is shown in slices, and the rows of a slice.
    static constexpr int kSliceAbove = 400;
    static constexpr int kSliceRows = 200;

signals:
    // A link was clicked; it is never followed.
    void linkClicked(const QString& link);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Slice {
        int first = 0, last = 0;  // its lines: [first, last)
        qreal height = 0;         // laid out at the current width, else an estimate
        qreal overlap = 0;        // drawn this much over the end of the slice before
        bool measured = false;
        std::unique_ptr<QTextDocument> doc;
    };
    bool sliceLongTable();
    QString sliceHtml(size_t i) const;
    QTextDocument& laidOut(size_t i);
    qreal sliceEstimate(const Slice& s) const;
    void updateSlicedRange();

    QStringList lines_;
    // Shown in slices: the document head (up to <body>), the table's opening line, the slices.
    QString head_;
    int tableLine_ = -1;
    std::vector<Slice> slices_;
    std::list<size_t> laidOrder_;  // slices with a document, most recently used first
    qreal rowHeight_ = 0;          // a measured row's height, 0 until a slice is laid out
    int layoutWidth_ = -1;
    int slicedMax_ = 0;  // the scroll range it set
};

// A report laid out for one printer's page: the page count, one page painted anywhere (the
// preview) and printing a page range.
class HtmlPageSet {
public:
    HtmlPageSet(const QTextDocument& source, QPrinter& printer);
    // A viewer's whole report (see HtmlViewer::wholeDocument).
    HtmlPageSet(const HtmlViewer& viewer, QPrinter& printer);
    ~HtmlPageSet();
    int pageCount() const;
    // The printable page size in printer device units.
    QSizeF pageSize() const { return page_; }
    // Paints page `page` (1-based) scaled into `target`.
    void paintPage(QPainter& painter, int page, const QRectF& target) const;
    // Prints pages from..to (clamped to the document) `copies` times onto the printer.
    bool print(QPrinter& printer, int fromPage, int toPage, int copies = 1) const;

private:
    std::unique_ptr<QTextDocument> doc_;
    QSizeF page_;
};

// The print dialog of a report: pages 1 to the count, "all" preset; then the range per copy.
// False when the user cancelled or there is nothing to print.
bool printHtmlWithDialog(HtmlViewer& viewer, QWidget* parent);

// Save HTML: asks for a file (".htm" added to a name without extension) and writes the
// viewer's report source as built, in Windows-1252; "Unable to save file." when that fails.
// False when nothing was written.
bool SaveHtmlSource(const HtmlViewer& viewer, const QString& dialogTitle);

}  // namespace korb
