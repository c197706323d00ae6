#include "platform/ui/HtmlViewer.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>

#include "platform/ui/Guarded.h"
#include "platform/ui/Printing.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "platform/ui/UserFile.h"

namespace korb {

HtmlViewer::HtmlViewer(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // Lines break between words only: a table too wide for the view scrolls sideways instead
    // of breaking a row's name into one letter per line.
    setWordWrapMode(QTextOption::WordWrap);
    connect(this, &QTextBrowser::anchorClicked, this,
            guardedSlot([this](const QUrl& url) { emit linkClicked(url.toString()); }));
    // The text edit sizes the scroll bar to its own (empty) document now and then: a sliced
    // report puts its own range back.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, guardedSlot([this](int, int max) {
        if (isSliced() && max != slicedMax_) updateSlicedRange();
    }));
}

void HtmlViewer::setLines(const std::vector<std::string>& cp1252Lines) {
    QStringList l;
    l.reserve(qsizetype(cp1252Lines.size()));
    for (const std::string& s : cp1252Lines) l << fromCp1252(s);
    setLines(l);
}

void HtmlViewer::setLines(const QStringList& lines) {
    lines_ = lines;
    slices_.clear();
    laidOrder_.clear();
    if (sliceLongTable()) {
        clear();
        layoutWidth_ = -1;
        updateSlicedRange();
        viewport()->update();
        return;
    }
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
    slices_.clear();
    laidOrder_.clear();
    clear();
}

QString HtmlViewer::documentSource() const { return lines_.join("\r\n"); }

