#pragma once
// SHA-256 (FIPS 180-4), for checking a downloaded file against the digest
// its release page announces.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vornix {

class Sha256 {
public:
    Sha256();
    void Update(const void* data, std::size_t size);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    std::array<std::uint8_t, 32> Final();

    // Lower-case hex digest of a byte string.
    static std::string Hex(std::string_view bytes);
    // Lower-case hex digest of a file's bytes; nothing if it cannot be read.
    static std::optional<std::string> HexOfFile(const std::filesystem::path& file);

private:
    void Block(const std::uint8_t* p);

    std::array<std::uint32_t, 8> h_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace vornix
