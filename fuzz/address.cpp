// The address helpers of the HTTP client. The host ends at the first '/',
// '?' or '#' after the scheme and never holds user information; the path
// starts with '/' and comes from after the host; the port is a port.
#include <string>

#include "FuzzCheck.h"
#include "update/HttpClient.h"

using namespace vornix;

namespace {

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string_view address = fuzz::AsText(data, size);
    const std::string lower = Lower(address);
    std::size_t start = 0;
    if (lower.starts_with("http://"))
        start = 7;
    else if (lower.starts_with("https://"))
        start = 8;
    const std::size_t end = std::min(address.find_first_of("/?#", start), address.size());
    // Another scheme: nothing to connect to.
    const bool otherScheme = start == 0 && address.find("://") < address.find_first_of("/?#");
    if (otherScheme) {
        FUZZ_CHECK(HttpClient::HostOf(address).empty());
        return 0;
    }
    const std::string authority = lower.substr(start, end - start);

    const std::string host = HttpClient::HostOf(address);
    FUZZ_CHECK(host.find_first_of("/?#@") == std::string::npos);
    FUZZ_CHECK(authority.find(host) != std::string::npos);
    if (!host.empty() && authority.find('@') != std::string::npos)
        FUZZ_CHECK(authority.find(host, authority.rfind('@')) != std::string::npos);

    const std::string path = HttpClient::PathOf(address);
    FUZZ_CHECK(path.starts_with('/'));
    // Everything after the host up to a fragment, with at most a '/' put before it.
    const std::string_view after = address.substr(end, address.find('#', end) - end);
    FUZZ_CHECK(path.ends_with(after) && path.size() <= after.size() + 1);

    const int port = HttpClient::PortOf(address);
    FUZZ_CHECK(port >= 0 && port <= 65535);
    return 0;
}
