#pragma once
// One regular-expression object and the matches of its last execution.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RegexEngine.h"

namespace vornix {

class RegExpObject {
public:
    // Replaces the object by one compiled from pattern. False when the pattern
    // does not compile; the object then matches nothing.
    bool CreateRegExp(std::string_view pattern, bool ignoreCase = true, bool multiline = true,
                      bool global = true, const RegexOptions& limits = RegexOptions());

    // Pattern of the object; empty when there is none.
    std::string GetPattern() const;

    // Runs the pattern over text and keeps the matches: the leftmost one only,
    // unless the object is global. Returns the match count (0 on any failure).
    int ExecuteMatches(std::string_view text);
    int MatchCount() const { return static_cast<int>(matches_.size()); }
    // Text of match i, counted from 1; empty when there is no such match.
    std::string MatchValue(int i) const;
    // How the last execution ended (a limit hit counts as no match).
    RegexStatus LastStatus() const { return lastStatus_; }

private:
    // Copies share the compiled pattern, which is immutable.
    std::shared_ptr<const RegexEngine> regexp_;
    bool global_ = false;
    std::vector<std::string> matches_;
    RegexStatus lastStatus_ = RegexStatus::NoMatch;
};

}  // namespace vornix
