/*
 * Encodes and decodes the frames that a second start and the running copy exchange, and derives
 * the addresses where they meet. Frame builds every message from length-prefixed fields, and
 * Fields parses it, rejecting short or overrunning lengths and any leading tag outside the allowed
 * set. Requests, replies and signals differ only in their tag and field count. FrameReader buffers
 * arriving bytes and releases one payload at a time, failing for good once a frame claims more
 * than its limit. The address helpers cover the drawn address kept in the lock file and the older
 * fixed names and socket paths.
 */
#include "instance/HandOver.h"

#include <charconv>
#include <initializer_list>

#include "cli/TaskJson.h"
#include "platform/Sha256.h"

namespace vornix {

// Whatever an import may hold, the running copy takes in a request.
static_assert(kMaxImportBytes <= kHandOverMaxInput);

namespace {

constexpr std::string_view kRequestTag = "vornix-request-1";
constexpr std::string_view kInputRequestTag = "vornix-request-2";  // the input follows the folder
constexpr std::string_view kReplyTag = "vornix-reply-1";
constexpr std::string_view kReadyTag = "vornix-ready-1";
constexpr std::string_view kGoTag = "vornix-go-1";
constexpr std::string_view kWorkingTag = "vornix-working-1";
constexpr std::size_t kSocketPathMax = 107;  // sun_path less its closing zero

// Writes the low 32 bits of n as four bytes, most significant first: 300 becomes 00 00 01 2C.
void PutLength(std::string& out, std::size_t n)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((n >> shift) & 0xFF);
}

// Reads the first four bytes as a big-endian count; both callers check that at least four bytes
// are there.
std::size_t GetLength(std::string_view bytes)
{
    std::size_t n = 0;
    for (int i = 0; i < 4; ++i)
        n = (n << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return n;
}

// Each field gets its own length prefix, then the whole payload gets one. Fields "ab" and "" give
// the ten-byte payload 00 00 00 02 'a' 'b' 00 00 00 00, preceded by 00 00 00 0A.
std::string Frame(const std::vector<std::string_view>& fields)
{
    std::string payload;
    for (auto f : fields) {
        PutLength(payload, f.size());
        payload += f;
    }
    std::string frame;
    PutLength(frame, payload.size());
    return frame + payload;
}

// The fields after the tag when the payload starts with one of `tags`;
// `tag` then tells which.
std::optional<std::vector<std::string>> Fields(std::string_view payload,
                                               std::initializer_list<std::string_view> tags,
                                               std::string_view* tag = nullptr)
{
    std::vector<std::string> fields;
    // The fields must tile the payload exactly: a trailing fragment shorter than a prefix, or a
    // length running past the end, rejects the whole payload.
    while (!payload.empty()) {
        if (payload.size() < 4)
            return std::nullopt;
        const std::size_t n = GetLength(payload);
        payload.remove_prefix(4);
        if (n > payload.size())
            return std::nullopt;
        fields.emplace_back(payload.substr(0, n));
        payload.remove_prefix(n);
    }
    // An empty payload has no tag and is rejected.
    if (fields.empty())
        return std::nullopt;
    for (std::string_view t : tags) {
        if (fields.front() == t) {
            if (tag)
                *tag = t;
            // Only the tag is dropped, so an allowed tag with nothing after it yields an empty
            // vector, which is what a signal must be.
            fields.erase(fields.begin());
            return fields;
        }
    }
    return std::nullopt;
}

}  // namespace

CommandContext CallerContext(const HandOverRequest& request)
{
    CommandContext context;
    context.workingDirectory = request.workingDirectory;
    context.standardInput = request.input;
    return context;
}

std::string EncodeRequest(const HandOverRequest& request)
{
    // Without input, the first tag and layout are kept. With input, the second tag marks that the
    // field after the folder is the input, not the first argument.
    std::vector<std::string_view> fields{kRequestTag, request.workingDirectory};
    if (request.input)
        fields = {kInputRequestTag, request.workingDirectory, *request.input};
    for (const auto& a : request.arguments)
        fields.emplace_back(a);
    return Frame(fields);
}

std::string EncodeReply(const CommandOutcome& reply)
{
    // The exit code travels as decimal text: -1 is sent as the two bytes "-1".
    const std::string code = std::to_string(reply.exitCode);
    return Frame({kReplyTag, code, reply.out, reply.err});
}

std::optional<HandOverRequest> DecodeRequest(std::string_view payload)
{
    std::string_view tag;
    auto fields = Fields(payload, {kRequestTag, kInputRequestTag}, &tag);
    // A tag-2 request needs at least the folder and the input, a tag-1 request at least the
    // folder. When Fields fails the tag stays empty, and the null check that follows rejects the
    // payload anyway.
    const std::size_t before = tag == kInputRequestTag ? 2 : 1;
    if (!fields || fields->size() < before)
        return std::nullopt;
    HandOverRequest request;
    request.workingDirectory = std::move(fields->front());
    if (tag == kInputRequestTag) {
        request.input = std::move((*fields)[1]);
        // Each part within its own limit: the frame's allows either to take it all.
        if (request.input->size() > kHandOverMaxInput ||
            payload.size() - request.input->size() - 4 > kHandOverMaxArguments)
            return std::nullopt;
    } else if (payload.size() > kHandOverMaxArguments) {
        return std::nullopt;
    }
    // Every field after the folder, and after the input when there is one, becomes an argument, in
    // order.
    request.arguments.assign(std::make_move_iterator(fields->begin() + static_cast<std::ptrdiff_t>(before)),
                             std::make_move_iterator(fields->end()));
    return request;
}

std::optional<CommandOutcome> DecodeReply(std::string_view payload)
{
    auto fields = Fields(payload, {kReplyTag});
    if (!fields || fields->size() != 3)
        return std::nullopt;
    CommandOutcome reply;
    const std::string& code = (*fields)[0];
    // The whole code field must parse as an int: "12x" or an empty field rejects the reply.
    const auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), reply.exitCode);
    if (ec != std::errc() || end != code.data() + code.size())
        return std::nullopt;
    reply.out = std::move((*fields)[1]);
    reply.err = std::move((*fields)[2]);
    return reply;
}

