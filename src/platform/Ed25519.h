#pragma once
// Ed25519 signatures through OpenSSL's libcrypto: raw 32-byte keys and
// 64-byte signatures over whole messages or whole files.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vornix {

struct Ed25519KeyPair {
    std::string publicKey;   // 32 bytes
    std::string secretKey;   // 32 bytes (the seed)
};

class Ed25519 {
public:
    static constexpr std::size_t kKeyBytes = 32;
    static constexpr std::size_t kSignatureBytes = 64;

    static std::optional<Ed25519KeyPair> Generate();
    // The public key that belongs to a secret key.
    static std::optional<std::string> PublicKeyOf(std::string_view secretKey);
    static std::optional<std::string> Sign(std::string_view secretKey, std::string_view message);
    static bool Verify(std::string_view publicKey, std::string_view signature, std::string_view message);
    // The file is mapped rather than read, so a large file costs no heap.
    static bool VerifyFile(std::string_view publicKey, std::string_view signature,
                           const std::filesystem::path& file);
    static std::optional<std::string> SignFile(std::string_view secretKey, const std::filesystem::path& file);
};

}  // namespace vornix
