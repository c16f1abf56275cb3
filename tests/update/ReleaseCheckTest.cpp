#include <gtest/gtest.h>

#include <fstream>

#include "fakes/LocalHttpServer.h"
#include "fakes/TempHome.h"
#include "platform/TextCodec.h"
#include "update/ReleaseCheck.h"

namespace vornix {

void PrintTo(const DownloadMirror& m, std::ostream* os)
{
    *os << "{" << m.name << "|" << m.address << "|" << m.fileName << "|" << m.sha256 << "}";
}

namespace {

// ---- version comparison ----

struct VersionCase {
    const char* local;
    const char* remote;
    UpdateStatus expected;
};

class Versions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(Versions, ComparePartByPartAsNumbers)
{
    const auto& c = GetParam();
    EXPECT_EQ(CompareVersions(c.local, c.remote), c.expected) << c.local << " vs " << c.remote;
}

constexpr auto kNewer = UpdateStatus::NewerFound;
constexpr auto kSame = UpdateStatus::UpToDate;

INSTANTIATE_TEST_SUITE_P(Table, Versions, ::testing::Values(
    VersionCase{"1.2.2.729", "1.2.3.0", kNewer},
    VersionCase{"1.2.2.729", "1.2.2.729", kSame},
    VersionCase{"1.2.2.729", "1.2.2.728", kSame},
    VersionCase{"1.2.2.729", "1.2.2.729.1", kNewer},
    VersionCase{"1.2.2.729", "1.2.2.729.0", kSame},
    VersionCase{"1.2.2.729", "1.2.2.7290", kNewer},
    VersionCase{"1.2.9.5", "1.2.10", kNewer},
    VersionCase{"1.2.2.729", "1.3", kNewer},
    VersionCase{"1.2.2.729", "1.1.9.999", kSame},
    VersionCase{"1.2.2.729", "v1.3.0.0", kSame},
    VersionCase{"1.2.2.729", "2", kNewer},
    VersionCase{"1.2.2.729", "1", kSame},
    VersionCase{"1.2.2.729", "1.2.2.729.", kSame},
    VersionCase{"1.2.2.729", "１．２．３．０", kNewer},
    VersionCase{"1.2.2.729", "１．２．２．７２９", kSame},
    VersionCase{"1.2.2.729", "1.2.2.729.5e-8", kSame},
    VersionCase{"1.2.2.729", "1.2.2.729.2e-7", kNewer},
    VersionCase{"1.2.2.729", "1.2.2.730beta", kNewer},
    VersionCase{"1.2.2.729", "1.2.2.-1", kSame}));

// ---- tags and splitting ----

struct TagCase {
    const char* page;
    const char* start;
    const char* end;
    const char* value;
    const char* startAfter;
    const char* endAfter;
};

class Tags : public ::testing::TestWithParam<TagCase> {};

TEST_P(Tags, CutsBetweenStartAndNextEndTag)
{
    const auto& c = GetParam();
    std::string start = c.start, end = c.end;
    EXPECT_EQ(ExtractTagged(c.page, start, end), c.value);
    EXPECT_EQ(start, c.startAfter);
    EXPECT_EQ(end, c.endAfter);
}

INSTANTIATE_TEST_SUITE_P(Table, Tags, ::testing::Values(
    TagCase{"x[版本]1.2[版本]y", "[版本]", "", "1.2", "[版本]", "[版本]"},
    TagCase{"#7#", "", "#", "7", "#", "#"},
    TagCase{"<P><A>v</a></p>", "<a>", "</A>", "v", "<a>", "</A>"},
    TagCase{"[Ver]2[VER]", "[ver]", "", "2", "[ver]", "[ver]"},
    TagCase{"[版本][版本]", "[版本]", "", "", "[版本]", "[版本]"},
    TagCase{"only [版本]1.2", "[版本]", "", "", "[版本]", "[版本]"},
    TagCase{"none here", "[版本]", "", "", "[版本]", "[版本]"},
    TagCase{"a[x]b[x]c[x]", "[x]", "", "b", "[x]", "[x]"},
    TagCase{"", "", "", "", "", ""}));

struct SplitCase {
    const char* text;
    const char* separator;
    std::vector<std::string> pieces;
};

class Splits : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Splits, KeepInnerEmptyPiecesButNoEmptyLastOne)
{
    EXPECT_EQ(SplitText(GetParam().text, GetParam().separator), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(Table, Splits, ::testing::Values(
    SplitCase{"a[分隔]b[分隔]", "[分隔]", {"a", "b"}},
    SplitCase{"[分隔]a", "[分隔]", {"", "a"}},
    SplitCase{"a[分隔][分隔]b", "[分隔]", {"a", "", "b"}},
    SplitCase{"", "[分隔]", {}},
    SplitCase{"abc", "[分隔]", {"abc"}},
    SplitCase{"n;;;u", ";;;", {"n", "u"}},
    SplitCase{"1.2.", ".", {"1", "2"}}));

// ---- whole pages ----

struct PageCase {
    const char* name;
    std::string page;
    UpdateStatus status;
    std::vector<DownloadMirror> mirrors;
    std::vector<std::string> screenshots;
    std::string content;
    std::string notes;
    std::string size;
};

class Pages : public ::testing::TestWithParam<PageCase> {};

TEST_P(Pages, ReadFieldsWithWizardTags)
{
    const auto& c = GetParam();
    ReleaseInfo info = ReleaseInfo::Fresh();
    ReleasePageTags tags = ReleasePageTags::ForWizard();
    EXPECT_EQ(ParseReleasePage(c.page, "1.2.2.729", info, tags), c.status);
    if (c.status == UpdateStatus::NoPage || c.status == UpdateStatus::NoVersion)
        return;
    EXPECT_EQ(info.mirrors, c.mirrors);
    EXPECT_EQ(info.screenshots, c.screenshots);
    EXPECT_EQ(info.content, c.content);
    EXPECT_EQ(info.notes, c.notes);
    EXPECT_EQ(info.size, c.size);
    EXPECT_EQ(info.localVersion, "1.2.2.729");
    // The end tags were completed from the start tags.
    EXPECT_EQ(tags.versionEnd, "[版本]");
    EXPECT_EQ(tags.addressesEnd, "[地址]");
    EXPECT_EQ(tags.notesEnd, "[备注]");
}

const std::string kFullPage =
    "<html>[版本]1.2.3.0[版本] [格式]zip[格式] [大小]3 MB[大小] [日期]2024-05-01[日期]"
    "[内容]faster[分隔]fixed list[内容]"
    "[地址]Main;;;http://h/a.zip;;;new.zip[分隔]Backup;;;http://h/b.zip[分隔][地址]"
    "[截图]http://h/1.png[分隔]http://h/2.png[截图][备注]read me[分隔]twice[备注]</html>";

INSTANTIATE_TEST_SUITE_P(Table, Pages, ::testing::Values(
    PageCase{"Full", kFullPage, UpdateStatus::NewerFound,
             {{"Main", "http://h/a.zip", "new.zip", ""}, {"Backup", "http://h/b.zip", "", ""}},
             {"http://h/1.png", "http://h/2.png"}, "faster\r\nfixed list", "read me\r\ntwice", "3 MB"},
    PageCase{"EmptyAddressField", "[版本]1.0[版本][地址][地址]", UpdateStatus::UpToDate,
             {{"", "", "", ""}}, {}, "", "", ""},
    PageCase{"NoAddressField", "[版本]1.0[版本]", UpdateStatus::UpToDate, {{"", "", "", ""}}, {}, "", "", ""},
    PageCase{"OneScreenshot", "[版本]9[版本][截图]http://h/s.png[截图]", UpdateStatus::NewerFound,
             {{"", "", "", ""}}, {"http://h/s.png"}, "", "", ""},
    PageCase{"DigestAndExtraParts", "[版本]9[版本][地址]N;;;U;;;F;;;AbC1;;;x;;;y[地址]",
             UpdateStatus::NewerFound, {{"N", "U", "F", "AbC1"}}, {}, "", "", ""},
    PageCase{"TagInsideEarlierValue", "[版本]9[版本][内容]see [大小] below[内容][大小]3 MB[大小]",
             UpdateStatus::NewerFound, {{"", "", "", ""}}, {}, "see [大小] below", "", " below[内容]"},
    PageCase{"SeparatorAtEndOfContent", "<b>[版本]9[版本]</b>[内容]A[分隔]b[分隔][内容]", UpdateStatus::NewerFound,
             {{"", "", "", ""}}, {}, "A\r\nb\r\n", "", ""},
    PageCase{"EmptyPage", "", UpdateStatus::NoPage, {}, {}, "", "", ""},
    PageCase{"NoVersionTag", "[格式]zip[格式]", UpdateStatus::NoVersion, {}, {}, "", "", ""},
    PageCase{"OneVersionTag", "[版本]1.3", UpdateStatus::NoVersion, {}, {}, "", "", ""},
    PageCase{"EmptyVersion", "[版本][版本]", UpdateStatus::NoVersion, {}, {}, "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReleasePage, VersionOnlyTagsLeaveOtherFieldsAlone)
{
    ReleaseInfo info = ReleaseInfo::Fresh();
    info.format = "keep";
    info.content = "old";
    ReleasePageTags tags = ReleasePageTags::VersionOnly();
    EXPECT_EQ(ParseReleasePage(kFullPage, "1.2.2.729", info, tags), UpdateStatus::NewerFound);
    EXPECT_EQ(info.remoteVersion, "1.2.3.0");
    EXPECT_EQ(info.format, "keep");
    EXPECT_EQ(info.content, "old");
    EXPECT_TRUE(info.mirrors.empty());
    EXPECT_TRUE(info.screenshots.empty());
    EXPECT_TRUE(tags.formatEnd.empty());
}

// ---- file names and digests ----

struct NameCase {
    const char* given;
    const char* safe;
};

class FileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNames, ReduceToPlainName)
{
    EXPECT_EQ(SafeFileName(GetParam().given), GetParam().safe);
}

INSTANTIATE_TEST_SUITE_P(Table, FileNames, ::testing::Values(
    NameCase{"new.zip", "new.zip"},
    NameCase{"Vornix时间 1.3.zip", "Vornix时间 1.3.zip"},
    NameCase{"../../.bashrc", ".bashrc"},
    NameCase{"..\\..\\evil.exe", "evil.exe"},
    NameCase{"/etc/passwd", "passwd"},
    NameCase{"..", ""},
    NameCase{".", ""},
    NameCase{"dir/", ""},
    NameCase{".\x01.", ""},
    NameCase{"a\x01\x1f" "b\x7f.zip", "ab.zip"},
    NameCase{"", ""}));

struct SaveNameCase {
    const char* fileName;
    const char* remoteVersion;
    const char* format;
    const char* saved;
};

class SaveNames : public ::testing::TestWithParam<SaveNameCase> {};

TEST_P(SaveNames, FallBackToProductVersionAndFormat)
{
    const auto& c = GetParam();
    test::TempHome home;
    UpdateContext ctx;
    ctx.productName = kProductName;
    ctx.info.remoteVersion = c.remoteVersion;
    ctx.info.format = c.format;
    DownloadMirror m;
    m.fileName = c.fileName;
    EXPECT_EQ(DownloadFileName(ctx, m), c.saved);
}

INSTANTIATE_TEST_SUITE_P(Table, SaveNames, ::testing::Values(
    SaveNameCase{"new.zip", "1.3", "rar", "new.zip"},
    SaveNameCase{"", "1.3", "rar", "Vornix时间 1.3.rar"},
    SaveNameCase{"../../x.sh", "1.3", "rar", "x.sh"},
    SaveNameCase{"../", "1.3", "rar", "Vornix时间 1.3.rar"},
    SaveNameCase{"", "1.3/../../../x", "sh", "x.sh"},
    SaveNameCase{"..", "1.3", "zip/", "Vornix时间.download"},
    SaveNameCase{"../Vornix时间.edb", "1.3", "zip", "Vornix时间 1.3.zip"},
    SaveNameCase{"Vornix时间.edb-journal", "1.3", "zip", "Vornix时间 1.3.zip"},
    SaveNameCase{"Vornix时间.ini", "x/Vornix时间", "edb", "Vornix时间.download"},
    SaveNameCase{"Vornix时间.cookies", "1.3", "zip", "Vornix时间 1.3.zip"},
    SaveNameCase{"Vornix时间-1.3.zip", "1.3", "zip", "Vornix时间-1.3.zip"}));

struct DigestCase {
    const char* announced;
    bool verified;
};

class Digests : public ::testing::TestWithParam<DigestCase> {};

TEST_P(Digests, OnlyAMatchingAnnouncedDigestVerifies)
{
    test::TempHome home;
    auto path = (home.Dir() / "f.bin").string();
    std::ofstream(path, std::ios::binary) << "abc";
    DownloadMirror m;
    m.sha256 = GetParam().announced;
    EXPECT_EQ(DownloadVerified(path, m), GetParam().verified);
    EXPECT_FALSE(DownloadVerified(path + ".missing", m));
}

INSTANTIATE_TEST_SUITE_P(Table, Digests, ::testing::Values(
    DigestCase{"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", true},
    DigestCase{" BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD ", true},
    DigestCase{"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ae", false},
    DigestCase{"ba7816bf", false},
    DigestCase{"", false}));

// ---- fetching ----

TEST(CheckReleaseOnline, ReadsGbkPageFromServer)
{
    test::LocalHttpServer server;
    std::string gbk = Utf8ToGb18030(kFullPage);
    server.Server().Get("/release", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(gbk, "text/html");
    });
    server.Server().Get("/blank", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("", "text/html");
    });
    ReleaseInfo info = ReleaseInfo::Fresh();
    ReleasePageTags tags = ReleasePageTags::ForWizard();
    EXPECT_EQ(CheckRelease("1.2.2.729", server.Url("/release"), info, tags), UpdateStatus::NewerFound);
    EXPECT_EQ(info.remoteVersion, "1.2.3.0");
    EXPECT_EQ(info.content, "faster\r\nfixed list");
    ASSERT_EQ(info.mirrors.size(), 2u);
    EXPECT_EQ(info.mirrors[0].name, "Main");

    ReleaseInfo again = info;
    ReleasePageTags tags2 = ReleasePageTags::ForWizard();
    EXPECT_EQ(CheckRelease("1.2.2.729", server.Url("/blank"), again, tags2), UpdateStatus::NoPage);
    EXPECT_TRUE(again.mirrors.empty());
    int port;
    {
        test::LocalHttpServer gone;
        port = gone.Port();
    }
    EXPECT_EQ(CheckRelease("1.2.2.729", "http://127.0.0.1:" + std::to_string(port) + "/", again, tags2),
              UpdateStatus::NoPage);
}

}  // namespace
}  // namespace vornix
