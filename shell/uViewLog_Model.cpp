#include "shell/uViewLog_Model.h"

namespace korb {

bool ApplyWorklogEdits(std::vector<TWorklog>& pages, const std::vector<TWorklogItem>& items) {
    std::vector<bool> taken(pages.size(), false);
    std::vector<TWorklog> kept;
    kept.reserve(items.size());
    bool changed = false;
    for (size_t k = 0; k < items.size(); ++k) {
        const int p = items[k].Page;
        if (p < 0 || size_t(p) >= pages.size() || taken[size_t(p)]) continue;
        taken[size_t(p)] = true;
        TWorklog& page = pages[size_t(p)];
        if (page.Title != items[k].Caption) {
            page.Title = items[k].Caption;
            changed = true;
        }
        if (size_t(p) != kept.size()) changed = true;  // moved
        kept.push_back(std::move(page));
    }
    if (kept.size() != pages.size()) changed = true;  // deleted
    pages = std::move(kept);
    return changed;
}

std::vector<uint8_t> WorklogSaveAllBytes(const std::vector<TWorklog>& pages,
                                         const std::vector<int>& order) {
    std::vector<TWorklog> reports;  // titles and lines only: the streams are not written
    reports.reserve(order.size());
    for (int p : order)
        if (p >= 0 && size_t(p) < pages.size()) reports.emplace_back("", pages[size_t(p)].HtmlLines);
    std::vector<uint8_t> out;
    for (const std::string& line : JoinWorklogPages(reports)) {
        out.insert(out.end(), line.begin(), line.end());
        out.push_back('\r');
        out.push_back('\n');
    }
    return out;
}

}  // namespace korb
