/*
 * Runs one find press at a time over the current list and reports the outcome in a message box.
 * The settings, the list and the edit counter live under settingsMutex_. RunListSearch copies
 * them, scans under searchMutex_ with the single matcher, and writes the new position back only if
 * no keyword edit came in meanwhile. The box is asked after searchMutex_ is released, so the next
 * press can scan while this box is still open.
 */
#include "find/FindService.h"

#include <system_error>

namespace vornix {

// Builds the hit message from the keyword, the 1-based row number and that row's first cell, with
// CRLF line breaks.
std::string FoundText(const std::string& keyword, int rowNumber, const std::string& firstCell)
{
    return "查找关键字为：" + keyword + "  已经找到\r\n\r\n位于第 " + std::to_string(rowNumber) + " 条："
        + firstCell + "\r\n\r\n继续则查找下一条...";
}

FindService::FindService(MessageBoxes& boxes) : boxes_(boxes) {}

FindService::~FindService()
{
    // Each search captures this, so they are joined before the service goes away.
    JoinSearches();
}

void FindService::SetList(std::shared_ptr<const SearchRows> rows, std::shared_ptr<SearchView> view)
{
    std::lock_guard lock(settingsMutex_);
    rows_ = std::move(rows);
    view_ = std::move(view);
}

void FindService::DetachList()
{
    SetList(nullptr, nullptr);
    // Taking searchMutex_ and releasing it at once waits out a scan in progress; later scans copy
    // the null list and report an empty list.
    std::lock_guard wait(searchMutex_);
}

void FindService::SetEngine(int engine)
{
    std::lock_guard lock(settingsMutex_);
    settings_.engine = engine;
}

void FindService::SetKeyword(const std::string& keyword)
{
    std::lock_guard lock(settingsMutex_);
    settings_.keyword = keyword;
    settings_.position = 0;
    // The counter lets a running scan see that its position is stale.
    ++keywordEdits_;
}

void FindService::SetIgnoreCase(bool ignoreCase)
{
    std::lock_guard lock(settingsMutex_);
    settings_.ignoreCase = ignoreCase;
}

void FindService::SetWholeWord(bool wholeWord)
{
    std::lock_guard lock(settingsMutex_);
    settings_.wholeWord = wholeWord;
}

void FindService::SetColumn(int column)
{
    std::lock_guard lock(settingsMutex_);
    settings_.column = column;
}

void FindService::SetSettings(const FindSettings& settings)
{
    std::lock_guard lock(settingsMutex_);
    settings_ = settings;
    ++keywordEdits_;  // a scan running now must not move the position set here
}

FindSettings FindService::Settings() const
{
    std::lock_guard lock(settingsMutex_);
    return settings_;
}

void FindService::RunListSearch()
{
    BoxRequest box;
    box.icon = BoxIcon::Exclamation;
    {
        std::lock_guard search(searchMutex_);
        FindSettings options;
        std::uint64_t edits = 0;
        std::shared_ptr<const SearchRows> rows;
        std::shared_ptr<SearchView> view;
        int hitRow = -1;
        {
            std::lock_guard lock(settingsMutex_);
            options = settings_;
            edits = keywordEdits_;
            rows = rows_;
            view = view_;
        }
        const int count = rows ? rows->RowCount() : 0;
        if (options.keyword.empty()) {
            box.text = kEmptyKeywordText;
        } else if (count <= 0) {
            box.text = kEmptyListText;
        } else {
            int start = options.position;
            // The position counts hits from 1, so it is also the 0-based index of the next row:
            // after a hit on row 3 the scan starts at index 3, the fourth row. A value below 0 or
            // past the count restarts at the top.
            if (start > count || start < 0)
                start = 0;
            // Compiled once for the whole scan.
            const FindMatcher::RowTest matches =
                matcher_.PrepareRowTest(options.keyword, options.engine, options.ignoreCase, options.wholeWord);
            if (options.column == -1) {
                const int row = rows->FindRow(start, matches);
                if (row >= 0 && row < count)
                    hitRow = row + 1;
            } else {
                for (int i = start + 1; i <= count; ++i) {
                    if (matches(rows->CellText(i - 1, options.column))) {
                        hitRow = i;
                        break;
                    }
                }
            }
            if (hitRow > 0)
                box.text = FoundText(options.keyword, hitRow, rows->CellText(hitRow - 1, 0));
            // hitRow is either -1 or a row number from 1, so one of these two sets the text.
            if (hitRow < 0)
                box.text = kNotFoundText;
            // Storing 0 after a miss, including a scan that started at the last row, sends the
            // next press back to the top.
            std::lock_guard lock(settingsMutex_);
            // A keyword edited during the scan has already sent the search back to the top.
            if (keywordEdits_ == edits)
                settings_.position = hitRow > 0 ? hitRow : 0;
        }
        // Asked while still serialised, so the rows are revealed in the order found.
        if (hitRow > 0 && view)
            view->RevealRow(hitRow - 1);
    }
    boxes_.Ask(box);
}

void FindService::StartSearch()
{
    try {
        // The thread's stop flag is not checked; each search runs to its end.
        searches_.Start([this](const StopFlag&) { RunListSearch(); });
    } catch (const std::system_error&) {
        // No thread to be had: this press finds nothing.
    }
}

void FindService::JoinSearches()
{
    searches_.Join();
}

}  // namespace vornix
