/*
 * Wraps one compiled regular expression and the texts its last run matched. CreateRegExp comes
 * first: it drops the old pattern, matches and status and builds a new engine. ExecuteMatches then
 * walks the text with the engine's Find, keeping the leftmost match or, when global, every match
 * in turn. MatchValue reads the matches back by a 1-based index. The engine is held through a
 * shared pointer to const, so copies share it while each keeps its own matches.
 */
#include "find/RegExpObject.h"

namespace vornix {

bool RegExpObject::CreateRegExp(std::string_view pattern, bool ignoreCase, bool multiline,
                                bool global, const RegexOptions& limits)
{
    regexp_.reset();
    matches_.clear();
    lastStatus_ = RegexStatus::NoMatch;
    RegexOptions options = limits;
    options.ignoreCase = ignoreCase;
    options.multiline = multiline;
    // The engine is stored whether or not it compiled; only the return value tells the caller
    // which.
    auto engine = std::make_shared<const RegexEngine>(pattern, options);
    global_ = global;
    const bool ok = engine->IsValid();
    regexp_ = std::move(engine);
    return ok;
}

std::string RegExpObject::GetPattern() const
{
    return regexp_ ? regexp_->Pattern() : std::string();
}

int RegExpObject::ExecuteMatches(std::string_view text)
{
    matches_.clear();
    if (!regexp_) {
        lastStatus_ = RegexStatus::Failed;
        return 0;
    }
    std::size_t start = 0;
    RegexSpan span;
    for (;;) {
        lastStatus_ = regexp_->Find(text, start, span);
        if (lastStatus_ != RegexStatus::Match)
            break;
        matches_.emplace_back(text.substr(span.begin, span.end - span.begin));
        if (!global_)
            break;
        // An empty match must not be found again at the same place.
        start = span.end > span.begin ? span.end : RegexEngine::NextCharStart(text, span.end);
        // Once an empty match sits at the end of the text, stepping past it leaves start beyond
        // the text, and the loop stops instead of asking Find to start there.
        if (start > text.size())
            break;
    }
    // A global run ends on NoMatch after its last hit; a run with hits still counts as a match
    // overall.
    if (lastStatus_ == RegexStatus::NoMatch && !matches_.empty())
        lastStatus_ = RegexStatus::Match;
    if (lastStatus_ == RegexStatus::LimitHit || lastStatus_ == RegexStatus::Failed)
        matches_.clear();  // a search that gave up found nothing
    return MatchCount();
}

std::string RegExpObject::MatchValue(int i) const
{
    // Index 0 and any index past the count give an empty string, and so does any index after a run
    // that gave up, since its matches were cleared.
    if (i < 1 || i > MatchCount())
        return {};
    return matches_[static_cast<std::size_t>(i - 1)];
}

}  // namespace vornix
