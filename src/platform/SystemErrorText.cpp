/*
 * Turns an errno value or std::error_code into a message. A few common file errors get fixed
 * Chinese texts, and anything else falls back to the C library's or the category's own message, so
 * the error_code form forwards only generic and system codes.
 */
#include "platform/SystemErrorText.h"

#include <cerrno>
#include <cstring>

namespace vornix {

std::string SystemErrorText(int errnum)
{
    switch (errnum) {
    case ENOENT:
        return "文件或文件夹不存在";
    case EACCES:
    case EPERM:
        return "没有权限";
    case ENOSPC:
        return "磁盘空间不足";
    case EROFS:
        return "只读文件系统，不能写入";
    case ENOTDIR:
        return "路径中的一部分不是文件夹";
    case EEXIST:
        return "已经存在";
    case EISDIR:
        return "是一个文件夹";
    default:
        break;
    }
    // strerror is not thread-safe; strerror_r (GNU form) is.
    char buffer[256];
    // The GNU strerror_r may return buffer or a static string; either way the std::string copies
    // it before buffer goes out of scope.
    return ::strerror_r(errnum, buffer, sizeof buffer);
}

std::string SystemErrorText(const std::error_code& ec)
{
    // A zero code is false and, like any other category, goes to message().
    if (ec && (ec.category() == std::generic_category() || ec.category() == std::system_category()))
        return SystemErrorText(ec.value());
    return ec.message();
}

}  // namespace vornix
