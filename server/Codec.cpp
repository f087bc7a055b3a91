/*
 * Byte-level helpers: an MD5 digest written as lowercase hex through OpenSSL's EVP interface,
 * Base64 with the standard alphabet and "=" padding plus a lenient decoder, and zlib-format
 * compression and decompression. The functions share no state; each takes and returns raw bytes in
 * std::string. Failures reported by OpenSSL or zlib are thrown as std::runtime_error, while the
 * Base64 functions never throw.
 */
#include "server/Codec.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace dvx::server {

std::string Md5Hex(std::string_view bytes) {
    // The unique_ptr frees the context on every path out, including the throw below.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    // The || chain stops at the first failing step, and a null context fails before any EVP call
    // is made.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest.data(), &size) != 1) {
        throw std::runtime_error("MD5 digest failed");
    }
    // Each digest byte becomes two digits, high nibble first, so 0x3f gives "3f"; MD5's 16 bytes
    // give 32 characters.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0f];
    }
    return hex;
}

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns -1 for any character outside the alphabet, which the decoder then skips.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    // Four characters for each started group of three bytes: 5 bytes reserve (5 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Each whole group packs three bytes into 24 bits and emits four 6-bit alphabet indexes, the
    // top bits first.
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                     (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // With one byte left, two characters and "==" are written; with two bytes, three characters
    // and "=". For "M" (0x4D), v is 0x4D0000, giving indexes 19 and 16, so the output is "TQ==".
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    // bits counts the undecoded low bits of buffer. A byte is emitted as soon as 8 are waiting, so
    // bits stays below 8 between characters. Bits shifted out of the top of the unsigned value
    // were already emitted.
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        // Decoding ends at the first "="; any leftover bits, always fewer than 8, are dropped.
        if (c == '=') break;
        int v = Base64Value(c);
        if (v < 0) continue;
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    return out;
}

std::string Deflate(std::string_view bytes, int level) {
    // compressBound gives the worst-case output size. compress2 writes the real size back into
    // size, and out is cut down to it.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), level);
    if (rc != Z_OK) throw std::runtime_error("deflate failed");
    out.resize(size);
    return out;
}

std::string Inflate(std::string_view bytes) {
    // Zero-initialised, so zlib uses its default allocators.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) throw std::runtime_error("inflate set-up failed");
    // inflateEnd runs on every exit, including each throw below.
    std::unique_ptr<z_stream, decltype(&inflateEnd)> guard(&stream, inflateEnd);
    // zlib's next_in is not const, but inflate only reads the input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    std::array<char, 16384> chunk{};
    int rc = Z_OK;
    // Inflates 16 KB at a time and appends whatever each pass produced, until zlib reports the
    // stream's end.
    while (rc != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) throw std::runtime_error("damaged zlib stream");
        out.append(chunk.data(), chunk.size() - stream.avail_out);
        // An OK result with all input consumed and output space still free means zlib is waiting
        // for more input: the data ended before the stream did. Empty input makes inflate return
        // Z_BUF_ERROR, which is thrown as damaged.
        if (rc == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            throw std::runtime_error("truncated zlib stream");
        }
    }
    return out;
}

}  // namespace dvx::server
