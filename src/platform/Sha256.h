#pragma once
// SHA-256 through OpenSSL's libcrypto, for checking a downloaded file against
// the digest its release page announces.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vornix {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, std::size_t size);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    std::array<std::uint8_t, 32> Final();

    // Lower-case hex of a digest Final gave.
    static std::string HexOf(const std::array<std::uint8_t, 32>& digest);
    // Lower-case hex digest of a byte string.
    static std::string Hex(std::string_view bytes);
    // Lower-case hex digest of a file's bytes; nothing if it cannot be read.
    static std::optional<std::string> HexOfFile(const std::filesystem::path& file);

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace vornix
