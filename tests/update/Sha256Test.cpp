/*
 * Checks the SHA-256 helper against a table of known digests in two ways: once through the
 * one-call Hex, and once by feeding the same bytes to Update in uneven pieces and hex-encoding
 * Final by hand. A second test hashes a file's bytes and expects no value for a missing file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "fakes/TempHome.h"
#include "platform/Sha256.h"

namespace vornix {
namespace {

struct DigestCase {
    std::string input;
    const char* hex;
};

class Sha256Digest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(Sha256Digest, MatchesKnownDigests)
{
    const auto& c = GetParam();
    EXPECT_EQ(Sha256::Hex(c.input), c.hex);
    // The same bytes fed in uneven pieces give the same digest.
    Sha256 pieces;
    // Piece lengths run 1, 4, 13, 6, 2, 7, 5, 16, and so on, and stay within 1..17, so pieces
    // straddle the 64-byte block edges. substr clamps the last piece to whatever is left, and the
    // empty input makes no Update call at all.
    for (std::size_t i = 0, step = 1; i < c.input.size(); i += step, step = step * 3 % 17 + 1)
        pieces.Update(std::string_view(c.input).substr(i, step));
    std::string hex;
    for (auto b : pieces.Final()) {
        static const char* digits = "0123456789abcdef";
        // The high nibble comes first and the digits are lowercase, which matches the table's
        // strings.
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    EXPECT_EQ(hex, c.hex);
}

// Lengths 55, 56, 63, 64 and 65 sit on the padding edges. 55 bytes is the longest message whose
// padding and length still fit in one 64-byte block.
INSTANTIATE_TEST_SUITE_P(Table, Sha256Digest, ::testing::Values(
    DigestCase{"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    DigestCase{"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    DigestCase{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    DigestCase{std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
    DigestCase{std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
    DigestCase{std::string(63, 'x'), "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
    DigestCase{std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
    DigestCase{std::string(65, 'x'), "9537c5fdf120482f7d58d25e9ed583f52c02b4e304ea814db1633ad565aed7e9"},
    DigestCase{std::string(119, 'x'), "000b48d4edf0fa7bee3c6236ecd2785baa5db4eeb8bb54341b029e0d9fa5fb0c"},
    DigestCase{std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}));

TEST(Sha256File, HashesFileBytesAndReportsUnreadableFiles)
{
    test::TempHome home;
    auto path = home.Dir() / "f.bin";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // hashing starts.
    std::ofstream(path, std::ios::binary) << "abc";
    EXPECT_EQ(Sha256::HexOfFile(path), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_FALSE(Sha256::HexOfFile(home.Dir() / "missing").has_value());
}

}  // namespace
}  // namespace vornix
