/*
 * Drives the external signing tool named by VORNIX_SIGN_TOOL through a shell pipe and checks that
 * its output fits the release checker. One test makes a key, checks that the key file has
 * owner-only permissions, and checks that a second keygen fails without touching the key. It then
 * signs a file, places the printed checks line in a release page entry, and verifies the download
 * as Signed. A table-driven test signs with different name and version arguments and checks which
 * identity each signature verifies for. All of it compiles only when the tool path macro is
 * defined.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/TempHome.h"
#include "platform/Base64.h"
#include "update/ReleaseCheck.h"

namespace vornix {
namespace {

#ifdef VORNIX_SIGN_TOOL

// Runs the publishing command; its standard output, or nothing when it failed.
std::optional<std::string> RunSign(const std::string& arguments)
{
    // The tool path is wrapped in single quotes so a path with spaces stays one shell word.
    // Standard error is discarded, so only standard output is captured. Callers pass arguments
    // that are already quoted.
    std::string command = std::string("'") + VORNIX_SIGN_TOOL + "' " + arguments + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string out;
    char buffer[512];
    // The loop ends when fread returns 0, at the end of output or on a read error. The condition
    // both declares the count and tests it.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    // A nonzero status from pclose, such as the tool exiting with an error, makes the run count as
    // failed even if something was printed.
    if (::pclose(pipe) != 0)
        return std::nullopt;
    // Trailing newlines are stripped so the printed key or checks line can be compared and decoded
    // exactly. Inner newlines stay.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Single-quotes a path so spaces and non-ASCII characters reach the tool as one argument.
std::string Quoted(const std::filesystem::path& p)
{
    return "'" + p.string() + "'";
}

TEST(Publishing, SignedEntryLetsTheFileRunWithThePrintedKey)
{
    test::TempHome home;
    auto keyFile = home.Dir() / "release.key";
    // The non-ASCII file name checks that names pass through the shell and the tool unchanged.
    auto release = home.Dir() / "Vornix时间-1.3.zip";
    std::ofstream(release, std::ios::binary) << std::string(300000, 'r') << "end";

    auto publicKey = RunSign("keygen " + Quoted(keyFile));
    ASSERT_TRUE(publicKey);
    auto raw = Base64Decode(*publicKey);
    ASSERT_TRUE(raw);
    // The printed public key must be base64 for exactly 32 raw bytes.
    EXPECT_EQ(raw->size(), 32u);
    // Masking with perms::all keeps only the permission bits. The key file must be readable and
    // writable by its owner alone, with no other bits set.
    EXPECT_EQ(std::filesystem::status(keyFile).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(RunSign("public " + Quoted(keyFile)), publicKey);
    // A second keygen never replaces the secret key.
    std::string secret;
    std::getline(std::ifstream(keyFile), secret);
    EXPECT_FALSE(RunSign("keygen " + Quoted(keyFile)));
    std::string after;
    std::getline(std::ifstream(keyFile), after);
    EXPECT_EQ(after, secret);

    // The checks line must start with a sha256: part. The whole line is what a page carries as an
    // entry's fourth part.
    auto checks = RunSign("sign " + Quoted(keyFile) + " " + Quoted(release) + " 1.3");
    ASSERT_TRUE(checks);
    EXPECT_EQ(checks->rfind("sha256:", 0), 0u) << *checks;
    // The printed line goes into a page as the entry's fourth part.
    ReleaseInfo info = ReleaseInfo::Fresh();
    ReleasePageTags tags = ReleasePageTags::ForWizard();
    // An entry's parts are name, address, file name and checks, joined by ;;; inside the address
    // tags.
    std::string page = "[版本]1.3[版本][地址]主;;;http://h/a.zip;;;a.zip;;;" + *checks + "[地址]";
    ASSERT_EQ(ParseReleasePage(page, "1.2.2.729", info, tags), UpdateStatus::NewerFound);
    ASSERT_EQ(info.mirrors.size(), 1u);
    // The download is checked for the name and version it was signed with, and the printed key is
    // the only trusted key.
    EXPECT_EQ(CheckDownload(release.string(), info.mirrors[0], ReleaseIdentity{"Vornix时间-1.3.zip", "1.3"},
                            std::vector<std::string>{*raw}),
              DownloadTrust::Signed);

    // A missing key file, a missing release file and an unknown subcommand must each make the tool
    // exit nonzero.
    EXPECT_FALSE(RunSign("sign " + Quoted(home.Dir() / "no.key") + " " + Quoted(release) + " 1.3"));
    EXPECT_FALSE(RunSign("sign " + Quoted(keyFile) + " " + Quoted(home.Dir() / "missing.zip") + " 1.3"));
    EXPECT_FALSE(RunSign("unknown"));
}

// The signature is made for a name and a version: the file's own name unless
// another is given, and the version always.
struct SignCase {
    const char* name;
    const char* arguments;   // after "sign KEYFILE FILE"
    bool signs;
    // This is the identity handed to CheckDownload. It is unused when signs is false.
    ReleaseIdentity checkedFor;
    // This is the expected verdict. It is only consulted when signing succeeded.
    DownloadTrust trust;
};

class SignFor : public ::testing::TestWithParam<SignCase> {};

TEST_P(SignFor, TheSignatureHoldsForTheNameAndVersionItWasMadeFor)
{
    const SignCase& c = GetParam();
    test::TempHome home;
    auto keyFile = home.Dir() / "release.key";
    auto release = home.Dir() / "build-output.zip";
    std::ofstream(release, std::ios::binary) << std::string(1000, 's');
    auto publicKey = RunSign("keygen " + Quoted(keyFile));
    ASSERT_TRUE(publicKey);
    // When c.arguments is not empty it begins with a space, so it appends directly after the
    // quoted release path.
    auto checks = RunSign("sign " + Quoted(keyFile) + " " + Quoted(release) + c.arguments);
    // For the bad-argument rows, the tool's refusal is the expected outcome, and the test stops
    // here.
    ASSERT_EQ(checks.has_value(), c.signs);
    if (!c.signs)
        return;
    DownloadMirror mirror;
    // The tool's output is split into digest and signature the same way as a page entry's fourth
    // part.
    ReadMirrorChecks(*checks, mirror);
    EXPECT_EQ(CheckDownload(release.string(), mirror, c.checkedFor, {*Base64Decode(*publicKey)}), c.trust);
}

// By default the file's own name is signed. A given name replaces it, so checking for the file's
// own name then fails. A different version also fails. A missing, empty or newline-bearing
// version, or an extra argument, makes the tool refuse. The lambda names each instance after its
// row.
INSTANTIATE_TEST_SUITE_P(Table, SignFor, ::testing::Values(
    SignCase{"FileNameByDefault", " 1.3", true, {"build-output.zip", "1.3"}, DownloadTrust::Signed},
    SignCase{"GivenName", " 1.3 'Vornix时间-1.3.zip'", true, {"Vornix时间-1.3.zip", "1.3"}, DownloadTrust::Signed},
    SignCase{"GivenNameNotTheFiles", " 1.3 'Vornix时间-1.3.zip'", true, {"build-output.zip", "1.3"},
             DownloadTrust::BadSignature},
    SignCase{"OtherVersion", " 1.2", true, {"build-output.zip", "1.3"}, DownloadTrust::BadSignature},
    SignCase{"NoVersion", "", false, {}, DownloadTrust::BadSignature},
    SignCase{"EmptyVersion", " ''", false, {}, DownloadTrust::BadSignature},
    SignCase{"VersionWithALineBreak", " '1.3\n'", false, {}, DownloadTrust::BadSignature},
    SignCase{"TooManyArguments", " 1.3 a.zip b", false, {}, DownloadTrust::BadSignature}),
    [](const auto& info) { return std::string(info.param.name); });

#endif

}  // namespace
}  // namespace vornix