void HtmlViewer::copySelectionOrAll() {
    if (isSliced()) {
        // No selection in a sliced report: its whole text, slice by slice (none laid out).
        QString text;
        for (size_t i = 0; i < slices_.size(); ++i) {
            QTextDocument d;
            d.setHtml(sliceHtml(i));
            text += d.toPlainText();
            if (i + 1 < slices_.size()) text += '\n';
        }
        QApplication::clipboard()->setText(text);
        return;
    }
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

// ---- a report shown in slices -----------------------------------------------------------------

namespace {

bool startsWithTag(const QString& line, QLatin1StringView tag) {
    qsizetype i = 0;
    while (i < line.size() && line[i].isSpace()) ++i;
    return QStringView(line).mid(i, tag.size()).compare(tag, Qt::CaseInsensitive) == 0;
}

// A slice's document: resources come from the viewer, as for its own document.
class SliceDocument : public QTextDocument {
public:
    explicit SliceDocument(QTextBrowser& viewer) : viewer_(viewer) {}
    QVariant loadResource(int type, const QUrl& name) override { return viewer_.loadResource(type, name); }

private:
    QTextBrowser& viewer_;
};

}  // namespace

bool HtmlViewer::sliceLongTable() {
    // The longest run of row lines that follows a table's opening line.
    int bestFirst = -1, bestCount = 0;
    for (int i = 0; i < lines_.size();) {
        if (!startsWithTag(lines_[i], QLatin1StringView("<tr"))) {
            ++i;
            continue;
        }
        int j = i;
        while (j < lines_.size() && startsWithTag(lines_[j], QLatin1StringView("<tr"))) ++j;
        if (j - i > bestCount && i > 0 && startsWithTag(lines_[i - 1], QLatin1StringView("<table"))) {
            bestFirst = i;
            bestCount = j - i;
        }
        i = j;
    }
    if (bestCount <= kSliceAbove) return false;
    tableLine_ = bestFirst - 1;
    // The head every later slice repeats, so the report's style sheet applies to it too.
    QString before = lines_.mid(0, tableLine_).join("\r\n");
    static const QRegularExpression body(R"re(<body[^>]*>)re", QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = body.match(before);
    head_ = m.hasMatch() ? before.left(m.capturedEnd()) : QString();
    const int end = bestFirst + bestCount;
    for (int first = bestFirst; first < end; first += kSliceRows) {
        Slice s;
        s.first = first == bestFirst ? 0 : first;
        s.last = std::min(end, first + kSliceRows);
        slices_.push_back(std::move(s));
    }
    slices_.back().last = int(lines_.size());
    return true;
}

namespace {

// The first row of a later slice takes the column widths of the table's first row, so the
// columns line up with those of the slices before it (a shown copy only).
QString withColumnWidths(const QString& row, const QString& firstRow) {
    static const QRegularExpression cell(R"re(<t[dh]\b[^>]*>)re", QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression width(R"re(\bwidth\s*=\s*("[^"]*"|\S+))re", QRegularExpression::CaseInsensitiveOption);
    QStringList widths;
    for (auto it = cell.globalMatch(firstRow); it.hasNext();) {
        const QRegularExpressionMatch w = width.match(it.next().captured());
        widths << (w.hasMatch() ? w.captured() : QString());
    }
    if (std::all_of(widths.begin(), widths.end(), [](const QString& w) { return w.isEmpty(); })) return row;
    QString out;
    qsizetype at = 0;
    int n = 0;
    for (auto it = cell.globalMatch(row); it.hasNext(); ++n) {
        const QRegularExpressionMatch m = it.next();
        if (n >= widths.size()) return row;  // the rows differ: leave it
        out += row.mid(at, m.capturedEnd() - 1 - at);
        if (!widths[n].isEmpty() && !width.match(m.captured()).hasMatch()) out += ' ' + widths[n];
        at = m.capturedEnd() - 1;
    }
    if (n != widths.size()) return row;
    return out + row.mid(at);
}

}  // namespace

QString HtmlViewer::sliceHtml(size_t i) const {
    const Slice& s = slices_[i];
    const bool last = i + 1 == slices_.size();
    QString html;
    if (i > 0)
        html = head_ + "\r\n" + lines_[tableLine_] + "\r\n" +
               withColumnWidths(lines_[s.first], lines_[tableLine_ + 1]) + "\r\n" +
               lines_.mid(s.first + 1, s.last - s.first - 1).join("\r\n");
    else
        html = lines_.mid(s.first, s.last - s.first).join("\r\n");
    if (!last) html += "\r\n</table>";
    return displayHtml(html);
}

qreal HtmlViewer::sliceEstimate(const Slice& s) const {
    const int rows = s.last - std::max(s.first, tableLine_ + 1);
    return (rowHeight_ > 0 ? rowHeight_ : fontMetrics().height() + 8) * std::max(1, rows);
}

QTextDocument& HtmlViewer::laidOut(size_t i) {
    Slice& s = slices_[i];
    if (!s.doc) {
        auto doc = std::make_unique<SliceDocument>(*this);
        doc->setDefaultFont(font());
        doc->setHtml(sliceHtml(i));
        // The slices join into one table: no page margin where one ends and the next begins.
        QTextFrameFormat f = doc->rootFrame()->frameFormat();
        if (i > 0) f.setTopMargin(0);
        if (i + 1 < slices_.size()) f.setBottomMargin(0);
        doc->rootFrame()->setFrameFormat(f);
        doc->setTextWidth(viewport()->width());
        QTextTable* table = nullptr;
        for (QTextFrame* frame : doc->rootFrame()->childFrames())
            if ((table = qobject_cast<QTextTable*>(frame))) break;
        // A later slice's table starts with its own border and spacing, where the whole table
        // has only the row border: it is drawn that much higher, over the end of the one before.
        s.overlap = i > 0 && table ? 2 * table->format().border() + table->format().cellSpacing() : 0;
        s.height = doc->size().height() - s.overlap;
        s.measured = true;
        // The rows' height from the slice's table, for the slices not yet laid out.
        if (rowHeight_ == 0 && table && table->rows() > 0)
            rowHeight_ = doc->documentLayout()->frameBoundingRect(table).height() / table->rows();
        s.doc = std::move(doc);
        laidOrder_.push_front(i);
        // A few slices keep their layout; the others keep their height.
        while (laidOrder_.size() > 12) {
            slices_[laidOrder_.back()].doc.reset();
            laidOrder_.pop_back();
        }
    } else {
        laidOrder_.remove(i);
        laidOrder_.push_front(i);
    }
    return *s.doc;
}

int HtmlViewer::laidOutSlices() const { return int(laidOrder_.size()); }

void HtmlViewer::updateSlicedRange() {
    qreal total = 0;
    for (const Slice& s : slices_) total += s.measured ? s.height : sliceEstimate(s);
    const int page = viewport()->height();
    QScrollBar* v = verticalScrollBar();
    v->setSingleStep(fontMetrics().height() + 4);
    v->setPageStep(page);
    slicedMax_ = std::max(0, int(std::ceil(total)) - page);
    v->setRange(0, slicedMax_);
    horizontalScrollBar()->setRange(0, 0);
}

void HtmlViewer::paintEvent(QPaintEvent* event) {
    if (!isSliced()) {
        QTextBrowser::paintEvent(event);
        return;
    }
    if (layoutWidth_ != viewport()->width()) {
        // Another width: every slice is laid out again when it shows.
        layoutWidth_ = viewport()->width();
        for (Slice& s : slices_) {
            s.doc.reset();
            s.measured = false;
        }
        laidOrder_.clear();
        rowHeight_ = 0;
    }
    const int y0 = verticalScrollBar()->value();
    const int bottom = y0 + viewport()->height();
    QPainter painter(viewport());
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette = palette();
    ctx.palette.setColor(QPalette::Text, palette().color(QPalette::Text));
    qreal top = 0;
    for (size_t i = 0; i < slices_.size() && top < bottom; ++i) {
        const qreal h = slices_[i].measured ? slices_[i].height : sliceEstimate(slices_[i]);
        if (top + h <= y0) {
            top += h;
            continue;
        }
        QTextDocument& doc = laidOut(i);
        painter.save();
        const qreal at = top - slices_[i].overlap;
        painter.translate(0, at - y0);
        ctx.clip = QRectF(0, y0 - at, viewport()->width(), viewport()->height());
        painter.setClipRect(ctx.clip);
        doc.documentLayout()->draw(&painter, ctx);
        painter.restore();
        top += slices_[i].height;
    }
    painter.end();
    updateSlicedRange();
}

void HtmlViewer::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    if (isSliced()) updateSlicedRange();
}

void HtmlViewer::keyPressEvent(QKeyEvent* event) {
    if (!isSliced()) {
        QTextBrowser::keyPressEvent(event);
        return;
    }
    QScrollBar* v = verticalScrollBar();
    switch (event->key()) {
        case Qt::Key_Up: v->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
        case Qt::Key_Down: v->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        case Qt::Key_PageUp: v->triggerAction(QAbstractSlider::SliderPageStepSub); break;
        case Qt::Key_PageDown: v->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
        case Qt::Key_Home: v->triggerAction(QAbstractSlider::SliderToMinimum); break;
        case Qt::Key_End: v->triggerAction(QAbstractSlider::SliderToMaximum); break;
        default:
            if (event->matches(QKeySequence::Copy)) {
                copySelectionOrAll();
                break;
            }
            QTextBrowser::keyPressEvent(event);
            return;
    }
    event->accept();
}

void HtmlViewer::mouseReleaseEvent(QMouseEvent* event) {
    if (!isSliced() || event->button() != Qt::LeftButton) {
        QTextBrowser::mouseReleaseEvent(event);
        return;
    }
    // A link in a slice is reported as the document's own links are.
    qreal top = -verticalScrollBar()->value();
    const QPointF at = event->position();
    for (size_t i = 0; i < slices_.size(); ++i) {
        const qreal h = slices_[i].measured ? slices_[i].height : sliceEstimate(slices_[i]);
        if (at.y() < top + h) {
            if (slices_[i].doc) {
                const QString link = slices_[i].doc->documentLayout()->anchorAt(at - QPointF(0, top));
                if (!link.isEmpty()) emit linkClicked(link);
            }
            break;
        }
        top += h;
    }
    event->accept();
}

std::unique_ptr<QTextDocument> HtmlViewer::wholeDocument() const {
    if (!isSliced()) return nullptr;
    auto doc = std::make_unique<SliceDocument>(const_cast<HtmlViewer&>(*this));
    doc->setDefaultFont(document()->defaultFont());
    doc->setHtml(displayHtml(documentSource()));
    return doc;
}

// ---- pages ----------------------------------------------------------------------------------

HtmlPageSet::HtmlPageSet(const QTextDocument& source, QPrinter& printer) : doc_(source.clone()) {
    // Lay the report out in the printer's units so that page breaks are the printer's.
    doc_->documentLayout()->setPaintDevice(&printer);
    page_ = printer.pageRect(QPrinter::DevicePixel).size();
    doc_->setPageSize(page_);
}

HtmlPageSet::HtmlPageSet(const HtmlViewer& viewer, QPrinter& printer) : doc_(viewer.wholeDocument()) {
    if (!doc_) doc_.reset(viewer.document()->clone());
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
    HtmlPageSet pages(viewer, printer);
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
    const std::string bytes = toCp1252(viewer.documentSource());
    return guarded([&] { writeUserFile(name, bytes); },
                   [](const std::exception&) { return QStringLiteral("Unable to save file."); });
}

}  // namespace korb
