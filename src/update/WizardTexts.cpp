/*
 * Builds the wizard's outcome texts and small helpers for it: byte sizes for progress labels,
 * closing and refusal messages, wrapping screenshot steps and a percent-encoded search link. None
 * of them keeps state; each result depends only on its arguments and the constants here.
 */
#include "update/WizardTexts.h"

#include <cmath>
#include <string_view>

#include "tasks/NumberText.h"

namespace vornix {
namespace {

constexpr const char* kSearchAddress = "https://duckduckgo.com/?q=*";

// Appended to the two check failures, the outcomes from which a retry starts the detection again.
const std::string kRetryTail = "\r\n\r\n请点击“完成”按钮关闭升级程序，或点击“重试”按钮重新开始检测。";

}  // namespace

std::string FormatByteSize(std::int64_t n)
{
    static const char* const units[] = {" B", " KB", " MB", "GB"};
    // Each pass divides by 1024 until the value falls below 1024; the unit is that of the pass
    // where it did, and " TB" when none did, so 1536 gives 1.5 with KB and 1024 gives 1 with KB.
    float v = static_cast<float>(n);
    const char* unit = " TB";
    for (const char* u : units) {
        // The small margin makes this the test v < 1024 in single precision, so a value of exactly
        // 1024 moves on to the next unit.
        if (v - 1024.0f < -0.0000001f) {
            unit = u;
            break;
        }
        v = v / 1024.0f;
    }
    return NumberText(RoundHalfAway(static_cast<double>(v), 2)) + unit;
}

std::string ClosingText(UpdateStatus status, const UpdateContext& context,
                        const std::string& savedFilePath)
{
    const std::string& product = context.productName;
    switch (status) {
    case UpdateStatus::NoPage:
        return "检测 " + product + " 在网络上的最新版时" +
               "访问网络失败！请放行本升级程序的网络访问权限，或远程无数据！" + kRetryTail;
    case UpdateStatus::NoVersion:
        return "检测 " + product + " 在网络上的最新版时" +
               "读取远程版本失败，可能远程正在修改版本中，请稍后重试，或远程网页已失效，请联系作者解决此问题！" +
               kRetryTail;
    case UpdateStatus::UpToDate:
        return "本地 " + product + " v" + context.localVersion +
               " 已是最新版。\r\n\r\n请点击“完成”按钮退出升级程序。";
    case UpdateStatus::NoReleasePage:
        return "没有配置发布页，无法检测 " + product +
               " 的最新版：发布页地址只是占位地址，要由发布者换成真实地址。\r\n\r\n"
               "也可以在设置文件的 [更新] 节用“地址=”指定发布页。\r\n\r\n请点击“完成”按钮退出升级程序。";
    case UpdateStatus::DownloadBusy:
        return "下载 " + product +
               " 新版未开始：另一个下载仍在进行，同一时间只能进行一个下载。\r\n\r\n请等它结束后点击“重试”按钮，或点击“完成”按钮退出升级程序。";
    case UpdateStatus::DownloadFailed:
        return "下载 " + product +
               " 新版失败，可能网络阻塞，或被防火墙阻止！\r\n\r\n请点击“重试”按钮重新选择另一条线路下载重试，或点击“完成”按钮退出升级程序。";
    // The default covers NewerFound and DownloadStarted, the outcomes after which a release was
    // saved, and reports the upgrade with the saved path.
    default:
        return product + " 已从 " + context.localVersion + " 升级至 " + context.info.remoteVersion +
               "\r\n\r\n保存地址：" + savedFilePath + "\r\n\r\n请点击“完成”按钮退出升级程序。";
    }
}

std::string RunRefusalText(DownloadTrust trust)
{
    switch (trust) {
    case DownloadTrust::Signed:
        return {};
    case DownloadTrust::HashOnly:
        return "此版本未签名：文件与发布页的SHA-256校验值相符，但只运行签名经过验证的文件。";
    case DownloadTrust::Unchecked:
        return "此版本未签名，发布页也未给出校验值，不会运行已下载文件。";
    case DownloadTrust::HashMismatch:
        return "已下载文件的SHA-256校验值与发布页不符，不会运行已下载文件。";
    case DownloadTrust::BadSignature:
        return "已下载文件的签名不能用受信任的公钥验证，或不是为发布页所列的这个文件名和版本签的，不会运行已下载文件。";
    }
    return {};
}

std::string RunFailedText(const std::string& savedFilePath)
{
    return "未能运行已下载文件，它保存在：\r\n" + savedFilePath;
}

int SteppedScreenshot(int current, int count, int d)
{
    if (count <= 0)
        return current;
    // Example: current 1, count 3, d +1 gives 0, which wraps to 3; current 3, d -1 gives 4, which
    // wraps to 1. With no pictures the index is returned unchanged.
    int next = current - d;
    if (next < 1)
        next = count;
    if (next > count)
        next = 1;
    return next;
}

std::string SearchAddress(const std::string& words)
{
    static const char* hex = "0123456789ABCDEF";
    std::string encoded;
    // Bytes are encoded one by one, so each byte of a UTF-8 character becomes its own %XX in
    // upper-case hex; only letters, digits and - _ . ~ pass unchanged, and "a b" becomes "a%20b".
    for (unsigned char c : words) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    std::string_view address = kSearchAddress;
    std::size_t star = address.find('*');
    // The search address holds exactly one "*", so the pieces on both sides are kept and the
    // encoded words go in its place.
    return std::string(address.substr(0, star)) + encoded + std::string(address.substr(star + 1));
}

}  // namespace vornix
