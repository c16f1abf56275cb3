#pragma once
// Whether one text matches the find keyword in the chosen mode.
#include <string_view>

#include "find/RegexMatcher.h"

namespace vornix {

enum FindEngine : int { kFindPlain = 0, kFindWildcard = 1, kFindRegex = 2 };

// Plain search: keyword occurs in text starting at a character start; with
// ignoreCase only ASCII letters fold.
bool PlainContains(std::string_view text, std::string_view keyword, bool ignoreCase);
// Whole-cell plain match: equal bytes, after ASCII lower-casing with ignoreCase.
bool PlainEquals(std::string_view text, std::string_view keyword, bool ignoreCase);

// engine 1 or 2 uses matcher, recompiling it when keyword, engine or an option
// differs from its last compilation; any other engine is plain.
bool MatchText(RegexMatcher& matcher, std::string_view keyword, std::string_view text, int engine,
               bool ignoreCase, bool wholeWord, bool invert = false);

}  // namespace vornix
