#pragma once
// One compiled regular expression over PCRE2, speaking the JavaScript flavour
// of the scripting engines (\uhhhh, [] and [^], unset back-references match
// the empty string, $ only at the very end). UTF-8 in, byte offsets out.
//
// A compiled pattern is immutable: any number of threads may match with it at
// once, each call using match data of its own thread. Every match runs under a
// match and depth limit, so a catastrophic pattern gives up instead of hanging.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct pcre2_real_code_8;
struct pcre2_real_match_context_8;

namespace vornix {

struct RegexOptions {
    bool ignoreCase = false;
    bool multiline = false;  // ^ and $ also at line breaks
    // Limits of one match attempt; the defaults are far above what a list row needs.
    std::uint32_t matchLimit = 1'000'000;
    std::uint32_t depthLimit = 10'000;
    // KiB of backtracking memory; a pattern with many groups has large frames.
    std::uint32_t heapLimitKiB = 32 * 1024;
};

enum class RegexStatus {
    Match,
    NoMatch,
    LimitHit,  // gave up: match, depth or heap limit
    Failed,    // no compiled pattern, or an error while matching
};

struct RegexSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

class RegexEngine {
public:
    RegexEngine(std::string_view pattern, const RegexOptions& options);
    ~RegexEngine();
    RegexEngine(const RegexEngine&) = delete;
    RegexEngine& operator=(const RegexEngine&) = delete;

    // False when the pattern did not compile; Find then always fails.
    bool IsValid() const { return code_ != nullptr; }
    const std::string& Pattern() const { return pattern_; }
    // PCRE2's message and offset for a pattern that did not compile.
    const std::string& Error() const { return error_; }
    std::size_t ErrorOffset() const { return errorOffset_; }

    // Leftmost match at or after byte offset start.
    RegexStatus Find(std::string_view text, std::size_t start, RegexSpan& match) const;

    // Byte offset where a search continues after an empty match at pos: the next
    // character start (or pos + 1 at the end).
    static std::size_t NextCharStart(std::string_view text, std::size_t pos);

private:
    struct CodeDeleter {
        void operator()(pcre2_real_code_8* code) const;
    };
    struct ContextDeleter {
        void operator()(pcre2_real_match_context_8* context) const;
    };

    std::string pattern_;
    std::string error_;
    std::size_t errorOffset_ = 0;
    std::unique_ptr<pcre2_real_code_8, CodeDeleter> code_;
    std::unique_ptr<pcre2_real_match_context_8, ContextDeleter> matchContext_;
    bool jit_ = false;
};

}  // namespace vornix
