// The client's own MD5 against the digests the reference server puts in its answers' headers,
// where a slip in the padding or in carrying a block over between pieces would show.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/MD5.h"
#include "server/Codec.h"

namespace dvx {
namespace {

std::string Ours(std::string_view bytes) {
    String digest;
    if (!MD5::Digest(bytes, digest)) return "failed";
    return digest.ToUtf8();
}

TEST(MD5, AgreesWithTheServerAtEveryLengthAroundTheBlockAndPaddingEdges) {
    std::mt19937 random(27);
    std::string bytes(200, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        const std::string_view input(bytes.data(), length);
        EXPECT_EQ(Ours(input), server::Md5Hex(input)) << length << " bytes";
    }
}

TEST(MD5, AgreesWithTheServerOverALargeAnswerFedInUnevenPieces) {
    std::mt19937 random(5);
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    MD5 md5;
    ASSERT_TRUE(md5.Start());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t piece = std::min<std::size_t>(random() % 5000, bytes.size() - at);
        ASSERT_TRUE(md5.Add(bytes.data() + at, piece));
        at += piece;
    }
    String digest;
    ASSERT_TRUE(md5.Finish(&digest));
    EXPECT_EQ(digest.ToUtf8(), server::Md5Hex(bytes));
}

}  // namespace
}  // namespace dvx
