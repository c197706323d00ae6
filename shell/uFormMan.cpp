#include "shell/uFormMan.h"

#include "platform/rtl/RtlMath.h"
#include "platform/ui/QtText.h"
#include "shell/uKorbFrm.h"

namespace korb {

TScreenWorkGuard::~TScreenWorkGuard() {
    if (ds_) {
        try {
            if (mark_) ds_->GotoBookmark(mark_);
        } catch (const std::exception&) {
            // The record was hidden meanwhile: the cursor stays where the data set put it.
        }
        ds_->EnableControls();
    }
    try {
        screen_.SetProgress(0);
        if (TfrmKorbForm* owner = screen_.Owner()) owner->ScreenStateChanged(&screen_);
    } catch (const std::exception&) {
    }
}

TKorbinetChildForm::TKorbinetChildForm(TfrmKorbForm* owner)
    : QWidget(owner ? owner->ClientPanel() : nullptr), owner_(owner) {}

TKorbinetChildForm::~TKorbinetChildForm() = default;

void TKorbinetChildForm::DataChanged(bool structural) {
    if (!owner_) return;
    if (structural) owner_->RefreshAfterStructureChange();
    else owner_->DataModified();
}

void TKorbinetChildForm::ShowStatus(const QString& text) {
    if (owner_) owner_->SetStatusText(text);
}

void TKorbinetChildForm::ShowExtendedMessage(const QString& text) {
    if (owner_) owner_->SetExtendedMessage(text);
}

void TKorbinetChildForm::SetProgress(double fraction) {
    if (!owner_) return;
    // Fraction times 100, halves to even; a value no integer holds counts as unknown length.
    owner_->SetProgressPercent(roundToInt32(fraction * 100).value_or(101));
}

int32_t TKorbinetChildForm::RecordCount() const { return owner_ ? owner_->RecordCount() : 0; }

void TKorbinetChildForm::BuildDataMatrix(std::vector<std::string>& variables, TZelMatrix& data,
                                         TZelMatrix* recordNumbers, TFieldTypeSet fieldTypes,
                                         bool keepMissing, const std::stop_token& stop) {
    owner_->BuildDataMatrix(variables, data, recordNumbers, fieldTypes, keepMissing, stop);
}

void TKorbinetChildForm::BuildDataMatrixEx(std::vector<std::string>& variables, TZelMatrix& data,
                                           TZelMatrix* recordNumbers, TFieldTypeSet fieldTypes,
                                           const std::string& groupField,
                                           std::vector<std::string>* groupLabels,
                                           TZelMatrix* groupIndex, bool keepMissing,
                                           const std::stop_token& stop) {
    owner_->BuildDataMatrixEx(variables, data, recordNumbers, fieldTypes, groupField, groupLabels,
                              groupIndex, keepMissing, stop);
}

void TKorbinetChildForm::GetDistinctValues(const std::string& fieldName,
                                           std::vector<std::string>& values) {
    owner_->GetDistinctValues(fieldName, values);
}

void TKorbinetChildForm::AddWorklogEntry(const std::string& title,
                                         const std::vector<std::string>* htmlLines,
                                         const kchart::Chart* chart,
                                         const std::optional<std::vector<uint8_t>>& spinGraph) {
    owner_->AddWorklogEntry(title, htmlLines, chart, spinGraph);
}

void TKorbinetChildForm::HtmlLinkClick(const QString& link) {
    const THtmlLink parsed = ParseHtmlLink(toCp1252(link));
    if (parsed.Command != "BYOBS" || !owner_) return;
    owner_->opnlMenuItemSelect(scrGeneralGraphs);
    if (TKorbinetChildForm* graphs = owner_->Screens()[scrGeneralGraphs].Form)
        graphs->DrawByObservation(parsed.Names);
}

}  // namespace korb
