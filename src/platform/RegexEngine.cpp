#include "platform/RegexEngine.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

#include "platform/CHandle.h"

namespace vornix {

namespace {

// Only the whole match is read, so one pair is enough for every pattern; one
// block per thread keeps matching free of allocation and of sharing.
pcre2_match_data* ThreadMatchData()
{
    thread_local CHandle<pcre2_match_data, pcre2_match_data_free> data(
        pcre2_match_data_create(1, nullptr));
    return data.get();
}

constexpr std::uint32_t kCompileOptions =
    PCRE2_UTF | PCRE2_MATCH_INVALID_UTF   // rows may hold stray bytes; never reject the text
    | PCRE2_NEVER_BACKSLASH_C             // \C could split a character
    | PCRE2_ALT_BSUX                      // \uhhhh and \xhh as in JavaScript
    | PCRE2_ALLOW_EMPTY_CLASS             // [] never matches, [^] matches anything
    | PCRE2_MATCH_UNSET_BACKREF           // \1 before its group matches the empty string
    | PCRE2_DOLLAR_ENDONLY;               // $ is the end, not a final newline

}  // namespace

void RegexEngine::CodeDeleter::operator()(pcre2_real_code_8* code) const
{
    pcre2_code_free(code);
}

void RegexEngine::ContextDeleter::operator()(pcre2_real_match_context_8* context) const
{
    pcre2_match_context_free(context);
}

RegexEngine::RegexEngine(std::string_view pattern, const RegexOptions& options)
    : pattern_(pattern)
{
    std::uint32_t flags = kCompileOptions;
    if (options.ignoreCase)
        flags |= PCRE2_CASELESS;
    if (options.multiline)
        flags |= PCRE2_MULTILINE;

    int errorCode = 0;
    PCRE2_SIZE offset = 0;
    static const char kEmpty[] = "";
    const char* data = pattern.empty() ? kEmpty : pattern.data();
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(data), pattern.size(), flags,
                              &errorCode, &offset, nullptr));
    if (!code_) {
        PCRE2_UCHAR buffer[256];
        if (pcre2_get_error_message(errorCode, buffer, sizeof buffer) > 0)
            error_ = reinterpret_cast<const char*>(buffer);
        errorOffset_ = offset;
        return;
    }
    jit_ = pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE) == 0;

    matchContext_.reset(pcre2_match_context_create(nullptr));
    if (matchContext_) {
        pcre2_set_match_limit(matchContext_.get(), options.matchLimit);
        pcre2_set_depth_limit(matchContext_.get(), options.depthLimit);
        pcre2_set_heap_limit(matchContext_.get(), options.heapLimitKiB);
    } else {
        code_.reset();  // without limits we would rather not match at all
        error_ = "out of memory";
    }
}

RegexEngine::~RegexEngine() = default;

RegexStatus RegexEngine::Find(std::string_view text, std::size_t start, RegexSpan& match) const
{
    if (!code_)
        return RegexStatus::Failed;
    if (start > text.size())
        return RegexStatus::NoMatch;
    pcre2_match_data* data = ThreadMatchData();
    if (!data)
        return RegexStatus::Failed;

    static const char kEmpty[] = "";
    auto subject = reinterpret_cast<PCRE2_SPTR>(text.empty() ? kEmpty : text.data());
    int rc = pcre2_match(code_.get(), subject, text.size(), start, 0, data, matchContext_.get());
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT && jit_) {
        // The machine-stack JIT ran short; the interpreter keeps its frames on the heap.
        rc = pcre2_match(code_.get(), subject, text.size(), start, PCRE2_NO_JIT, data,
                         matchContext_.get());
    }
    if (rc >= 0) {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        match.begin = std::min<std::size_t>(ovector[0], ovector[1]);
        match.end = std::max<std::size_t>(ovector[0], ovector[1]);
        return RegexStatus::Match;
    }
    switch (rc) {
    case PCRE2_ERROR_NOMATCH:
        return RegexStatus::NoMatch;
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_JIT_STACKLIMIT:
        return RegexStatus::LimitHit;
    default:
        return RegexStatus::Failed;
    }
}

std::size_t RegexEngine::NextCharStart(std::string_view text, std::size_t pos)
{
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
        ++pos;
    return pos;
}

}  // namespace vornix
