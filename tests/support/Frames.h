/*
 * Builds answers as kind;digest;digest;length;length;payload, where the first digest and length
 * describe the payload as sent and the second pair the text it stands for. It also wraps received
 * bytes for the client.
 */
#pragma once
#include <zlib.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/MD5.h"
#include "transport/RawAnswer.h"

// Answers framed the way the server frames them, for feeding the client exact bytes.
namespace dvx::test {

inline std::string Md5Hex(std::string_view bytes) {
    String digest;
    // Throws instead of returning an empty digest when MD5::Digest reports failure.
    if (!MD5::Digest(bytes, digest)) throw std::runtime_error("MD5 failed");
    return digest.ToUtf8();
}

// compressBound gives the worst-case deflated size, so compress2 has room; it writes the actual
// size back into size, and out is trimmed to it.
inline std::string Deflate(std::string_view text, int level = Z_DEFAULT_COMPRESSION) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), level) != Z_OK) {
        throw std::runtime_error("compress2 failed");
    }
    out.resize(size);
    return out;
}

// Uncompressed, the payload and the text are the same bytes, so both digests and both lengths
// repeat; a 5-byte body gives ...;5;5;body.
inline std::string FramePlain(std::string_view body) {
    const std::string digest = Md5Hex(body);
    const std::string length = std::to_string(body.size());
    return "uncompressed;" + digest + ";" + digest + ";" + length + ";" + length + ";" + std::string(body);
}

inline std::string FrameCompressed(std::string_view text) {
    // Here the first digest and length are of the deflated bytes, the second of the original text.
    const std::string z = Deflate(text);
    return "compressed;" + Md5Hex(z) + ";" + Md5Hex(text) + ";" + std::to_string(z.size()) + ";" +
           std::to_string(text.size()) + ";" + z;
}

// Received bytes as the request procedure leaves them: followed by a zero byte.
inline DorvexMobile::RawAnswer Received(std::string_view bytes) {
    DorvexMobile::RawAnswer raw;
    raw.block.assign(bytes.begin(), bytes.end());
    raw.block.push_back(0);
    // size counts the bytes without the trailing zero.
    raw.size = bytes.size();
    return raw;
}

}  // namespace dvx::test