// Working also falls out of the switch, so a value outside the three cases is framed as working
// too.
std::string EncodeSignal(HandOverSignal signal)
{
    switch (signal) {
    case HandOverSignal::Ready:
        return Frame({kReadyTag});
    case HandOverSignal::Go:
        return Frame({kGoTag});
    case HandOverSignal::Working:
        break;
    }
    return Frame({kWorkingTag});
}

std::optional<HandOverSignal> DecodeSignal(std::string_view payload)
{
    std::string_view tag;
    auto fields = Fields(payload, {kReadyTag, kGoTag, kWorkingTag}, &tag);
    // A signal frame is its tag alone; any further field makes it malformed.
    if (!fields || !fields->empty())
        return std::nullopt;
    if (tag == kReadyTag)
        return HandOverSignal::Ready;
    if (tag == kGoTag)
        return HandOverSignal::Go;
    // Once Fields has accepted one of the three tags, only the working tag remains here.
    return HandOverSignal::Working;
}

std::string HandOverAddress(const std::filesystem::path& canonicalDataDirectory, unsigned userId, int slot)
{
    // The path is normalised lexically before hashing, so a/./b and a/b share a key; 24 hex digits
    // of the digest are kept. Example: user 1000, slot 3 gives vornix-1000-<key>-3.
    const std::string key = Sha256::Hex(canonicalDataDirectory.lexically_normal().string()).substr(0, 24);
    return "vornix-" + std::to_string(userId) + "-" + key + "-" + std::to_string(slot);
}

