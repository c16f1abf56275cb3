/*
 * Resolves the task database password from the settings file through ProfileFile. One form reports
 * an unreadable settings file to the caller; the other hides that case behind the built-in
 * password.
 */
#include "tasks/TaskDatabasePassword.h"

#include "platform/ProfileFile.h"

namespace vornix {

namespace {
// 21 GBK bytes.
constexpr const char* kBuiltInPassword = "Vornix时间任务库密钥!";
}  // namespace

std::string TaskDatabasePassword(const std::filesystem::path& settingsFile)
{
    std::string error;
    // The error text is dropped, so an unreadable settings file yields the built-in password just
    // as a missing key does.
    return TaskDatabasePassword(settingsFile, error).value_or(kBuiltInPassword);
}

std::optional<std::string> TaskDatabasePassword(const std::filesystem::path& settingsFile,
                                                std::string& error)
{
    const ProfileFile settings = ProfileFile::Load(settingsFile);
    if (settings.ReadFailed()) {
        error = "无法读取设置文件 " + settingsFile.string() + "：" + settings.ReadError();
        return std::nullopt;
    }
    auto value = settings.Read("数据库", "密码");
    // An empty value would leave the file unprotected: keep the built-in one.
    if (!value || value->empty())
        return kBuiltInPassword;
    return *value;
}

}  // namespace vornix
