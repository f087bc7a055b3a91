/*
 * Builds the framed answers the server sends, damaged on request. FrameAnswer optionally deflates
 * the body, writes both MD5 digests and both lengths into a header of ";"-ended fields, and
 * appends the bytes. MalformDocument breaks a document's markup before it is framed.
 */
#include "server/Framing.h"

#include "server/Codec.h"

namespace dvx::server {
namespace {
std::string Spoiled(std::string digest) {
    // Swapping the first character between '0' and '1' always yields a character different from
    // the true one, so the digest can no longer match.
    digest[0] = digest[0] == '0' ? '1' : '0';
    return digest;
}
}  // namespace

std::string MalformDocument(std::string document) {
    size_t at = document.find("<ticket>");
    if (at != std::string::npos) {
        // 8 is the length of "<ticket>", so the broken markup starts right inside the first
        // ticket.
        at += 8;
    } else {
        at = document.find('<');
        while (at != std::string::npos && document.compare(at, 2, "<?") == 0) at = document.find('<', at + 1);
        if (at == std::string::npos) return document;
        at = document.find('>', at);
        if (at == std::string::npos) return document;
        ++at;
    }
    document.insert(at, "<broken></mismatched>");
    return document;
}

std::string FrameAnswer(std::string_view body, bool compress, FrameDamage damage) {
    std::string sent = compress ? Deflate(body) : std::string(body);
    std::string sentDigest = Md5Hex(sent);
    std::string plainDigest = compress ? Md5Hex(body) : sentDigest;
    if (damage.wrongDigest) {
        // Spoil the digest that the client checks for this kind of answer.
        if (compress) sentDigest = Spoiled(sentDigest);
        else plainDigest = Spoiled(plainDigest);
    }
    std::string framed = compress ? "compressed;" : "uncompressed;";
    framed += sentDigest + ";" + plainDigest + ";" + std::to_string(sent.size()) + ";" +
              std::to_string(body.size()) + ";";
    // The header still states the full lengths, so a truncated answer promises more than it
    // carries. For example, 100 sent bytes are announced as 100 but only 50 follow.
    framed.append(sent, 0, damage.truncated ? sent.size() / 2 : sent.size());
    return framed;
}

}  // namespace dvx::server
