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
    std::string command = std::string("'") + VORNIX_SIGN_TOOL + "' " + arguments + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string out;
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    if (::pclose(pipe) != 0)
        return std::nullopt;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string Quoted(const std::filesystem::path& p)
{
    return "'" + p.string() + "'";
}

TEST(Publishing, SignedEntryLetsTheFileRunWithThePrintedKey)
{
    test::TempHome home;
    auto keyFile = home.Dir() / "release.key";
    auto release = home.Dir() / "Vornix时间-1.3.zip";
    std::ofstream(release, std::ios::binary) << std::string(300000, 'r') << "end";

    auto publicKey = RunSign("keygen " + Quoted(keyFile));
    ASSERT_TRUE(publicKey);
    auto raw = Base64Decode(*publicKey);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->size(), 32u);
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

    auto checks = RunSign("sign " + Quoted(keyFile) + " " + Quoted(release));
    ASSERT_TRUE(checks);
    EXPECT_EQ(checks->rfind("sha256:", 0), 0u) << *checks;
    // The printed line goes into a page as the entry's fourth part.
    ReleaseInfo info = ReleaseInfo::Fresh();
    ReleasePageTags tags = ReleasePageTags::ForWizard();
    std::string page = "[版本]1.3[版本][地址]主;;;http://h/a.zip;;;a.zip;;;" + *checks + "[地址]";
    ASSERT_EQ(ParseReleasePage(page, "1.2.2.729", info, tags), UpdateStatus::NewerFound);
    ASSERT_EQ(info.mirrors.size(), 1u);
    EXPECT_EQ(CheckDownload(release.string(), info.mirrors[0], std::vector<std::string>{*raw}), DownloadTrust::Signed);

    EXPECT_FALSE(RunSign("sign " + Quoted(home.Dir() / "no.key") + " " + Quoted(release)));
    EXPECT_FALSE(RunSign("sign " + Quoted(keyFile) + " " + Quoted(home.Dir() / "missing.zip")));
    EXPECT_FALSE(RunSign("unknown"));
}

#endif

}  // namespace
}  // namespace vornix
