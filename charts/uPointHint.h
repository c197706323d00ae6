// The point-information window: a small tooltip-coloured panel that shows the HTML text of a
// chart point next to it and reports clicked links. It is a frameless child of the chart's
// top-level window raised above its siblings, rather than a window of its own, because Wayland
// lets no program place its own windows.
#pragma once

#include <QFrame>
#include <QString>

#include <functional>

class QLabel;

namespace korb {

class TfrmPointHint : public QFrame {
    Q_OBJECT
public:
    explicit TfrmPointHint(QWidget* parent = nullptr);
    ~TfrmPointHint() override;

    // The caption the window would carry: "Point Information".
    static QString caption();

    // Shows `html` (sized to it in both directions).
    void setHtml(const QString& html);
    QString html() const;
    QLabel* label() const { return lblHintText_; }

    // Called with the target of a link the user clicks.
    std::function<void(const QString& anchor)> onAnchorClicked;

private:
    QLabel* lblHintText_;
};

// Hides every point-information window of the application.
void HidePointHintForms();

}  // namespace korb
