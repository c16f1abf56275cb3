#pragma once
// The program's find: the options the find dialog edits, the position of the
// last hit, the matcher, and the search itself, run once per press on a
// thread the service owns.
//
// Searches are serialised: a second press waits until the first has finished
// scanning, but not until its message box is closed, so it continues from the
// hit the first one just reported. The options and the position are only
// touched under a lock, from the GUI thread and from searches alike.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "find/FindMatcher.h"
#include "find/FindSettings.h"
#include "find/SearchRows.h"
#include "find/SearchView.h"
#include "platform/MessageBoxes.h"
#include "platform/OwnedThreads.h"

namespace vornix {

inline constexpr const char* kEmptyKeywordText = "要查找的字符串不能为空！";
inline constexpr const char* kEmptyListText = "当前列表框中没有项目！";
inline constexpr const char* kNotFoundText = "找不到项目。继续或修改字符串将从头开始查找。";

// "查找关键字为：<keyword>  已经找到 ... 位于第 <row> 条：<first cell> ..."
std::string FoundText(const std::string& keyword, int rowNumber, const std::string& firstCell);

class FindService {
public:
    // Messages go to boxes, which must outlive the service.
    explicit FindService(MessageBoxes& boxes);
    // Waits for the searches still running (each until its box is answered).
    ~FindService();
    FindService(const FindService&) = delete;
    FindService& operator=(const FindService&) = delete;

    // The list to search from now on; a search already running keeps its own.
    void SetList(std::shared_ptr<const SearchRows> rows, std::shared_ptr<SearchView> view);
    // Lets go of the list and waits for a scan still running, after which no
    // search reads the rows or asks the view again.
    void DetachList();

    // Edits made by the dialog's controls (GUI thread).
    void SetEngine(int engine);
    void SetKeyword(const std::string& keyword);  // also restarts at the top
    void SetIgnoreCase(bool ignoreCase);
    void SetWholeWord(bool wholeWord);
    void SetColumn(int column);
    // Replaces the options and the position (read from the settings file at start).
    void SetSettings(const FindSettings& settings);
    // A consistent copy of the options and position.
    FindSettings Settings() const;

    // One press of the find button: finds the next matching row after the last
    // hit, reveals it and reports it, or reports why there is none. Blocks until
    // its message box is answered.
    void RunListSearch();
    // RunListSearch on a new thread; returns at once. No thread to be had:
    // this press finds nothing.
    void StartSearch();
    // Waits until every search started so far has ended.
    void JoinSearches();

private:
    FindSettings settings_;
    FindMatcher matcher_;
    MessageBoxes& boxes_;
    mutable std::mutex settingsMutex_;  // settings_, keywordEdits_, rows_, view_
    std::mutex searchMutex_;            // one scan at a time; guards matcher_ use
    std::uint64_t keywordEdits_ = 0;
    std::shared_ptr<const SearchRows> rows_;
    std::shared_ptr<SearchView> view_;
    OwnedThreads searches_;  // one per press
};

}  // namespace vornix
