#include "io/uImport_Keys.h"

#include <array>

namespace korb {

namespace {

// Besides the keys every grid shares (platform/ui/GridKeys.h): F2 edits the current cell in
// place, Ctrl+A selects every cell, and the popup menu's Cut, Copy, Paste and Clear keep their
// keys. Letters typed on the grid do nothing (Edit Cell(s) and F2 edit; no search by typing).
constexpr std::array<GridKey, 6> kImportKeys{{
    {Qt::Key_F2, Qt::NoModifier, GridKeyUse::Edit},
    {Qt::Key_A, Qt::ControlModifier, GridKeyUse::Cell},
    {Qt::Key_X, Qt::ControlModifier, GridKeyUse::Command},
    {Qt::Key_C, Qt::ControlModifier, GridKeyUse::Command},
    {Qt::Key_V, Qt::ControlModifier, GridKeyUse::Command},
    {Qt::Key_Delete, Qt::NoModifier, GridKeyUse::Command},
}};

}  // namespace

std::span<const GridKey> ImportGridKeys() { return kImportKeys; }

}  // namespace korb
