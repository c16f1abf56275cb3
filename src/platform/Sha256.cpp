/*
 * Computes SHA-256 digests with OpenSSL's EVP interface: incrementally through Update and Final,
 * in one call for a byte string, or over a whole file. A private Context owns the digest context
 * and an ok flag that turns false at the first failing OpenSSL call and then turns every later
 * step into a no-op. HexOfFile reads that flag to turn a failed hash into nullopt.
 */
#include "platform/Sha256.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <vector>

#include "platform/CHandle.h"

namespace vornix {
namespace {

std::string ToHex(const std::uint8_t* bytes, std::size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    hex.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        // High nibble first, so byte 0xa5 becomes "a5" and 32 bytes become 64 characters.
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

}  // namespace

struct Sha256::Context {
    CHandle<EVP_MD_CTX, EVP_MD_CTX_free> md{EVP_MD_CTX_new()};
    bool ok = false;
};

Sha256::Sha256() : context_(std::make_unique<Context>())
{
    context_->ok = context_->md && EVP_DigestInit_ex(context_->md.get(), EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, std::size_t size)
{
    // Once ok is false, later data is skipped rather than fed to a failed context.
    if (context_->ok && size > 0)
        context_->ok = EVP_DigestUpdate(context_->md.get(), data, size) == 1;
}

std::array<std::uint8_t, 32> Sha256::Final()
{
    std::array<std::uint8_t, 32> out{};
    unsigned int n = 0;
    if (context_->ok)
        context_->ok = EVP_DigestFinal_ex(context_->md.get(), out.data(), &n) == 1 && n == out.size();
    return out;
}

std::string Sha256::HexOf(const std::array<std::uint8_t, 32>& digest)
{
    return ToHex(digest.data(), digest.size());
}

std::string Sha256::Hex(std::string_view bytes)
{
    std::array<std::uint8_t, 32> out{};
    unsigned int n = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &n, EVP_sha256(), nullptr) != 1)
        return {};
    return ToHex(out.data(), n);
}

std::optional<std::string> Sha256::HexOfFile(const std::filesystem::path& file)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    Sha256 sha;
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0) {
            // A read interrupted by a signal is retried; any other error makes the result nullopt.
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        sha.Update(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    auto digest = sha.Final();
    if (!ok || !sha.context_->ok)
        return std::nullopt;
    return ToHex(digest.data(), digest.size());
}

}  // namespace vornix
