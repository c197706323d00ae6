// The HTML viewer of every report: a QTextBrowser that never follows links (a click is reported,
// the screen decides) and keeps the report's lines exactly as they were built, so Save HTML,
// the worklog and copies get the source, never Qt's re-rendering of it.
#pragma once

#include <QStringList>
#include <QTextBrowser>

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

signals:
    // A link was clicked; it is never followed.
    void linkClicked(const QString& link);

private:
    QStringList lines_;
};

// A report laid out for one printer's page: the page count, one page painted anywhere (the
// preview) and printing a page range.
class HtmlPageSet {
public:
    HtmlPageSet(const QTextDocument& source, QPrinter& printer);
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
