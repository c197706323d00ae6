#include "shell/uCancel_Index.h"

#include "core/StatData.h"
#include "platform/rtl/Stop.h"
#include "shell/uCancel_Dialog.h"
#include "shell/uKorbFrm.h"

namespace korb {

bool RunIndexChange(QWidget* parent, TStatDataSet& dataSet,
                    const std::function<void(double)>& progress,
                    const std::function<void()>& change) {
    TStatDSData* store = dataSet.DataStore();
    if (!store) {
        change();
        return true;
    }
    TStatDataIndex& index = store->Index();
    TProcessingRun run(parent, progress);
    // The rebuild leaves through its progress call once Cancel was pressed.
    index.Progress = [&run](double done) { run.StepOrStop(done); };
    struct Detach {
        TStatDataIndex& index;
        ~Detach() { index.Progress = nullptr; }
    } detach{index};
    try {
        change();
    } catch (const WorkStopped&) {
        return false;
    }
    return true;
}

bool RunIndexChange(TfrmKorbForm& window, const std::function<void()>& change) {
    return RunIndexChange(
        &window, window.sdsMain(),
        [&window](double done) { window.SetProgressPercent(int(done * 100)); }, change);
}

}  // namespace korb
