// The worklog viewer's plain rules: what the page list hands back to its window when the viewer
// closes, and the bytes of "Save All".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/uWorklog.h"

namespace korb {

// One entry of the viewer's page list: the page it refers to (an index into the window's pages
// as they were when the viewer opened) and its caption, possibly edited.
struct TWorklogItem {
    int Page = -1;
    std::string Caption;
};

// Gives each page its item's caption, drops the pages that lost their item and puts the rest in
// the order of the items. Items naming no page (or a page twice) are ignored. True when anything
// changed, so the window can be marked modified.
bool ApplyWorklogEdits(std::vector<TWorklog>& pages, const std::vector<TWorklogItem>& items);

// "Save All" as file bytes: "<HTML><BODY>", then the lines of the pages in `order` but each
// page's first and last (pages of more than two lines only), then "</BODY></HTML>"; each line
// ended by CR LF, 8-bit as the pages hold them.
std::vector<uint8_t> WorklogSaveAllBytes(const std::vector<TWorklog>& pages,
                                         const std::vector<int>& order);

}  // namespace korb
