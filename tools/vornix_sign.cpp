// The release publisher's command. "keygen KEYFILE" makes a key pair, keeps
// the secret key in KEYFILE (readable by the user only) and prints the public
// key; "sign KEYFILE FILE VERSION [NAME]" prints the checks part of FILE's
// mirror entry, signed for that version and file name (FILE's own name
// unless NAME is given); "public KEYFILE" prints the public key again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/Base64.h"
#include "platform/Ed25519.h"
#include "platform/Sha256.h"
#include "update/ReleaseCheck.h"

namespace {

using namespace vornix;

int Usage()
{
    std::fprintf(stderr,
                 "usage: vornix-sign keygen KEYFILE      make a key pair, print the public key\n"
                 "       vornix-sign public KEYFILE      print the public key of KEYFILE\n"
                 "       vornix-sign sign KEYFILE FILE VERSION [NAME]\n"
                 "                                       print the checks part of FILE's mirror entry,\n"
                 "                                       signed for VERSION and NAME (default: FILE's name)\n");
    return 2;
}

std::optional<std::string> ReadSecretKey(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), {});
    auto key = Base64Decode(text);
    if (!key || key->size() != Ed25519::kKeyBytes)
        return std::nullopt;
    return key;
}

int Keygen(const char* path)
{
    auto pair = Ed25519::Generate();
    if (!pair) {
        std::fprintf(stderr, "vornix-sign: no key pair could be made\n");
        return 1;
    }
    // Never over an existing key: a lost secret key cannot be made again.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        std::perror(path);
        return 1;
    }
    std::string text = Base64Encode(pair->secretKey) + "\n";
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        std::perror(path);
        return 1;
    }
    std::printf("%s\n", Base64Encode(pair->publicKey).c_str());
    return 0;
}

int Public(const char* path)
{
    auto secret = ReadSecretKey(path);
    auto pub = secret ? Ed25519::PublicKeyOf(*secret) : std::nullopt;
    if (!pub) {
        std::fprintf(stderr, "vornix-sign: %s holds no secret key\n", path);
        return 1;
    }
    std::printf("%s\n", Base64Encode(*pub).c_str());
    return 0;
}

int Sign(const char* keyPath, const char* file, const char* version, const char* name)
{
    const ReleaseIdentity identity{name ? name : std::filesystem::path(file).filename().string(), version};
    auto secret = ReadSecretKey(keyPath);
    if (!secret) {
        std::fprintf(stderr, "vornix-sign: %s holds no secret key\n", keyPath);
        return 1;
    }
    auto digest = Sha256::HexOfFile(file);
    if (!digest) {
        std::fprintf(stderr, "vornix-sign: %s cannot be read\n", file);
        return 1;
    }
    const std::string text = SignedReleaseText(identity, *digest);
    if (text.empty()) {
        std::fprintf(stderr, "vornix-sign: the name and the version must be given, each on one line\n");
        return 2;
    }
    auto signature = Ed25519::Sign(*secret, text);
    if (!signature) {
        std::fprintf(stderr, "vornix-sign: no signature could be made\n");
        return 1;
    }
    std::printf("sha256:%s ed25519:%s\n", digest->c_str(), Base64Encode(*signature).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "keygen" && argc == 3)
        return Keygen(argv[2]);
    if (command == "public" && argc == 3)
        return Public(argv[2]);
    if (command == "sign" && (argc == 5 || argc == 6))
        return Sign(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : nullptr);
    return Usage();
}