namespace {
constexpr std::string_view kAddressKey = "vornix-address=";
constexpr std::size_t kAddressMax = 100;  // an abstract name, well inside sun_path
}  // namespace

// Each random byte becomes two lowercase hex digits, high nibble first, so the name uses only
// characters that HandOverAddressInLock accepts.
std::string RandomHandOverAddress(unsigned userId, std::string_view randomBytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string name = "vornix-" + std::to_string(userId) + "-";
    for (unsigned char c : randomBytes) {
        name += hex[c >> 4];
        name += hex[c & 0xF];
    }
    return name;
}

std::string HandOverAddressLine(const std::string& address)
{
    return std::string(kAddressKey) + address + "\n";
}

std::optional<std::string> HandOverAddressInLock(std::string_view lockText)
{
    // Scans the lock text line by line and stops at the first complete line that starts with the
    // address key. A malformed name there gives nothing, without looking at later lines.
    for (std::size_t at = 0; at < lockText.size();) {
        std::size_t end = lockText.find('\n', at);
        if (end == std::string_view::npos)
            end = lockText.size();  // a line still being written is not trusted
        else if (lockText.substr(at, kAddressKey.size()) == kAddressKey) {
            const std::string_view name = lockText.substr(at + kAddressKey.size(), end - at - kAddressKey.size());
            // The name must start with vornix-, hold at most 100 bytes and use only lowercase
            // letters, digits and hyphens.
            const bool fits = !name.empty() && name.size() <= kAddressMax &&
                              name.substr(0, 7) == "vornix-" &&
                              name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") ==
                                  std::string_view::npos;
            if (!fits)
                return std::nullopt;
            return std::string(name);
        }
        // On an unterminated last line, end equals the text size, so at moves past it and the loop
        // ends.
        at = end + 1;
    }
    return std::nullopt;
}

// After a failure, arriving bytes are dropped, so the reader never recovers and Next stays empty.
void FrameReader::Feed(std::string_view bytes)
{
    if (!failed_)
        buffer_ += bytes;
}

std::optional<std::string> FrameReader::Next()
{
    if (failed_ || buffer_.size() < 4)
        return std::nullopt;
    const std::size_t n = GetLength(buffer_);
    // The length is checked as soon as its four bytes arrive, before the body, so an oversized
    // frame is refused without being buffered.
    if (n > maxFrame_) {
        failed_ = true;
        buffer_.clear();
        return std::nullopt;
    }
    // Example: with 00 00 00 05 and three more bytes buffered, Next waits; with five, it returns
    // them and keeps any bytes that follow for the next call.
    if (buffer_.size() < 4 + n)
        return std::nullopt;
    std::string payload = buffer_.substr(4, n);
    buffer_.erase(0, 4 + n);
    return payload;
}

// The candidates are tried in order: the runtime folder, then beside the data folder, then /tmp.
// The key here is 16 hex digits, unlike the 24 of HandOverAddress.
std::filesystem::path HandOverSocketPath(const std::filesystem::path& dataDirectory,
                                         const std::string& runtimeDirectory, unsigned userId)
{
    const std::string key = Sha256::Hex(dataDirectory.lexically_normal().string()).substr(0, 16);
    // An empty or relative runtime folder is skipped, as is a path that would not fit a socket
    // address.
    if (!runtimeDirectory.empty() && runtimeDirectory.front() == '/') {
        auto path = std::filesystem::path(runtimeDirectory) / ("vornix-" + key);
        if (path.string().size() <= kSocketPathMax)
            return path;
    }
    // The spot beside the data folder is used only when the data folder path is absolute and the
    // whole path fits.
    auto beside = dataDirectory / "Vornix时间.socket";
    if (beside.is_absolute() && beside.string().size() <= kSocketPathMax)
        return beside;
    return std::filesystem::path("/tmp") / ("vornix-" + std::to_string(userId) + "-" + key);
}

}  // namespace vornix
