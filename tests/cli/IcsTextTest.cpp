/*
 * Checks the two iCalendar text helpers: IcsEscapeText, which escapes a value for a content line,
 * and IcsContentLine, which ends a line in CRLF and folds it. The fold test unfolds the result to
 * get the line back, and checks that no physical line runs over 75 octets or is cut inside a UTF-8
 * character.
 */
#include <gtest/gtest.h>

#include "cli/IcsText.h"
#include "platform/TextCodec.h"

namespace vornix {
namespace {

struct Escape {
    const char* text;
    const char* escaped;
};

class IcsEscape : public ::testing::TestWithParam<Escape> {};

TEST_P(IcsEscape, EscapesTextValues)
{
    EXPECT_EQ(IcsEscapeText(GetParam().text), GetParam().escaped);
}

// Backslash, comma and semicolon gain a backslash. LF, CRLF and a lone CR each become backslash-n.
// A tab stays and BEL becomes a space. Byte 0xFF becomes the UTF-8 replacement character. A
// literal backslash-n is escaped as text.
INSTANTIATE_TEST_SUITE_P(
    Texts, IcsEscape,
    ::testing::Values(Escape{"开会", "开会"}, Escape{"a,b;c\\d", "a\\,b\\;c\\\\d"},
                      Escape{"第一行\n第二行", "第一行\\n第二行"}, Escape{"a\r\nb\rc", "a\\nb\\nc"},
                      Escape{"tab\there", "tab\there"}, Escape{"bell\x07", "bell "},
                      Escape{"bad\xff", "bad\xef\xbf\xbd"}, Escape{"\\n", "\\\\n"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Unfolding (CRLF + one blank removed) gives the line back.
std::string Unfold(const std::string& folded)
{
    std::string out;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        // A fold is CRLF plus one blank: i += 2 and the loop's ++i skip all three.
        if (folded.compare(i, 3, "\r\n ") == 0) {
            i += 2;
            continue;
        }
        out += folded[i];
    }
    return out;
}

class IcsFold : public ::testing::TestWithParam<std::string> {};

TEST_P(IcsFold, KeepsEveryPhysicalLineWithin75OctetsAndWholeCharacters)
{
    const std::string line = GetParam();
    const std::string folded = IcsContentLine(line);
    ASSERT_TRUE(folded.ends_with("\r\n"));
    EXPECT_EQ(Unfold(folded), line + "\r\n");
    std::size_t start = 0;
    while (start < folded.size()) {
        const std::size_t end = folded.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        const std::string physical = folded.substr(start, end - start);
        EXPECT_LE(physical.size(), 75u) << physical;
        EXPECT_TRUE(IsValidUtf8(physical)) << "cut inside a character: " << physical;
        start = end + 2;
    }
    // A bare LF or CR never appears on its own.
    for (std::size_t i = 0; i < folded.size(); ++i) {
        // Every LF must come right after a CR.
        if (folded[i] == '\n') {
            EXPECT_TRUE(i > 0 && folded[i - 1] == '\r');
        }
    }
}

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// "SUMMARY:" is 8 bytes, so 67 letters make exactly 75 octets and 68 make 76, which must fold. The
// one- and two-letter prefixes shift three-byte Chinese and four-byte emoji characters across the
// 75-octet boundary.
INSTANTIATE_TEST_SUITE_P(
    Lines, IcsFold,
    ::testing::Values(std::string("SUMMARY:short"), "SUMMARY:" + Repeat("a", 67),
                      "SUMMARY:" + Repeat("a", 68), "SUMMARY:" + Repeat("提醒", 60),
                      "SUMMARY:x" + Repeat("提醒", 60), "SUMMARY:xx" + Repeat("😀", 40),
                      "DESCRIPTION:" + Repeat("abc,", 200)),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace vornix
