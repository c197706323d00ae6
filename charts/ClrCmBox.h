// TColorComboBox: a drop-down list of named colours with swatches, the 16 basic colours, optionally
// the 25 system colours (kept as their system-colour codes and resolved from the palette when
// drawn), and a last "Custom" entry that opens the colour dialog.
#pragma once

#include <QComboBox>
#include <QStringList>

#include <vector>

#include "platform/ui/Colors.h"

class QPainter;

namespace korb {

class TColorComboBox : public QComboBox {
    Q_OBJECT
public:
    // Built as a form loads it: 17 entries and the selection for DefaultColor (black).
    explicit TColorComboBox(QWidget* parent = nullptr);

    TColor DefaultColor() const { return defaultColor_; }
    // Selects the first entry of that colour, else "Custom" showing it.
    void setDefaultColor(TColor value);
    // DefaultColor with nothing selected, the custom colour on "Custom", else the entry's colour.
    TColor SelectedColor() const;
    bool IncludeSysColors() const { return includeSysColors_; }
    // Rebuilds the entries (17 or 42) and selects DefaultColor again.
    void setIncludeSysColors(bool on);
    TColor customColor() const { return customColor_; }

    int entryCount() const { return int(colors_.size()); }
    // The table colour of entry i ("Custom" keeps black there) and its name.
    TColor entryColor(int i) const { return colors_[size_t(i)]; }
    // What entry i shows: its table colour, the custom colour for "Custom".
    TColor shownColor(int i) const;

    // Draws entry i into r (the list's item painter and the closed box share it).
    void drawEntry(QPainter& p, const QRect& r, int i, bool selected) const;
    int entryHeight() const;

signals:
    // The user picked an entry (OnChange); programmatic changes stay silent.
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void picked(int index);

    std::vector<TColor> colors_;
    TColor defaultColor_ = clBlack;
    TColor customColor_ = clBlack;
    bool includeSysColors_ = false;
};

}  // namespace korb
