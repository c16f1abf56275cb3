#pragma once
// The find dialog's search over a list: the options it edits, the position of
// the last hit, and the search itself, run once per press on a worker thread.
//
// Searches are serialised: a second press waits until the first has finished
// scanning, but not until its message box is closed, so it continues from the
// hit the first one just reported. The options and the position are only
// touched under a lock, from the GUI thread and from searches alike.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "find/FindSettings.h"
#include "find/RegexMatcher.h"
#include "find/SearchList.h"
#include "platform/MessageBoxes.h"

namespace vornix {

inline constexpr const char* kEmptyKeywordText = "要查找的字符串不能为空！";
inline constexpr const char* kEmptyListText = "当前列表框中没有项目！";
inline constexpr const char* kNotFoundText = "找不到项目。继续或修改字符串将从头开始查找。";

// "查找关键字为：<keyword>  已经找到 ... 位于第 <row> 条：<first cell> ..."
std::string FoundText(const std::string& keyword, int rowNumber, const std::string& firstCell);

class ListSearch {
public:
    ListSearch(FindSettings& settings, RegexMatcher& matcher, MessageBoxes& boxes);

    // The list to search from now on; a search already running keeps its own.
    void SetList(std::shared_ptr<const SearchRows> rows, std::shared_ptr<SearchView> view);
    // Where the messages go from the next search on.
    void SetMessageBoxes(MessageBoxes& boxes);
    // Lets go of the list and waits for a scan still running, after which no
    // search reads the rows or asks the view again.
    void DetachList();

    // Edits made by the dialog's controls (GUI thread).
    void SetEngine(int engine);
    void SetKeyword(const std::string& keyword);  // also restarts at the top
    void SetIgnoreCase(bool ignoreCase);
    void SetWholeWord(bool wholeWord);
    void SetColumn(int column);
    // A consistent copy of the options and position.
    FindSettings Settings() const;

    // One press of the find button: finds the next matching row after the last
    // hit, reveals it and reports it, or reports why there is none. Blocks until
    // its message box is answered.
    void RunListSearch();

private:
    FindSettings& settings_;
    RegexMatcher& matcher_;
    MessageBoxes* boxes_;
    mutable std::mutex settingsMutex_;  // settings_, keywordEdits_, boxes_, rows_, view_
    std::mutex searchMutex_;            // one scan at a time; guards matcher_ use
    std::uint64_t keywordEdits_ = 0;
    std::shared_ptr<const SearchRows> rows_;
    std::shared_ptr<SearchView> view_;
};

}  // namespace vornix
