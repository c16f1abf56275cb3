/*
 * Tests the texts and small helpers behind the update wizard and the quiet check: byte-size
 * wording, screenshot stepping, the closing message for each status, search links, where the
 * release page address comes from, which addresses count as placeholders, which public keys are
 * trusted, and when the quiet check asks the user. Settings come from WriteProfileString on
 * SettingsFilePath under TempHome. Network cases serve pages from LocalHttpServer, while
 * ScriptedMessageBoxes answers and records each box.
 */
#include <gtest/gtest.h>

#include "fakes/LocalHttpServer.h"
#include "fakes/LogCapture.h"
#include "fakes/ScriptedMessageBoxes.h"
#include "fakes/TempHome.h"
#include "platform/AppPaths.h"
#include "platform/Base64.h"
#include "platform/ProfileFile.h"
#include "platform/Version.h"
#include "update/SilentCheck.h"
#include "update/UpdateService.h"
#include "update/WizardTexts.h"

namespace vornix {
namespace {

struct SizeCase {
    std::int64_t n;
    const char* text;
};

class ByteSizes : public ::testing::TestWithParam<SizeCase> {};

// Units step by 1024 and the value keeps at most two decimals, with trailing zeros dropped. For
// example, 1500000 / 1048576 = 1.4305 gives 1.43 MB, and 2047 / 1024 = 1.999 rounds to 2 KB. TB is
// the largest unit, so 2048 TB stays in TB.
TEST_P(ByteSizes, PicksUnitAndRoundsToTwoDecimals)
{
    EXPECT_EQ(FormatByteSize(GetParam().n), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, ByteSizes, ::testing::Values(
    SizeCase{0, "0 B"},
    SizeCase{1023, "1023 B"},
    SizeCase{1024, "1 KB"},
    SizeCase{1536, "1.5 KB"},
    SizeCase{2047, "2 KB"},
    SizeCase{1500000, "1.43 MB"},
    SizeCase{1048576, "1 MB"},
    SizeCase{1073741824, "1GB"},
    SizeCase{1099511627776LL, "1 TB"},
    SizeCase{1099511627776LL * 2048, "2048 TB"}));

struct StepCase {
    int current, count, d, next;
};

class Steps : public ::testing::TestWithParam<StepCase> {};

// By this table the result is current minus d, wrapped into 1..count. So 3 with -1 goes to 1, and
// 1 with +1 goes to 3. A single screenshot stays at 1, and a count of 0 gives 0.
TEST_P(Steps, WrapAtBothEnds)
{
    const auto& c = GetParam();
    EXPECT_EQ(SteppedScreenshot(c.current, c.count, c.d), c.next);
}

INSTANTIATE_TEST_SUITE_P(Table, Steps, ::testing::Values(
    StepCase{3, 3, -1, 1}, StepCase{1, 3, +1, 3}, StepCase{1, 3, -1, 2},
    StepCase{2, 3, +1, 1}, StepCase{1, 1, -1, 1}, StepCase{0, 0, -1, 0}));

struct ClosingCase {
    UpdateStatus status;
    const char* text;
};

class Closing : public ::testing::TestWithParam<ClosingCase> {};

// The path argument appears only in the DownloadStarted text, as the save address.
TEST_P(Closing, NamesTheOutcome)
{
    UpdateContext ctx;
    ctx.productName = "Vornix时间";
    ctx.localVersion = "1.2.2.729";
    ctx.info.remoteVersion = "1.3";
    EXPECT_EQ(ClosingText(GetParam().status, ctx, "/opt/v/new.zip"), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, Closing, ::testing::Values(
    ClosingCase{UpdateStatus::NoPage,
                "检测 Vornix时间 在网络上的最新版时访问网络失败！请放行本升级程序的网络访问权限，或远程无数据！"
                "\r\n\r\n请点击“完成”按钮关闭升级程序，或点击“重试”按钮重新开始检测。"},
    ClosingCase{UpdateStatus::NoVersion,
                "检测 Vornix时间 在网络上的最新版时读取远程版本失败，可能远程正在修改版本中，请稍后重试，"
                "或远程网页已失效，请联系作者解决此问题！"
                "\r\n\r\n请点击“完成”按钮关闭升级程序，或点击“重试”按钮重新开始检测。"},
    ClosingCase{UpdateStatus::UpToDate,
                "本地 Vornix时间 v1.2.2.729 已是最新版。\r\n\r\n请点击“完成”按钮退出升级程序。"},
    ClosingCase{UpdateStatus::DownloadFailed,
                "下载 Vornix时间 新版失败，可能网络阻塞，或被防火墙阻止！\r\n\r\n"
                "请点击“重试”按钮重新选择另一条线路下载重试，或点击“完成”按钮退出升级程序。"},
    ClosingCase{UpdateStatus::DownloadBusy,
                "下载 Vornix时间 新版未开始：另一个下载仍在进行，同一时间只能进行一个下载。\r\n\r\n"
                "请等它结束后点击“重试”按钮，或点击“完成”按钮退出升级程序。"},
    ClosingCase{UpdateStatus::NoReleasePage,
                "没有配置发布页，无法检测 Vornix时间 的最新版：发布页地址只是占位地址，要由发布者换成真实地址。"
                "\r\n\r\n也可以在设置文件的 [更新] 节用“地址=”指定发布页。"
                "\r\n\r\n请点击“完成”按钮退出升级程序。"},
    ClosingCase{UpdateStatus::DownloadStarted,
                "Vornix时间 已从 1.2.2.729 升级至 1.3\r\n\r\n保存地址：/opt/v/new.zip"
                "\r\n\r\n请点击“完成”按钮退出升级程序。"}));

// Each UTF-8 byte of a non-ASCII character becomes its own %XX escape. Space, &, = and # are
// escaped too, so they cannot split the query.
TEST(SearchLinks, WordsArePercentEncodedIntoTheQuery)
{
    EXPECT_EQ(SearchAddress("Vornix时间 v1.2"),
              "https://duckduckgo.com/?q=Vornix%E6%97%B6%E9%97%B4%20v1.2");
    EXPECT_EQ(SearchAddress("a&b=c#"), "https://duckduckgo.com/?q=a%26b%3Dc%23");
}

// The lookup order shown by these steps: the settings file's [更新] 地址 key wins over the
// VORNIX_RELEASE_PAGE environment variable, which in turn wins over kBuiltInReleasePage. The first
// expectation reads the variable as set on entry, since unsetting it falls back to the built-in
// page.
TEST(ReleaseAddress, SettingsFileOverridesTheBuiltInPage)
{
    test::TempHome home;
    EXPECT_EQ(ReleasePageAddress(), "http://127.0.0.1:9/release.html");
    ::unsetenv("VORNIX_RELEASE_PAGE");
    EXPECT_EQ(ReleasePageAddress(), kBuiltInReleasePage);
    ::setenv("VORNIX_RELEASE_PAGE", "http://127.0.0.1:9/other", 1);
    ASSERT_TRUE(WriteProfileString(SettingsFilePath(), "更新", "地址", "http://127.0.0.1:9/r"));
    EXPECT_EQ(ReleasePageAddress(), "http://127.0.0.1:9/r");
    // ResetContext takes the settings address too, and starts with one mirror and the wizard's
    // page tags.
    UpdateService update;
    update.ResetContext();
    EXPECT_EQ(update.Context().pageAddress, "http://127.0.0.1:9/r");
    EXPECT_EQ(update.Context().info.mirrors.size(), 1u);
    EXPECT_EQ(update.Context().tags.addressesStart, "[地址]");
}

struct PlaceholderCase {
    const char* address;
    bool placeholder;
};

class Placeholder : public ::testing::TestWithParam<PlaceholderCase> {};

// Placeholder hosts are example.com, example.org and example.net with their subdomains, plus
// anything under the .example or .invalid top-level names. Matching ignores case, port and a
// trailing dot. A host that only contains such a name elsewhere does not count.
TEST_P(Placeholder, OnlyHostsKeptForExamples)
{
    EXPECT_EQ(IsPlaceholderAddress(GetParam().address), GetParam().placeholder) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(Table, Placeholder, ::testing::Values(
    PlaceholderCase{kBuiltInReleasePage, true},
    PlaceholderCase{"https://example.com/latest.html", true},
    PlaceholderCase{"HTTP://Release.Example.ORG:8080/x", true},
    PlaceholderCase{"https://a.b.example.net./r", true},
    PlaceholderCase{"https://release.example/r", true},
    PlaceholderCase{"https://vornix.invalid/r", true},
    PlaceholderCase{"http://127.0.0.1:9/release.html", false},
    PlaceholderCase{"https://example.com.vornix.org/r", false},
    PlaceholderCase{"https://notexample.com/r", false},
    PlaceholderCase{"https://vornix.example.de/r", false},
    PlaceholderCase{"https://example.com@vornix.org/r", false},
    PlaceholderCase{"https://vornix.org/example.com", false}));

class PlaceholderCheck : public ::testing::TestWithParam<const char*> {};

TEST_P(PlaceholderCheck, AsksNothingAndLogsNothing)
{
    test::LogCapture logged;
    ReleaseInfo info;
    ReleasePageTags tags = ReleasePageTags::ForWizard();
    // A placeholder is turned away before any request is made. The check ends with NoReleasePage,
    // the quiet check returns false without a box, and nothing is logged.
    EXPECT_EQ(CheckRelease(kLocalVersion, GetParam(), info, tags), UpdateStatus::NoReleasePage);
    test::ScriptedMessageBoxes boxes;
    EXPECT_FALSE(SilentUpdateCheck(boxes, GetParam()));
    EXPECT_TRUE(boxes.Asked().empty());
    // The streamed message is evaluated only when the expectation fails, so front() is reached
    // only when there is an entry.
    EXPECT_TRUE(logged.Entries().empty()) << logged.Entries().front().message;
}

INSTANTIATE_TEST_SUITE_P(Table, PlaceholderCheck, ::testing::Values(
    kBuiltInReleasePage, "https://example.com/latest.html", "http://vornix.invalid/r"));

struct KeyCase {
    const char* name;
    const char* setting;   // nullptr: no such key
    std::size_t keys;
};

class TrustedKeys : public ::testing::TestWithParam<KeyCase> {};

// The built-in key always comes first. A settings key is added only when it decodes from Base64 to
// exactly 32 bytes.
TEST_P(TrustedKeys, BuiltInKeyAndAValidSettingsKey)
{
    test::TempHome home;
    if (GetParam().setting) {
        ASSERT_TRUE(WriteProfileString(SettingsFilePath(), "更新", "公钥", GetParam().setting));
    }
    auto keys = TrustedPublicKeys();
    ASSERT_EQ(keys.size(), GetParam().keys);
    EXPECT_EQ(keys[0], *Base64Decode(kBuiltInPublicKey));
    for (const auto& k : keys)
        EXPECT_EQ(k.size(), 32u);
}

// TooShort ends in two pad characters, so it decodes to 31 bytes and is dropped, just like text
// that is not Base64.
INSTANTIATE_TEST_SUITE_P(Table, TrustedKeys, ::testing::Values(
    KeyCase{"None", nullptr, 1},
    KeyCase{"Valid", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=", 2},
    KeyCase{"TooShort", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==", 1},
    KeyCase{"NotBase64", "not a key", 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct SilentCase {
    const char* name;
    const char* page;
    std::vector<BoxAnswer> answers;
    bool asked;
    bool wanted;
};

class Silent : public ::testing::TestWithParam<SilentCase> {};

// A box appears only when the page's version is newer, and the result is true only on a Yes. A
// version tag that is never closed, or an empty page, reads as no version and asks nothing.
TEST_P(Silent, AsksOnlyForANewerVersion)
{
    const auto& c = GetParam();
    test::LocalHttpServer server;
    server.Server().Get("/r", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(c.page, "text/html; charset=utf-8");
    });
    test::ScriptedMessageBoxes boxes;
    for (auto a : c.answers)
        boxes.Queue(a);
    EXPECT_EQ(SilentUpdateCheck(boxes, server.Url("/r")), c.wanted);
    auto asked = boxes.Asked();
    ASSERT_EQ(asked.size(), c.asked ? 1u : 0u);
    if (c.asked) {
        EXPECT_EQ(asked[0].text, std::string("已发现有新版本！\r\n\r\n本地版本号：") + kProductVersion +
                                     "\r\n远端版本号：1.3\r\n\r\n请问是否下载更新？");
        EXPECT_EQ(asked[0].caption, "信息：");
        EXPECT_EQ(asked[0].buttons, BoxButtons::YesNo);
        EXPECT_EQ(asked[0].icon, BoxIcon::Exclamation);
    }
}

struct QuietSwitchCase {
    const char* value;   // nullptr: no such key
    bool checks;
};

class QuietSwitch : public ::testing::TestWithParam<QuietSwitchCase> {};

// Only the value 假 turns the quiet check off, and then no request reaches the server and no box is
// shown. A missing key, 真 or an empty value all leave the check on.
TEST_P(QuietSwitch, SettingsFileCanTurnTheQuietCheckOff)
{
    test::TempHome home;
    test::LocalHttpServer server;
    server.Server().Get("/r", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("[版本]1.3[版本]", "text/html; charset=utf-8");
    });
    if (GetParam().value) {
        ASSERT_TRUE(WriteProfileString(SettingsFilePath(), "更新", "自动检查", GetParam().value));
    }
    test::ScriptedMessageBoxes boxes;
    boxes.Queue(BoxAnswer::Yes);
    EXPECT_EQ(SilentUpdateCheck(boxes, server.Url("/r")), GetParam().checks);
    EXPECT_EQ(server.CountFor("/r"), GetParam().checks ? 1u : 0u);
    EXPECT_EQ(boxes.Asked().size(), GetParam().checks ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, QuietSwitch, ::testing::Values(
    QuietSwitchCase{nullptr, true}, QuietSwitchCase{"真", true}, QuietSwitchCase{"", true},
    QuietSwitchCase{"假", false}));

INSTANTIATE_TEST_SUITE_P(Table, Silent, ::testing::Values(
    SilentCase{"NewerYes", "[版本]1.3[版本]", {BoxAnswer::Yes}, true, true},
    SilentCase{"NewerNo", "[版本]1.3[版本]", {BoxAnswer::No}, true, false},
    SilentCase{"Same", "[版本]1.2.2.729[版本]", {}, false, false},
    SilentCase{"NoVersion", "[版本]1.3", {}, false, false},
    SilentCase{"EmptyPage", "", {}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
