// The keys of the import preview's grid (agrdImport): what the view does with each, in one table.
#pragma once

#include <span>

#include "platform/ui/GridKeys.h"

namespace korb {

std::span<const GridKey> ImportGridKeys();

}  // namespace korb
