#pragma once
#include <string>
#include <string_view>

namespace dvx::server {

// How one answer is to be damaged for a test; the default frames it faithfully.
struct FrameDamage {
    bool wrongDigest = false;  // the digest the client checks no longer matches
    bool truncated = false;    // only the first half of the body follows the header
};

// Breaks a document where the client is sure to parse it: inside the first ticket of a
// download, else just inside the document element. A text without markup is left alone.
std::string MalformDocument(std::string document);

// Frames an answer body: "compressed" or "uncompressed", the digest of the bytes as sent, the
// digest of the plain body, the length as sent, the plain length, each ended by ";", then the
// bytes. Both digests and lengths are always filled, so a plain answer repeats them.
std::string FrameAnswer(std::string_view body, bool compress, FrameDamage damage = {});

}  // namespace dvx::server
