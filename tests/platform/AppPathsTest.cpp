#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/AppPaths.h"

namespace vornix {
namespace {

namespace fs = std::filesystem;

// A scratch folder holding an "installed" program folder and a home.
class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() /
                ("vornix-paths-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(ExeDir());
        fs::create_directories(Home());
    }
    void TearDown() override
    {
        fs::permissions(ExeDir(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root_);
    }
    fs::path ExeDir() const { return root_ / "opt" / "vornix" / "bin"; }
    fs::path Home() const { return root_ / "home"; }
    void Touch(const fs::path& file) const { std::ofstream(file) << ""; }

    fs::path root_;
};

struct ChoiceCase {
    const char* name;
    std::vector<const char*> besideExecutable;  // files already in the program folder
    bool vornixHome;
    const char* xdgDataHome;                     // relative to the scratch root; "" unset
    const char* expected;                        // "exe", "vornix-home" or a path below the root
};

class DataFolderChoice : public DataFolderTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(DataFolderChoice, PicksTheFolder)
{
    const ChoiceCase& c = GetParam();
    for (const char* file : c.besideExecutable)
        Touch(ExeDir() / file);
    DataFolderEnvironment env;
    env.home = Home().string();
    if (c.vornixHome)
        env.vornixHome = (root_ / "vornix-home").string();
    if (*c.xdgDataHome)
        env.xdgDataHome = c.xdgDataHome[0] == '/' ? (root_.string() + c.xdgDataHome) : c.xdgDataHome;

    const std::string expected = c.expected;
    const fs::path want = expected == "exe"           ? ExeDir()
                          : expected == "vornix-home" ? root_ / "vornix-home"
                                                      : fs::path(root_.string() + expected);
    EXPECT_EQ(ChooseAppDirectory(ExeDir(), env), want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataFolderChoice,
    ::testing::Values(
        ChoiceCase{"NamedByVornixHome", {"Vornix时间.edb", "portable"}, true, "/xdg", "vornix-home"},
        ChoiceCase{"DatabaseBesideProgram", {"Vornix时间.edb"}, false, "/xdg", "exe"},
        ChoiceCase{"SettingsBesideProgram", {"Vornix时间.ini"}, false, "/xdg", "exe"},
        ChoiceCase{"PortableMarker", {"portable"}, false, "/xdg", "exe"},
        ChoiceCase{"OtherFilesBesideProgram", {"portable.txt", "Vornix时间.cookies"}, false, "/xdg",
                   "/xdg/Vornix时间"},
        ChoiceCase{"XdgDataHome", {}, false, "/xdg", "/xdg/Vornix时间"},
        ChoiceCase{"XdgDataHomeUnset", {}, false, "", "/home/.local/share/Vornix时间"},
        // A relative value is not a valid XDG base folder and is ignored.
        ChoiceCase{"XdgDataHomeRelative", {}, false, "relative/share", "/home/.local/share/Vornix时间"}),
    [](const auto& info) { return std::string(info.param.name); });

// An installed copy in a folder the user cannot write keeps its files in the
// XDG data folder, made on first start and readable by the user only.
TEST_F(DataFolderTest, ReadOnlyProgramFolderUsesTheXdgDataFolder)
{
    fs::permissions(ExeDir(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    DataFolderEnvironment env;
    env.home = Home().string();
    env.xdgDataHome = (root_ / "share").string();

    const fs::path folder = ChooseAppDirectory(ExeDir(), env);
    ASSERT_EQ(folder, root_ / "share" / "Vornix时间");
    std::string error;
    ASSERT_TRUE(EnsureDataDirectory(folder, &error)) << error;
    ASSERT_TRUE(fs::is_directory(folder));
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::is_empty(ExeDir()));
    // A second start finds it there.
    EXPECT_TRUE(EnsureDataDirectory(folder, &error)) << error;
}

TEST_F(DataFolderTest, FolderThatCannotBeMadeIsReported)
{
    Touch(root_ / "a-file");
    std::string error;
    EXPECT_FALSE(EnsureDataDirectory(root_ / "a-file" / "Vornix时间", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vornix
