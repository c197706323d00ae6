#include "platform/ui/HtmlViewer.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextDocument>

#include <algorithm>

#include "platform/ui/Printing.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"

namespace korb {

HtmlViewer::HtmlViewer(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { emit linkClicked(url.toString()); });
}

void HtmlViewer::setLines(const std::vector<std::string>& cp1252Lines) {
    QStringList l;
    l.reserve(qsizetype(cp1252Lines.size()));
    for (const std::string& s : cp1252Lines) l << fromCp1252(s);
    setLines(l);
}

void HtmlViewer::setLines(const QStringList& lines) {
    lines_ = lines;
    setHtml(displayHtml(documentSource()));
}

QString HtmlViewer::displayHtml(const QString& source) {
    // Report style sheets quote their colours ("#rrggbb") and hide inside a comment, which
    // browsers accept and Qt's style parser does not; only the shown copy is changed, the
    // source stays as built.
    static const QRegularExpression quoted(R"re(:\s*"(#[0-9A-Fa-f]{6})")re");
    static const QRegularExpression style(R"re((<style[^>]*>)(.*?)(</style>))re",
                                          QRegularExpression::DotMatchesEverythingOption |
                                              QRegularExpression::CaseInsensitiveOption);
    QString html = source;
    const QRegularExpressionMatch m = style.match(html);
    if (m.hasMatch()) {
        QString sheet = m.captured(2);
        sheet.remove("<!--").remove("-->");
        sheet.replace(quoted, ": \\1");
        html.replace(m.capturedStart(2), m.capturedLength(2), sheet);
    }
    return html;
}

void HtmlViewer::clearLines() {
    lines_.clear();
    clear();
}

QString HtmlViewer::documentSource() const { return lines_.join("\r\n"); }

void HtmlViewer::copySelectionOrAll() {
    if (textCursor().hasSelection()) {
        copy();
        return;
    }
    selectAll();
    copy();
    QTextCursor c = textCursor();
    c.clearSelection();
    setTextCursor(c);
}

// ---- pages ----------------------------------------------------------------------------------

HtmlPageSet::HtmlPageSet(const QTextDocument& source, QPrinter& printer) : doc_(source.clone()) {
    // Lay the report out in the printer's units so that page breaks are the printer's.
    doc_->documentLayout()->setPaintDevice(&printer);
    page_ = printer.pageRect(QPrinter::DevicePixel).size();
    doc_->setPageSize(page_);
}

HtmlPageSet::~HtmlPageSet() = default;

int HtmlPageSet::pageCount() const { return doc_->isEmpty() ? 0 : doc_->pageCount(); }

void HtmlPageSet::paintPage(QPainter& painter, int page, const QRectF& target) const {
    if (page < 1 || page > pageCount() || page_.isEmpty()) return;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / page_.width(), target.height() / page_.height());
    const QRectF view(0, (page - 1) * page_.height(), page_.width(), page_.height());
    painter.translate(0, -view.top());
    painter.setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = view;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    doc_->documentLayout()->draw(&painter, ctx);
    painter.restore();
}

bool HtmlPageSet::print(QPrinter& printer, int fromPage, int toPage, int copies) const {
    const int last = std::min(toPage, pageCount());
    const int first = std::max(1, fromPage);
    if (first > last) return false;
    printer.setCopyCount(1);  // the copies are laid out here, once each
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const QRectF target(QPointF(0, 0), printer.pageRect(QPrinter::DevicePixel).size());
    bool firstSheet = true;
    for (int c = 0; c < std::max(1, copies); ++c) {
        for (int p = first; p <= last; ++p) {
            if (!firstSheet) printer.newPage();
            firstSheet = false;
            paintPage(painter, p, target);
        }
    }
    return painter.end();
}

bool printHtmlWithDialog(HtmlViewer& viewer, QWidget* parent) {
    Q_UNUSED(parent);
    QPrinter& printer = appPrinter();
    HtmlPageSet pages(*viewer.document(), printer);
    if (pages.pageCount() == 0) return false;
    const PrintDialogResult r = prompter().printDialog(printer, {1, pages.pageCount()});
    if (!r.accepted) return false;
    // "All" prints pages 1 to 9999: whatever the document has.
    return pages.print(printer, r.allPages ? 1 : r.fromPage, r.allPages ? 9999 : r.toPage, r.copies);
}

bool SaveHtmlSource(const HtmlViewer& viewer, const QString& dialogTitle) {
    FileDialogRequest r;
    r.title = dialogTitle;
    r.filter = "HTML files (*.htm)|*.htm;*.html";
    r.defaultExt = "htm";
    const FileDialogResult res = prompter().saveFile(r);
    if (!res.accepted) return false;
    QString name = res.fileName;
    if (QFileInfo(name).suffix().isEmpty()) name += ".htm";
    QSaveFile f(name);
    const std::string bytes = toCp1252(viewer.documentSource());
    if (f.open(QIODevice::WriteOnly) && f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()) &&
        f.commit())
        return true;
    prompter().showError("Unable to save file.");
    return false;
}

}  // namespace korb
