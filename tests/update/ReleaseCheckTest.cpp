/*
 * Tests the release checker with tables. It covers comparing versions, cutting tagged values out
 * of a page, splitting lists, and parsing whole release pages into ReleaseInfo. It also covers
 * reducing announced file names to names to save under, reading a mirror's digest and signature,
 * and deciding how far a downloaded file is trusted. Trust tests sign with freshly generated
 * Ed25519 keys over the text built by SignedReleaseText, so one signature covers name, version and
 * SHA-256 digest together. Fetching tests use a local HTTP server, one page in GB18030 and one
 * that never ends, to check decoding and the size limit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "fakes/LocalHttpServer.h"
#include "fakes/TempHome.h"
#include "platform/Base64.h"
#include "platform/Ed25519.h"
#include "platform/HeldFile.h"
#include "platform/Sha256.h"
#include "platform/TextCodec.h"
#include "update/ReleaseCheck.h"

namespace vornix {

// Lets gtest print a mirror's five fields when an expectation on mirrors fails. It must sit in the
// same namespace as DownloadMirror so argument-dependent lookup finds it.
void PrintTo(const DownloadMirror& m, std::ostream* os)
{
    *os << "{" << m.name << "|" << m.address << "|" << m.fileName << "|" << m.sha256 << "|" << m.signature << "}";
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
    // Streaming both versions names the failing row, since the table rows have no names.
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
    // ExtractTagged takes both tags by reference. The test reads them afterwards to see how an
    // empty tag was completed from the other one.
    EXPECT_EQ(ExtractTagged(c.page, start, end), c.value);
    EXPECT_EQ(start, c.startAfter);
    EXPECT_EQ(end, c.endAfter);
}

// Rows: tags match regardless of ASCII case, so [ver] finds [Ver] and [VER]. The value runs from
// the first start tag to the next end tag, which gives b for a[x]b[x]c[x]. A missing closing tag
// or missing start tag gives an empty value. An empty end tag becomes the start tag, and an empty
// start tag becomes the end tag.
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

// Leading and inner empty pieces are kept, but a single trailing separator adds no empty last
// piece. Empty text gives no pieces at all, and text without a separator stays one piece.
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
    // Even a page without address entries yields one mirror with every field empty.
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
    // For pages that have no page or no version, only the returned status is checked.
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

// The page uses every wizard tag, and its second address entry has no file name. The separators in
// content and notes become CRLF line breaks in the parsed fields.
const std::string kFullPage =
    "<html>[版本]1.2.3.0[版本] [格式]zip[格式] [大小]3 MB[大小] [日期]2024-05-01[日期]"
    "[内容]faster[分隔]fixed list[内容]"
    "[地址]Main;;;http://h/a.zip;;;new.zip[分隔]Backup;;;http://h/b.zip[分隔][地址]"
    "[截图]http://h/1.png[分隔]http://h/2.png[截图][备注]read me[分隔]twice[备注]</html>";

// Notable rows: a bare fourth part is taken as the digest, and parts past the fourth are dropped.
// A fourth part with sha256: and ed25519: fills both checks. Screenshots stop at twenty. Each tag
// is searched from its first place in the page, so a size tag inside the content cuts the size
// from there to the next size tag. A trailing separator in content becomes a trailing CRLF.
INSTANTIATE_TEST_SUITE_P(Table, Pages, ::testing::Values(
    PageCase{"Full", kFullPage, UpdateStatus::NewerFound,
             {{"Main", "http://h/a.zip", "new.zip", "", ""}, {"Backup", "http://h/b.zip", "", "", ""}},
             {"http://h/1.png", "http://h/2.png"}, "faster\r\nfixed list", "read me\r\ntwice", "3 MB"},
    PageCase{"EmptyAddressField", "[版本]1.0[版本][地址][地址]", UpdateStatus::UpToDate,
             {{"", "", "", "", ""}}, {}, "", "", ""},
    PageCase{"NoAddressField", "[版本]1.0[版本]", UpdateStatus::UpToDate, {{"", "", "", "", ""}}, {}, "", "", ""},
    PageCase{"OneScreenshot", "[版本]9[版本][截图]http://h/s.png[截图]", UpdateStatus::NewerFound,
             {{"", "", "", "", ""}}, {"http://h/s.png"}, "", "", ""},
    PageCase{"DigestAndExtraParts", "[版本]9[版本][地址]N;;;U;;;F;;;AbC1;;;x;;;y[地址]",
             UpdateStatus::NewerFound, {{"N", "U", "F", "AbC1", ""}}, {}, "", "", ""},
    PageCase{"SignedEntry", "[版本]9[版本][地址]N;;;U;;;F;;;sha256:AbC1 ed25519:c2ln[分隔]M;;;V[地址]",
             UpdateStatus::NewerFound, {{"N", "U", "F", "AbC1", "c2ln"}, {"M", "V", "", "", ""}}, {}, "", "", ""},
    PageCase{"TwentyOneScreenshots",
             "[版本]9[版本][截图]1[分隔]2[分隔]3[分隔]4[分隔]5[分隔]6[分隔]7[分隔]8[分隔]9[分隔]10[分隔]11[分隔]"
             "12[分隔]13[分隔]14[分隔]15[分隔]16[分隔]17[分隔]18[分隔]19[分隔]20[分隔]21[截图]",
             UpdateStatus::NewerFound, {{"", "", "", "", ""}},
             {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19",
              "20"}, "", "", ""},
    PageCase{"TagInsideEarlierValue", "[版本]9[版本][内容]see [大小] below[内容][大小]3 MB[大小]",
             UpdateStatus::NewerFound, {{"", "", "", "", ""}}, {}, "see [大小] below", "", " below[内容]"},
    PageCase{"SeparatorAtEndOfContent", "<b>[版本]9[版本]</b>[内容]A[分隔]b[分隔][内容]", UpdateStatus::NewerFound,
             {{"", "", "", "", ""}}, {}, "A\r\nb\r\n", "", ""},
    PageCase{"EmptyPage", "", UpdateStatus::NoPage, {}, {}, "", "", ""},
    PageCase{"NoVersionTag", "[格式]zip[格式]", UpdateStatus::NoVersion, {}, {}, "", "", ""},
    PageCase{"OneVersionTag", "[版本]1.3", UpdateStatus::NoVersion, {}, {}, "", "", ""},
    PageCase{"EmptyVersion", "[版本][版本]", UpdateStatus::NoVersion, {}, {}, "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// With version-only tags, only the version is read. Fields without tags keep earlier values,
// mirrors and screenshots stay empty, and their end tags are not completed.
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

// Only the part after the last slash or backslash is kept. C0 and C1 controls, DEL, bidirectional
// and zero-width marks, line separators, private-use code points and invalid UTF-8 bytes are
// removed. A name that then starts with a dot or is empty is refused as empty, so removal happens
// before the dot check. Plain and ideographic spaces stay.
INSTANTIATE_TEST_SUITE_P(Table, FileNames, ::testing::Values(
    NameCase{"new.zip", "new.zip"},
    NameCase{"Vornix时间 1.3.zip", "Vornix时间 1.3.zip"},
    NameCase{"../../.bashrc", ""},
    NameCase{".hidden.zip", ""},
    NameCase{"a.zip.", "a.zip."},
    NameCase{"..\\..\\evil.exe", "evil.exe"},
    NameCase{"/etc/passwd", "passwd"},
    NameCase{"..", ""},
    NameCase{".", ""},
    NameCase{"dir/", ""},
    NameCase{".\x01.", ""},
    NameCase{"a\x01\x1f" "b\x7f.zip", "ab.zip"},
    NameCase{"", ""},
    // Non-printing code points beyond the C0 controls.
    NameCase{"a\u0085b.zip", "ab.zip"},
    NameCase{"\u0085.bashrc", ""},
    NameCase{"invoice\u202Egpj.exe", "invoicegpj.exe"},
    NameCase{"zero\u200Bwidth\uFEFF.zip", "zerowidth.zip"},
    NameCase{"line\u2028break.zip", "linebreak.zip"},
    NameCase{"private\uE000.zip", "private.zip"},
    NameCase{"bad\xFF\xC0utf8.zip", "badutf8.zip"},
    NameCase{"版本 1.3\u3000新.zip", "版本 1.3\u3000新.zip"}));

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
    // Fallback names are built from this product name.
    ctx.productName = kProductName;
    ctx.info.remoteVersion = c.remoteVersion;
    ctx.info.format = c.format;
    DownloadMirror m;
    m.fileName = c.fileName;
    EXPECT_EQ(DownloadFileName(ctx, m), c.saved);
}

// A usable announced name is kept. Otherwise the name is the product name, a space, the remote
// version, a dot and the format, reduced the same way, so a version with slashes keeps only its
// last part. Names of the program's own .edb, .edb-journal, .ini, .cookies, .bak, .lock and
// .socket files, a portable marker in any case, and dot files fall back to that built name. If the
// built name is refused too, the result is the product name plus .download.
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
    SaveNameCase{"Vornix时间.edb.20240501-120000.bak", "1.3", "zip", "Vornix时间 1.3.zip"},
    SaveNameCase{"", ".edb.1.bak", "x", "Vornix时间 .edb.1.bak.x"},
    SaveNameCase{".profile", "1.3", "zip", "Vornix时间 1.3.zip"},
    SaveNameCase{"Vornix时间-1.3.zip", "1.3", "zip", "Vornix时间-1.3.zip"},
    // The lock, the hand-over socket and the portable marker are ours too.
    SaveNameCase{"Vornix时间.lock", "1.3", "zip", "Vornix时间 1.3.zip"},
    SaveNameCase{"Vornix时间.socket", "1.3", "zip", "Vornix时间 1.3.zip"},
    SaveNameCase{"portable", "1.3", "zip", "Vornix时间 1.3.zip"},
    SaveNameCase{"PORTABLE", "1.3", "zip", "Vornix时间 1.3.zip"},
    SaveNameCase{"", "x/Vornix时间", "lock", "Vornix时间.download"}));

// ---- checks of a downloaded file ----

struct ChecksCase {
    const char* checks;
    const char* sha256;
    const char* signature;
};

class MirrorChecks : public ::testing::TestWithParam<ChecksCase> {};

TEST_P(MirrorChecks, SplitIntoDigestAndSignature)
{
    DownloadMirror m;
    ReadMirrorChecks(GetParam().checks, m);
    EXPECT_EQ(m.sha256, GetParam().sha256);
    EXPECT_EQ(m.signature, GetParam().signature);
}

// The checks text splits on runs of spaces or tabs. The sha256: and ed25519: prefixes match in any
// case and may come in either order. A part without a prefix is the digest, and only the first of
// repeated signatures is kept.
INSTANTIATE_TEST_SUITE_P(Table, MirrorChecks, ::testing::Values(
    ChecksCase{"", "", ""},
    ChecksCase{"ab12", "ab12", ""},
    ChecksCase{"sha256:ab12", "ab12", ""},
    ChecksCase{"SHA256:AB12  ED25519:c2ln", "AB12", "c2ln"},
    ChecksCase{"ed25519:c2ln\tsha256:ab12", "ab12", "c2ln"},
    ChecksCase{" ed25519:c2ln ", "", "c2ln"},
    ChecksCase{"ed25519:one ed25519:two", "", "one"}));

// A signed file, as the publishing command signs it, and the ways it may
// fail to prove itself.
struct TrustCase {
    const char* name;
    bool withDigest;
    bool rightDigest;
    int signature;      // 0: none, 1: by the trusted key, 2: by another key, 3: not base64
    bool changeByte;    // the file differs from what was signed by one byte
    DownloadTrust trust;
};

class Trust : public ::testing::TestWithParam<TrustCase> {};

TEST_P(Trust, OnlyATrustedSignatureLetsAFileRun)
{
    const auto& c = GetParam();
    test::TempHome home;
    // Byte 50000 lies within the run of q characters, so flipping it changes the content but not
    // the length.
    const std::string bytes = "MZ" + std::string(100000, 'q') + "end";
    auto trusted = Ed25519::Generate();
    auto other = Ed25519::Generate();
    ASSERT_TRUE(trusted && other);
    DownloadMirror m;
    if (c.withDigest)
        m.sha256 = c.rightDigest ? Sha256::Hex(bytes) : Sha256::Hex("other");
    const ReleaseIdentity identity{"f.bin", "1.3"};
    // The signature covers the identity and the digest of the original bytes, which is the text
    // the checker rebuilds from the file it reads.
    if (c.signature == 1 || c.signature == 2)
        m.signature = Base64Encode(*Ed25519::Sign(c.signature == 1 ? trusted->secretKey : other->secretKey,
                                                  SignedReleaseText(identity, Sha256::Hex(bytes))));
    if (c.signature == 3)
        m.signature = "not*base64";
    std::string onDisk = bytes;
    if (c.changeByte)
        onDisk[50000] ^= 1;
    auto path = (home.Dir() / "f.bin").string();
    std::ofstream(path, std::ios::binary) << onDisk;
    EXPECT_EQ(CheckDownload(path, m, identity, {trusted->publicKey}), c.trust);
    // An unreadable file never counts as signed.
    EXPECT_NE(CheckDownload(path + ".missing", m, identity, {trusted->publicKey}), DownloadTrust::Signed);
    // With no trusted keys, no signature can verify, whatever the mirror carries.
    EXPECT_NE(CheckDownload(path, m, identity, {}), DownloadTrust::Signed);
}

constexpr auto kSigned = DownloadTrust::Signed;
constexpr auto kHashOnly = DownloadTrust::HashOnly;
constexpr auto kUnchecked = DownloadTrust::Unchecked;
constexpr auto kMismatch = DownloadTrust::HashMismatch;
constexpr auto kBadSignature = DownloadTrust::BadSignature;

// An announced digest that fails to match gives HashMismatch even when a valid signature is
// present, and also when the bytes changed. A digest alone gives HashOnly, and nothing at all
// gives Unchecked. A signature by another key, over changed bytes or not decodable as base64 gives
// BadSignature.
INSTANTIATE_TEST_SUITE_P(Table, Trust, ::testing::Values(
    TrustCase{"Signed", false, false, 1, false, kSigned},
    TrustCase{"SignedWithDigest", true, true, 1, false, kSigned},
    TrustCase{"SignedButDigestWrong", true, false, 1, false, kMismatch},
    TrustCase{"HashOnly", true, true, 0, false, kHashOnly},
    TrustCase{"Nothing", false, false, 0, false, kUnchecked},
    TrustCase{"WrongDigest", true, false, 0, false, kMismatch},
    TrustCase{"WrongKey", false, false, 2, false, kBadSignature},
    TrustCase{"OneByteChanged", false, false, 1, true, kBadSignature},
    TrustCase{"OneByteChangedWithDigest", true, true, 1, true, kMismatch},
    TrustCase{"Garbled", false, false, 3, false, kBadSignature}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SignedRelease, TextNamesFormatFileVersionAndDigestOnALineEach)
{
    const std::string hex = Sha256::Hex("abc");
    // The text is a fixed first line followed by name, version and hex digest, each ending in a
    // newline.
    EXPECT_EQ(SignedReleaseText({"Vornix时间-1.3.zip", "1.3.0.100"}, hex),
              "vornix-release-v1\nVornix时间-1.3.zip\n1.3.0.100\n" + hex + "\n");
    // Fields that could pass for one another are never signed or checked.
    for (const ReleaseIdentity& bad : {ReleaseIdentity{"", "1.3"}, ReleaseIdentity{"a.zip", ""},
                                       ReleaseIdentity{"a.zip\n1.3", "1.3"}, ReleaseIdentity{"a.zip", "1.3\n"},
                                       ReleaseIdentity{"a.zip", "1.3\r"}, ReleaseIdentity{"a\tb.zip", "1.3"}})
        EXPECT_EQ(SignedReleaseText(bad, hex), "") << bad.name << " " << bad.version;
}

// A signature vouches for the bytes, the file name and the version together:
// an older release signed in its day cannot be offered as a newer one, nor one
// file under another's name.
struct IdentityCase {
    const char* name;
    ReleaseIdentity signedFor;
    bool bytesOnly;     // signed as releases were before: the bytes alone
    bool changeByte;    // the file differs from what was signed by one byte
    DownloadTrust trust;
};

class SignedFor : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(SignedFor, OnlyTheListedNameAndVersionVerify)
{
    const auto& c = GetParam();
    test::TempHome home;
    const std::string bytes = "PK" + std::string(50000, 'v') + "end";
    auto key = Ed25519::Generate();
    ASSERT_TRUE(key);
    // BytesOnly signs the raw bytes instead of the release text, and the checker must refuse it.
    const std::string message = c.bytesOnly ? bytes : SignedReleaseText(c.signedFor, Sha256::Hex(bytes));
    DownloadMirror m;
    m.signature = Base64Encode(*Ed25519::Sign(key->secretKey, message));
    std::string onDisk = bytes;
    if (c.changeByte)
        onDisk[20000] ^= 1;
    const auto path = (home.Dir() / "downloaded.tmp").string();
    std::ofstream(path, std::ios::binary) << onDisk;
    const ReleaseIdentity listed{"Vornix时间-1.3.zip", "1.3"};
    EXPECT_EQ(CheckDownload(path, m, listed, {key->publicKey}), c.trust);
    // The path overload and the HeldFile overload must reach the same verdict for one file.
    auto held = HeldFile::Open(path);
    ASSERT_TRUE(held);
    EXPECT_EQ(CheckDownload(*held, m, listed, {key->publicKey}), c.trust);
}

INSTANTIATE_TEST_SUITE_P(Table, SignedFor, ::testing::Values(
    IdentityCase{"ListedNameAndVersion", {"Vornix时间-1.3.zip", "1.3"}, false, false, DownloadTrust::Signed},
    IdentityCase{"OlderVersion", {"Vornix时间-1.3.zip", "1.2"}, false, false, DownloadTrust::BadSignature},
    IdentityCase{"OtherName", {"Vornix时间-1.2.zip", "1.3"}, false, false, DownloadTrust::BadSignature},
    IdentityCase{"BytesOnly", {}, true, false, DownloadTrust::BadSignature},
    IdentityCase{"TamperedBytes", {"Vornix时间-1.3.zip", "1.3"}, false, true, DownloadTrust::BadSignature}),
    [](const auto& info) { return std::string(info.param.name); });

// The page's texts give the identity the download is checked for.
TEST(SignedRelease, IdentityIsTheSavedNameAndThePagesVersion)
{
    UpdateContext context;
    context.productName = "Vornix时间";
    context.info.remoteVersion = "1.3";
    context.info.format = "zip";
    // The announced name starts with ../, so the identity uses its reduced plain form rather than
    // the raw text.
    DownloadMirror listed{"主", "http://h/a", "../Vornix时间-1.3.zip", {}, {}};
    ReleaseIdentity identity = IdentityFor(context, listed);
    EXPECT_EQ(identity.name, "Vornix时间-1.3.zip");
    EXPECT_EQ(identity.version, "1.3");
    DownloadMirror unnamed{"主", "http://h/a", "", {}, {}};
    // Without an announced name, the identity uses the same built name as DownloadFileName,
    // product name, space, version, dot and format.
    EXPECT_EQ(IdentityFor(context, unnamed).name, "Vornix时间 1.3.zip");
}

struct DigestCase {
    const char* announced;
    DownloadTrust trust;
};

class Digests : public ::testing::TestWithParam<DigestCase> {};

TEST_P(Digests, OnlyAMatchingAnnouncedDigestMatches)
{
    test::TempHome home;
    auto path = (home.Dir() / "f.bin").string();
    std::ofstream(path, std::ios::binary) << "abc";
    DownloadMirror m;
    m.sha256 = GetParam().announced;
    const ReleaseIdentity identity{"f.bin", "1.3"};
    EXPECT_EQ(CheckDownload(path, m, identity, {}), GetParam().trust);
    if (!m.sha256.empty()) {
        // A file that cannot be read never matches an announced digest.
        EXPECT_EQ(CheckDownload(path + ".missing", m, identity, {}), DownloadTrust::HashMismatch);
    }
}

// Digest comparison ignores case and surrounding spaces. A changed last character or a shortened
// digest is a mismatch, and an empty digest leaves the file Unchecked.
INSTANTIATE_TEST_SUITE_P(Table, Digests, ::testing::Values(
    DigestCase{"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", kHashOnly},
    DigestCase{" BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD ", kHashOnly},
    DigestCase{"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ae", kMismatch},
    DigestCase{"ba7816bf", kMismatch},
    DigestCase{"", kUnchecked}));

// ---- fetching ----

TEST(CheckReleaseOnline, ReadsGbkPageFromServer)
{
    test::LocalHttpServer server;
    // The page is served in GB18030, so CheckRelease must decode it before the tags, given in
    // UTF-8, can match.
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

    // Starting from a filled info shows that a blank page also clears the mirrors left from the
    // earlier check.
    ReleaseInfo again = info;
    ReleasePageTags tags2 = ReleasePageTags::ForWizard();
    EXPECT_EQ(CheckRelease("1.2.2.729", server.Url("/blank"), again, tags2), UpdateStatus::NoPage);
    EXPECT_TRUE(again.mirrors.empty());
    // The port comes from a server that is destroyed at the end of the block. Nothing listens
    // there, so the request fails and gives NoPage.
    int port;
    {
        test::LocalHttpServer gone;
        port = gone.Port();
    }
    EXPECT_EQ(CheckRelease("1.2.2.729", "http://127.0.0.1:" + std::to_string(port) + "/", again, tags2),
              UpdateStatus::NoPage);
}

TEST(CheckReleaseOnline, EndlessPageEndsAsNoPage)
{
    test::LocalHttpServer server;
    std::atomic<std::size_t> sent{0};
    // Every block repeats a complete version, so reaching NoPage proves that the size limit
    // stopped the read, not missing data.
    const std::string block = "[版本]9[版本]" + std::string(64 * 1024, ' ');
    const test::StopServerFirst stopServer(server);  // handlers below use these locals
    server.Server().Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/html; charset=utf-8", [&](size_t, httplib::DataSink& sink) {
            // The provider stops itself after 64 MiB, so the test ends even if the client never
            // stops reading.
            if (sent >= (64u << 20))
                return false;
            sent += block.size();
            return sink.write(block.data(), block.size());
        });
    });
    ReleaseInfo info = ReleaseInfo::Fresh();
    ReleasePageTags tags = ReleasePageTags::ForWizard();
    EXPECT_EQ(CheckRelease("1.2.2.729", server.Url("/endless"), info, tags), UpdateStatus::NoPage);
    // The server was stopped soon after the limit, far from its own bound.
    EXPECT_LT(sent.load(), std::size_t{32} << 20);
}

}  // namespace
}  // namespace vornix
