#include "cli/BusCommand.h"

#include <charconv>

#include "cli/ShownInput.h"
#include "cli/TaskJson.h"

namespace vornix {

namespace {

bool IsFlag(const std::string& key)
{
    return key == "forced" || key == "loop" || key == "stopped";
}

// Keys are option names: a key that could carry a value or a second option
// of its own ("time=x", "in --loop") never reaches the parser.
bool PlainKey(const std::string& key)
{
    if (key.empty() || key.size() > 32 || key.front() == '-')
        return false;
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || c == '-'))
            return false;
    return true;
}

}  // namespace

BusArguments AddArguments(const std::vector<BusOption>& options)
{
    BusArguments r;
    r.arguments.push_back("--add");
    for (const BusOption& o : options) {
        if (!PlainKey(o.key))
            return {{}, "未知选项“" + ShownInput("--" + o.key) + "”（--help 列出全部命令）"};
        const std::string name = "--" + o.key;
        if (o.flag) {
            if (!IsFlag(o.key))
                return {{}, name + " 需要一个值"};
            if (*o.flag)
                r.arguments.push_back(name);
        } else if (o.text) {
            // Inline, so a value that looks like an option stays a value.
            r.arguments.push_back(name + "=" + *o.text);
        } else {
            return {{}, name + " 的值应为文字（开关用真假值）"};
        }
    }
    return r;
}

std::vector<std::string> RowArguments(const std::string& command, const std::vector<std::uint32_t>& rows)
{
    std::vector<std::string> args{command};
    for (std::uint32_t row : rows)
        args.push_back(std::to_string(row));
    return args;
}

std::vector<BusRow> ReadListRows(const std::string& out)
{
    std::vector<BusRow> rows;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(start, end - start);
        start = end + 1;
        // row \t started \t time \t popup; the texts hold no tab or line break.
        const std::size_t a = line.find('\t');
        const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        const std::size_t c = b == std::string::npos ? b : line.find('\t', b + 1);
        if (c == std::string::npos)
            continue;
        BusRow row;
        const auto [ptr, ec] = std::from_chars(line.data(), line.data() + a, row.row);
        if (ec != std::errc() || ptr != line.data() + a)
            continue;
        row.started = line.substr(a + 1, b - a - 1) == "1";
        row.time = line.substr(b + 1, c - b - 1);
        row.popup = line.substr(c + 1);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<BusError> BusErrorOf(const CommandOutcome& outcome)
{
    if (outcome.exitCode == 0)
        return std::nullopt;
    std::string message = outcome.err;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return BusError{outcome.exitCode == 2 ? kBusErrorUsage : kBusErrorFailed, message};
}

std::optional<BusError> CheckImportSize(std::size_t bytes)
{
    if (bytes <= kMaxImportBytes)
        return std::nullopt;
    return BusError{kBusErrorFailed, "标准输入太大（最多 " + std::to_string(kMaxImportBytes) + " 字节）"};
}

}  // namespace vornix
