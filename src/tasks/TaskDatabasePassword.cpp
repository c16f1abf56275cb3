#include "tasks/TaskDatabasePassword.h"

#include "platform/ProfileFile.h"

namespace vornix {

namespace {
// 21 GBK bytes.
constexpr const char* kBuiltInPassword = "Vornix时间任务库密钥!";
}  // namespace

std::string TaskDatabasePassword(const std::filesystem::path& settingsFile)
{
    auto value = ProfileFile::Load(settingsFile).Read("数据库", "密码");
    // An empty value would leave the file unprotected: keep the built-in one.
    if (!value || value->empty())
        return kBuiltInPassword;
    return *value;
}

}  // namespace vornix
