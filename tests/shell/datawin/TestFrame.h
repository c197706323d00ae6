// A stand-in for the main window in data-window tests: a bare QMdiArea and a record of what the
// data window asked of its frame.
#pragma once

#include <QMdiArea>
#include <QMap>
#include <QStringList>

#include <stdexcept>
#include <vector>

#include "shell/uKorbFrame.h"

namespace korb {

class TestFrame : public IKorbFrame {
public:
    std::vector<double> progress;
    bool failProgress = false;  // SetProgress raises for anything but 0
    QString status = "untouched";
    QMap<TfrmKorbForm*, QString> windows;
    int counter = 1;
    QStringList recent;
    bool preview = false;
    std::vector<int> helpContexts;
    // Last, so it goes first: the data windows it holds report to the members above as they go.
    QMdiArea area;

    TestFrame() { area.resize(900, 700); }

    QMdiArea* MdiArea() override { return &area; }
    void SetProgress(double fraction) override {
        progress.push_back(fraction);
        if (failProgress && fraction != 0) throw std::runtime_error("progress bar");
    }
    void SetStatusText(const QString& text) override { status = text; }
    void AddWindowListEntry(TfrmKorbForm* w, const QString& caption) override { windows[w] = caption; }
    void RenameWindowListEntry(TfrmKorbForm* w, const QString& caption) override {
        if (windows.contains(w)) windows[w] = caption;
    }
    void RemoveWindowListEntry(TfrmKorbForm* w) override { windows.remove(w); }
    int NewWindowCount() const override { return counter; }
    void AddRecentFile(const QString& path) override {
        recent.removeAll(path);
        recent.prepend(path);
    }
    QColor CaptionColor() const override { return QColor(0x20, 0x40, 0x80); }
    QColor CaptionTextColor() const override { return Qt::white; }
    bool DataPreview() const override { return preview; }
    void ShowHelpContext(int context) override { helpContexts.push_back(context); }
};

}  // namespace korb
