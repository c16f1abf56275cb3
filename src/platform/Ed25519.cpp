/*
 * Ed25519 key generation, signing and verification through OpenSSL's EVP interface, with raw keys
 * and signatures passed as byte strings. Helpers turn raw keys into EVP_PKEY handles that free
 * themselves. The file forms map the file read-only and sign or verify its bytes in one pass.
 */
#include "platform/Ed25519.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <functional>
#include <memory>

#include "platform/CHandle.h"

namespace vornix {
namespace {

using Key = CHandle<EVP_PKEY, EVP_PKEY_free>;
using MdContext = CHandle<EVP_MD_CTX, EVP_MD_CTX_free>;

const unsigned char* Bytes(std::string_view s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

Key SecretKey(std::string_view secret)
{
    // A key of the wrong length gives a null handle, which every caller treats as failure.
    if (secret.size() != Ed25519::kKeyBytes)
        return nullptr;
    return Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, Bytes(secret), secret.size()));
}

Key PublicKey(std::string_view pub)
{
    if (pub.size() != Ed25519::kKeyBytes)
        return nullptr;
    return Key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, Bytes(pub), pub.size()));
}

std::optional<std::string> RawPublic(EVP_PKEY* key)
{
    // The size goes in and comes back out: OpenSSL writes the length it filled, and anything short
    // of a full key is refused.
    std::string out(Ed25519::kKeyBytes, '\0');
    std::size_t n = out.size();
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(out.data()), &n) != 1 ||
        n != out.size())
        return std::nullopt;
    return out;
}

// Runs use() over the file's bytes, mapped read-only; false when it cannot be mapped.
bool WithFileBytes(const std::filesystem::path& file, const std::function<bool(std::string_view)>& use)
{
    // Only regular files are used, so a directory or device fails after fstat.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    auto size = static_cast<std::size_t>(st.st_size);
    // mmap refuses a zero length, so an empty file is handed over as an empty view without
    // mapping.
    if (size == 0) {
        ::close(fd);
        return use({});
    }
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return false;
    // The bytes are mapped only while use runs, so the view must not be kept after it returns.
    bool result = use(std::string_view(static_cast<const char*>(map), size));
    ::munmap(map, size);
    return result;
}

}  // namespace

std::optional<Ed25519KeyPair> Ed25519::Generate()
{
    CHandle<EVP_PKEY_CTX, EVP_PKEY_CTX_free> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* raw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
        return std::nullopt;
    // The key is owned from here on, so every early return frees it.
    Key key(raw);
    Ed25519KeyPair pair;
    pair.secretKey.assign(kKeyBytes, '\0');
    std::size_t n = kKeyBytes;
    if (EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char*>(pair.secretKey.data()), &n) != 1 ||
        n != kKeyBytes)
        return std::nullopt;
    auto pub = RawPublic(key.get());
    if (!pub)
        return std::nullopt;
    pair.publicKey = *pub;
    return pair;
}

std::optional<std::string> Ed25519::PublicKeyOf(std::string_view secretKey)
{
    Key key = SecretKey(secretKey);
    if (!key)
        return std::nullopt;
    return RawPublic(key.get());
}

std::optional<std::string> Ed25519::Sign(std::string_view secretKey, std::string_view message)
{
    Key key = SecretKey(secretKey);
    MdContext md(EVP_MD_CTX_new());
    // The digest argument stays null: Ed25519 hashes internally and works only through the
    // one-shot DigestSign and DigestVerify calls.
    if (!key || !md || EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return std::nullopt;
    std::string signature(kSignatureBytes, '\0');
    std::size_t n = signature.size();
    if (EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(signature.data()), &n, Bytes(message),
                       message.size()) != 1 ||
        n != kSignatureBytes)
        return std::nullopt;
    return signature;
}

bool Ed25519::Verify(std::string_view publicKey, std::string_view signature, std::string_view message)
{
    // A signature of the wrong length fails before any key is built.
    if (signature.size() != kSignatureBytes)
        return false;
    Key key = PublicKey(publicKey);
    MdContext md(EVP_MD_CTX_new());
    if (!key || !md || EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only a return of 1 means valid; 0 for a bad signature and negative errors both give false.
    return EVP_DigestVerify(md.get(), Bytes(signature), signature.size(), Bytes(message), message.size()) == 1;
}

bool Ed25519::VerifyFile(std::string_view publicKey, std::string_view signature,
                         const std::filesystem::path& file)
{
    // A file that cannot be mapped counts as not verified.
    return WithFileBytes(file, [&](std::string_view bytes) { return Verify(publicKey, signature, bytes); });
}

std::optional<std::string> Ed25519::SignFile(std::string_view secretKey, const std::filesystem::path& file)
{
    std::optional<std::string> signature;
    // The callback's result goes unused; signature stays empty when the file cannot be mapped or
    // Sign fails.
    WithFileBytes(file, [&](std::string_view bytes) {
        signature = Sign(secretKey, bytes);
        return true;
    });
    return signature;
}

}  // namespace vornix
