/*
 * Checks MeasureTextHeight against a table of texts and wrap widths, and checks the text-file
 * helpers DecodeTextFile, AppendFileNames and ParseFileFilter. The height cases work out as 6
 * pixels per byte and 12 per line, with a CJK character taking two bytes. A line wraps only once
 * it is wider than the wrap width, and a wrap width of 0 never wraps.
 */
#include <gtest/gtest.h>

#include "editor/FilePicker.h"
#include "editor/TextMeasure.h"

namespace vornix {
namespace {

struct Measure {
    const char* name;
    std::string text;
    int wrap;
    int height;
};

void PrintTo(const Measure& c, std::ostream* os) { *os << c.name; }

class TextHeight : public ::testing::TestWithParam<Measure> {};

TEST_P(TextHeight, SixByTwelvePixelsPerByteAndLine)
{
    EXPECT_EQ(MeasureTextHeight(GetParam().text, GetParam().wrap), GetParam().height);
}

// OneByteOver: 11 × 6 = 66 > 60 starts a second line, so 24. ChineseWraps: 6 × 2 × 6 = 72 > 60,
// also 24. Empty text still counts one line, and a trailing break counts the empty line after it.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextHeight,
    ::testing::Values(Measure{"Empty", "", 466, 12},
                      Measure{"ThreeShortLines", "a\r\nb\r\nc", 466, 36},
                      Measure{"TrailingBreak", "abc\r\n", 466, 24},
                      Measure{"LoneLineFeed", "a\nb", 466, 24},
                      Measure{"ExactlyFull", std::string(10, 'x'), 60, 12},  // 60 is not > 60
                      Measure{"OneByteOver", std::string(11, 'x'), 60, 24},
                      Measure{"ChineseCountsTwoBytes", "请输入文本", 60, 12},
                      Measure{"ChineseWraps", "请输入文本请", 60, 24},
                      Measure{"DefaultPromptAtDesignWidth",
                              "请输入文本，或读入文本，编辑完毕后请按下 Ctrl + 回车键返回：", 466, 12},
                      Measure{"NoWrapWidth", std::string(500, 'x'), 0, 12}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextFiles, Utf8StaysAndGbkIsDecoded)
{
    EXPECT_EQ(DecodeTextFile("plain\r\n"), "plain\r\n");
    EXPECT_EQ(DecodeTextFile("\xEF\xBB\xBF中文"), "中文");
    EXPECT_EQ(DecodeTextFile("\xD6\xD0\xCE\xC4"), "中文");  // GBK bytes
    EXPECT_EQ(DecodeTextFile(""), "");
}

// Names are joined by CRLF, and a CRLF separates them from existing text only when that text is
// non-empty; no names leave the text as it is.
TEST(TextFiles, FileNamesGoOnNewLines)
{
    EXPECT_EQ(AppendFileNames("", {"/a", "/b", "/c"}), "/a\r\n/b\r\n/c");
    EXPECT_EQ(AppendFileNames("x", {"/a"}), "x\r\n/a");
    EXPECT_EQ(AppendFileNames("x", {}), "x");
}

// Entries alternate a name and a ';'-separated pattern list between '|' signs. A trailing '|', or
// a CRLF after one, adds no entry, and the last pair counts without a closing '|'.
TEST(FileFilters, WindowsStyleFilterTexts)
{
    EXPECT_EQ(ParseFileFilter("Wav音频|*.wav|支持格式|*.wav;*.mid;*.mp3|全部文件|*.*|"),
              (std::vector<FileFilter>{{"Wav音频", {"*.wav"}},
                                       {"支持格式", {"*.wav", "*.mid", "*.mp3"}},
                                       {"全部文件", {"*.*"}}}));
    EXPECT_EQ(ParseFileFilter("Win文本(*.txt)|*.txt|\r\n所有文档(*.*)|*.*|"),
              (std::vector<FileFilter>{{"Win文本(*.txt)", {"*.txt"}}, {"所有文档(*.*)", {"*.*"}}}));
    EXPECT_EQ(ParseFileFilter("Htm网页|*.htm|全部文件|*.*").size(), 2u);
}

}  // namespace
}  // namespace vornix
