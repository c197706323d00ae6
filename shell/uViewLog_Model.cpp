#include "shell/uViewLog_Model.h"

#include <span>
#include <string_view>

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
    // Written straight into one buffer sized beforehand: the pages can hold a lot of text.
    static constexpr std::string_view kHead = "<HTML><BODY>", kTail = "</BODY></HTML>";
    auto inner = [&pages](int p) -> std::span<const std::string> {
        if (p < 0 || size_t(p) >= pages.size() || pages[size_t(p)].HtmlLines.size() <= 2) return {};
        const auto& lines = pages[size_t(p)].HtmlLines;
        return {lines.data() + 1, lines.size() - 2};
    };
    size_t size = kHead.size() + kTail.size() + 4;
    for (int p : order)
        for (const std::string& line : inner(p)) size += line.size() + 2;
    std::vector<uint8_t> out;
    out.reserve(size);
    auto put = [&out](std::string_view line) {
        out.insert(out.end(), line.begin(), line.end());
        out.push_back('\r');
        out.push_back('\n');
    };
    put(kHead);
    for (int p : order)
        for (const std::string& line : inner(p)) put(line);
    put(kTail);
    return out;
}

}  // namespace korb
