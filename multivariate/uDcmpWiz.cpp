/*
 * Builds a modal five-page wizard on a stacked widget and turns its controls into TWizardChoices.
 * Which page follows which, whether a page may be left, and the preview text all come from
 * WizardNext, WizardBack and WizardPreviewLines, which are called with the current page and
 * Choices(). Pages are added in the order Default, AllPoints, OnePoint, Options, Preview. Page and
 * showPage convert between a page and its stack index by a plain cast, so that order must match
 * TWizardPage's values. Every show restarts at Default, and the handlers drop the chosen variable
 * from the conditioning list and leave it out of what the selection dialog offers.
 */
#include "multivariate/uDcmpWiz.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uDualLst.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrame.h"
#include "shell/uKorbFrm.h"

namespace korb {

namespace {

// Creates a push button parented to `parent`, which owns and deletes it. The object name lets the
// button be found by name.
QPushButton* button(QWidget* parent, const char* name, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// A bold label two points larger than the label's default font, used for a page's title.
QLabel* heading(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    l->setFont(f);
    return l;
}

// A label that wraps its text to the page's width instead of widening the dialog.
QLabel* paragraph(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

}  // namespace

TfrmDecompWiz::TfrmDecompWiz(TKorbinetChildForm* owner) : QDialog(owner), owner_(owner) {
    setObjectName(QStringLiteral("frmDecompWiz"));
    setWindowTitle(QStringLiteral("Signal Decomposition Wizard"));
    // F1 on a control without a page of its own shows the wizard's page.
    setProperty("HelpContext", kHelpContext);
    setModal(true);
    // The owner's data-store settings are copied only when the owner, its data set and its store
    // all exist. Otherwise fs_ stays default-constructed, and fs_ is what WizardNext receives on
    // every Next.
    if (owner && owner->DataSet && owner->DataSet->DataStore()) fs_ = owner->DataSet->DataStore()->Settings;
    buildForm();
    resize(560, 360);
}

void TfrmDecompWiz::buildForm() {
    auto* root = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    // The picture at the left: a plain band in the caption colour.
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgWizard"));
    picture->setFixedWidth(90);
    picture->setAutoFillBackground(true);
    QPalette pal = picture->palette();
    pal.setColor(QPalette::Window, QColor(0x20, 0x40, 0x80));
    picture->setPalette(pal);
    body->addWidget(picture);
    // Stretch factor 1 gives the pages all the width that the fixed 90-pixel band leaves.
    nbkWizard = new QStackedWidget(this);
    nbkWizard->setObjectName(QStringLiteral("nbkWizard"));
    body->addWidget(nbkWizard, 1);
    root->addLayout(body, 1);

    // Makes a page without a parent and adds it to the stack, which takes it over. Each call
    // appends, so the order of the calls here fixes the page indices. The page's layout comes back
    // through `layout`.
    auto page = [&](const char* name, QVBoxLayout*& layout) {
        auto* p = new QWidget;
        p->setObjectName(QString::fromLatin1(name));
        layout = new QVBoxLayout(p);
        nbkWizard->addWidget(p);
        return p;
    };
    // Ends the page with a stretch above a right-aligned button row: the optional Back, the
    // forward button, and a Cancel that rejects the dialog. The first page passes no Back.
    auto buttons = [&](QWidget* p, QVBoxLayout* layout, QPushButton* back, QPushButton* next, const char* cancelName) {
        auto* row = new QHBoxLayout;
        row->addStretch();
        if (back) row->addWidget(back);
        row->addWidget(next);
        QPushButton* cancel = button(p, cancelName, "Cancel");
        connect(cancel, &QPushButton::clicked, this, guardedSlot(this, &QDialog::reject));
        row->addWidget(cancel);
        layout->addStretch();
        layout->addLayout(row);
    };

    // "Default": which output.
    QVBoxLayout* l = nullptr;
    // Index 0. The three radio buttons share the parent `p`, so Qt keeps only one of them checked.
    QWidget* p = page("Default", l);
    l->addWidget(heading(p, QStringLiteral("Signal Decomposition")));
    l->addWidget(paragraph(p, QStringLiteral("A signal's T\u00B2 value splits into unconditional and conditional "
                                             "terms that show which variables, alone or in relation to others, "
                                             "moved away from the baseline. Choose what to compute:")));
    rbtnChartAll = new QRadioButton(QStringLiteral("All Decompositions for a signal"), p);
    rbtnChartAll->setObjectName(QStringLiteral("rbtnChartAll"));
    rbtnChartAll->setChecked(true);
    rbtnChartOne = new QRadioButton(QStringLiteral("One Component for all observations"), p);
    rbtnChartOne->setObjectName(QStringLiteral("rbtnChartOne"));
    rbtnPareto = new QRadioButton(QStringLiteral("Pareto Analysis of selected observations"), p);
    rbtnPareto->setObjectName(QStringLiteral("rbtnPareto"));
    for (QRadioButton* b : {rbtnChartAll, rbtnChartOne, rbtnPareto}) l->addWidget(b);
    btnNextDefault = button(p, "btnNextDefault", "Next >>");
    buttons(p, l, nullptr, btnNextDefault, "btnCancelDefault");

    // "AllPoints": the component's variables.
    p = page("AllPoints", l);
    l->addWidget(heading(p, QStringLiteral("Report Options")));
    l->addWidget(paragraph(p, QStringLiteral("Choose the variable of the term and, for a conditional term, the "
                                             "variables it is conditioned on.")));
    // The variable, the conditioning list and the unsquared option only concern One Component. The
    // panel starts hidden, and showEvent and rbtnChartAllClick show it only while rbtnChartOne is
    // checked. While it is hidden, the page shows only its heading, its text and its buttons.
    pnlChartOpts = new QWidget(p);
    pnlChartOpts->setObjectName(QStringLiteral("pnlChartOpts"));
    auto* g = new QGridLayout(pnlChartOpts);
    g->addWidget(new QLabel(QStringLiteral("Variable:"), pnlChartOpts), 0, 0);
    cboxChartVar = new QComboBox(pnlChartOpts);
    cboxChartVar->setObjectName(QStringLiteral("cboxChartVar"));
    g->addWidget(cboxChartVar, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Conditional Variables"), pnlChartOpts), 1, 0);
    lbChartCondVar = new QListWidget(pnlChartOpts);
    lbChartCondVar->setObjectName(QStringLiteral("lbChartCondVar"));
    g->addWidget(lbChartCondVar, 1, 1, 2, 1);
    btnSelConditional = button(pnlChartOpts, "btnSelConditional", "Select Variables");
    g->addWidget(btnSelConditional, 2, 0);
    cboxUnsquared = new QCheckBox(QStringLiteral("Display as unsquared terms from regression residual"), pnlChartOpts);
    cboxUnsquared->setObjectName(QStringLiteral("cboxUnsquared"));
    // Shown only while the conditioning list has entries; see cboxChartVarChange and
    // btnSelConditionalClick.
    cboxUnsquared->setVisible(false);
    g->addWidget(cboxUnsquared, 3, 0, 1, 2);
    pnlChartOpts->setVisible(false);
    l->addWidget(pnlChartOpts);
    btnPrevChartOpt = button(p, "btnPrevChartOpt", "<< Back");
    btnNextChartOpt = button(p, "btnNextChartOpt", "Next >>");
    buttons(p, l, btnPrevChartOpt, btnNextChartOpt, "btnCancelChartOpt");

    // "OnePoint": complete or partial.
    p = page("OnePoint", l);
    l->addWidget(new QLabel(QStringLiteral("Type of Decomposition:"), p));
    rbtnComplete = new QRadioButton(QStringLiteral("Complete"), p);
    rbtnComplete->setObjectName(QStringLiteral("rbtnComplete"));
    l->addWidget(rbtnComplete);
    l->addWidget(paragraph(p, QStringLiteral("Calculate all unconditional and conditional components (warning: may "
                                             "take excessive amounts of time).")));
    rbtnPartial = new QRadioButton(QStringLiteral("Partial"), p);
    rbtnPartial->setObjectName(QStringLiteral("rbtnPartial"));
    // Partial is the default; Choices reports Complete only when rbtnComplete is checked.
    rbtnPartial->setChecked(true);
    l->addWidget(rbtnPartial);
    l->addWidget(
        paragraph(p, QStringLiteral("Calculate components. When a component is found to be significant, all "
                                    "variables involved in the component are removed from further analysis.")));
    cboxSignificant = new QCheckBox(QStringLiteral("Show only significant T\u00B2 values"), p);
    cboxSignificant->setObjectName(QStringLiteral("cboxSignificant"));
    l->addWidget(cboxSignificant);
    btnPrevRepOpt = button(p, "btnPrevRepOpt", "<< Back");
    btnNextRepOpt = button(p, "btnNextRepOpt", "Next >>");
    buttons(p, l, btnPrevRepOpt, btnNextRepOpt, "btnCancelRepOpt");

    // "Options": alpha and output type.
    p = page("Options", l);
    auto* alphaRow = new QHBoxLayout;
    alphaRow->addWidget(new QLabel(QStringLiteral("Alpha Level:"), p));
    // Free text: Choices passes it on unparsed as AlphaText, and WizardNext can refuse Next and
    // move focus here.
    edAlphaLevel = new QLineEdit(p);
    edAlphaLevel->setObjectName(QStringLiteral("edAlphaLevel"));
    alphaRow->addWidget(edAlphaLevel);
    alphaRow->addStretch();
    l->addLayout(alphaRow);
    l->addWidget(new QLabel(QStringLiteral("Type of Output for Decomposition:"), p));
    rbtnChart = new QRadioButton(QStringLiteral("Chart"), p);
    rbtnChart->setObjectName(QStringLiteral("rbtnChart"));
    // Checked by default. Choices reads Chart from this button alone, so Report means Chart is
    // false.
    rbtnChart->setChecked(true);
    rbtnReport = new QRadioButton(QStringLiteral("Report"), p);
    rbtnReport->setObjectName(QStringLiteral("rbtnReport"));
    l->addWidget(rbtnChart);
    l->addWidget(rbtnReport);
    btnPrev4 = button(p, "btnPrev4", "<< Back");
    btnOptionNext = button(p, "btnOptionNext", "Next >>");
    buttons(p, l, btnPrev4, btnOptionNext, "btnCancelOptions");

    // "Preview".
    p = page("Preview", l);
    l->addWidget(new QLabel(QStringLiteral("You have selected the following:"), p));
    // Read-only; showPage refills it from the current choices each time Preview is shown.
    memoInfo = new QPlainTextEdit(p);
    memoInfo->setObjectName(QStringLiteral("memoInfo"));
    memoInfo->setReadOnly(true);
    l->addWidget(memoInfo, 1);
    btnPrev2 = button(p, "btnPrev2", "<< Back");
    btnFinish = button(p, "btnFinish", "&Finish");
    // The Preview row is built here rather than by `buttons`: it carries Back and Finish, which
    // accepts the dialog, and has no Cancel.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btnPrev2);
    row->addWidget(btnFinish);
    l->addLayout(row);

    auto* bottom = new QHBoxLayout;
    // Parented to the dialog, outside the stack, so Help shows below every page.
    btnHelp = button(this, "btnHelp", "&Help");
    // Help never takes Enter: Enter moves the wizard on (the page's forward button, see showPage).
    btnHelp->setAutoDefault(false);
    bottom->addWidget(btnHelp);
    bottom->addStretch();
    root->addLayout(bottom);

    // The four Next buttons share one handler and the four Back buttons share another. The
    // handlers work from Page(), not from which button was clicked.
    for (QPushButton* b : {btnNextDefault, btnNextChartOpt, btnNextRepOpt, btnOptionNext})
        connect(b, &QPushButton::clicked, this, guardedSlot(this, &TfrmDecompWiz::btnNextClick));
    for (QPushButton* b : {btnPrevChartOpt, btnPrevRepOpt, btnPrev4, btnPrev2})
        connect(b, &QPushButton::clicked, this, guardedSlot(this, &TfrmDecompWiz::btnBackClick));
    connect(btnFinish, &QPushButton::clicked, this, guardedSlot(this, &QDialog::accept));
    connect(btnHelp, &QPushButton::clicked, this, guardedSlot(this, &TfrmDecompWiz::btnHelpClick));
    for (QRadioButton* b : {rbtnChartAll, rbtnChartOne})
        connect(b, &QRadioButton::clicked, this, guardedSlot(this, &TfrmDecompWiz::rbtnChartAllClick));
    // Each change of variable removes that variable from the conditioning list.
    connect(cboxChartVar, &QComboBox::currentIndexChanged, this, guardedSlot(this, &TfrmDecompWiz::cboxChartVarChange));
    connect(btnSelConditional, &QPushButton::clicked, this, guardedSlot(this, &TfrmDecompWiz::btnSelConditionalClick));
}

// Calls the base first, then matches the panel to the radio buttons the caller may have set before
// showing. It always opens on Default, so a dialog shown again starts over.
void TfrmDecompWiz::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    pnlChartOpts->setVisible(rbtnChartOne->isChecked());
    showPage(TWizardPage::Default);
}

// The stack index read as a page; this holds only while pages are added in TWizardPage's order.
TWizardPage TfrmDecompWiz::Page() const { return static_cast<TWizardPage>(nbkWizard->currentIndex()); }

// The conditioning list's entries in list order, each converted with toCp1252.
TStringList TfrmDecompWiz::conditioning() const {
    TStringList names;
    for (int i = 0; i < lbChartCondVar->count(); ++i) names.push_back(toCp1252(lbChartCondVar->item(i)->text()));
    return names;
}

// Reads every control whatever the current page is, including those on the hidden panel.
TWizardChoices TfrmDecompWiz::Choices() const {
    TWizardChoices c;
    // Pareto is what is left: when neither of the first two buttons is checked, Output is Pareto.
    c.Output = rbtnChartAll->isChecked()   ? TWizardOutput::AllDecompositions
               : rbtnChartOne->isChecked() ? TWizardOutput::OneComponent
                                           : TWizardOutput::Pareto;
    c.Complete = rbtnComplete->isChecked();
    c.SignificantOnly = cboxSignificant->isChecked();
    c.Variable = toCp1252(cboxChartVar->currentText());
    c.Conditioning = conditioning();
    c.Unsquared = cboxUnsquared->isChecked();
    c.Chart = rbtnChart->isChecked();
    // Taken as raw text; it is not parsed here.
    c.AlphaText = toCp1252(edAlphaLevel->text());
    return c;
}

void TfrmDecompWiz::showPage(TWizardPage page) {
    nbkWizard->setCurrentIndex(static_cast<int>(page));
    // Enter presses the page's forward button; the focus starts on the page's first choice, never
    // on Back or Cancel, which would take Enter while they hold it.
    const int at = static_cast<int>(page);
    // Both arrays are indexed by the page's stack index, in page order, so each needs exactly five
    // entries.
    QPushButton* const forward[] = {btnNextDefault, btnNextChartOpt, btnNextRepOpt, btnOptionNext, btnFinish};
    // Focus goes to the checked choice on pages with radio buttons. On AllPoints it goes to the
    // variable combo when the panel shows, else to that page's Next. With Pareto checked on
    // Default, for example, focus starts on rbtnPareto.
    QWidget* const first[] = {rbtnChartAll->isChecked() ? rbtnChartAll : rbtnChartOne->isChecked() ? rbtnChartOne : rbtnPareto,
                              !pnlChartOpts->isHidden() ? static_cast<QWidget*>(cboxChartVar) : btnNextChartOpt,
                              rbtnComplete->isChecked() ? rbtnComplete : rbtnPartial, edAlphaLevel, btnFinish};
    // Qt allows one default button per dialog, so setting this one clears the default of the
    // previous page's button.
    forward[at]->setDefault(true);
    first[at]->setFocus();
    // The preview is rebuilt from Choices() on each arrival, so changes made after going Back show
    // up.
    if (page == TWizardPage::Preview) {
        QStringList lines;
        for (const std::string& line : WizardPreviewLines(Choices())) lines << fromCp1252(line);
        memoInfo->setPlainText(lines.join(QLatin1Char('\n')));
    }
}

// WizardNext judges the current page using the current choices and fs_. A refusal beeps and keeps
// the page. It moves focus to the named control when that is the variable combo or the alpha
// field; any other Focus value leaves focus where it is.
void TfrmDecompWiz::btnNextClick() {
    const TWizardMove move = WizardNext(Page(), Choices(), fs_);
    if (move.Refused) {
        prompter().beep();
        if (move.Focus == TWizardMove::ChartVar) cboxChartVar->setFocus();
        if (move.Focus == TWizardMove::AlphaLevel) edAlphaLevel->setFocus();
        return;
    }
    showPage(move.Page);
}

// The page to return to comes from WizardBack, given the current page and the choices, not from a
// history of visited pages.
void TfrmDecompWiz::btnBackClick() { showPage(WizardBack(Page(), Choices())); }

// Shows the options panel exactly while rbtnChartOne is checked.
void TfrmDecompWiz::rbtnChartAllClick() { pnlChartOpts->setVisible(rbtnChartOne->isChecked()); }

// A variable cannot be conditioned on itself, so choosing it in the combo deletes its entries from
// the conditioning list. With the list holding B and C, choosing B leaves C. Choosing C next
// empties the list and hides cboxUnsquared, whose checked state Choices still reads.
void TfrmDecompWiz::cboxChartVarChange() {
    const QString chosen = cboxChartVar->currentText();
    const QList<QListWidgetItem*> found = lbChartCondVar->findItems(chosen, Qt::MatchExactly);
    if (found.isEmpty()) return;
    // Deleting a QListWidgetItem removes it from its list.
    for (QListWidgetItem* item : found) delete item;
    if (lbChartCondVar->count() == 0) cboxUnsquared->setVisible(false);
}

// Offers every combo variable except the chosen one and those already listed. Example: with combo
// items A, B, C and D, B chosen and C listed, selected is C, unselected is A and D, and all is A
// to D.
void TfrmDecompWiz::btnSelConditionalClick() {
    const QString chosen = cboxChartVar->currentText();
    QStringList selected, unselected, all;
    for (int i = 0; i < lbChartCondVar->count(); ++i) selected << lbChartCondVar->item(i)->text();
    for (int i = 0; i < cboxChartVar->count(); ++i) {
        const QString name = cboxChartVar->itemText(i);
        all << name;
        if (name != chosen && !selected.contains(name)) unselected << name;
    }
    // On a false return the list stays as it was. Otherwise the list is replaced with `selected`
    // as it stands after the call, and cboxUnsquared shows only when that has entries.
    if (!RunDualList(this, QString(), QString(), QString(), unselected, selected, all,
                     owner_ ? owner_->Owner() : nullptr))
        return;
    lbChartCondVar->clear();
    lbChartCondVar->addItems(selected);
    cboxUnsquared->setVisible(!selected.isEmpty());
}

// Does nothing when the wizard has no owner or the owner's Owner() is null.
void TfrmDecompWiz::btnHelpClick() {
    if (owner_ && owner_->Owner()) owner_->Owner()->Frame().ShowHelpContext(kHelpContext);
}

}  // namespace korb
