#include "core/MD5.h"

#include <openssl/evp.h>

namespace dvx {

MD5::~MD5() { Release(); }

void MD5::Release() noexcept {
    EVP_MD_CTX_free(context_);
    context_ = nullptr;
}

bool MD5::Start() {
    Release();
    context_ = EVP_MD_CTX_new();
    if (!context_) return false;
    if (EVP_DigestInit_ex(context_, EVP_md5(), nullptr) != 1) {
        Release();
        return false;
    }
    return true;
}

bool MD5::Add(const void* bytes, std::size_t length) {
    if (!context_ || (!bytes && length > 0)) return false;
    return length == 0 || EVP_DigestUpdate(context_, bytes, length) == 1;
}

bool MD5::Finish(String* target) {
    if (!context_) return false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context_, digest, &size) != 1 || size != 16) return false;
    if (target) {
        static constexpr char16_t kHex[] = u"0123456789abcdef";
        char16_t text[33] = {};
        for (unsigned i = 0; i < 16; ++i) {
            text[2 * i] = kHex[digest[i] >> 4];
            text[2 * i + 1] = kHex[digest[i] & 0xF];
        }
        try {
            target->Assign(std::u16string_view(text, 32));
        } catch (...) {
            Release();
            return false;
        }
    }
    Release();
    return true;
}

bool MD5::Digest(const void* bytes, std::size_t length, String& target) {
    MD5 md5;
    String text;
    if (!md5.Start() || !md5.Add(bytes, length) || !md5.Finish(&text)) return false;
    target = std::move(text);
    return true;
}

bool PasswordDigest(const String& password, String& target) {
    try {
        return MD5::Digest(password.ToUtf8(), target);
    } catch (...) {
        return false;
    }
}

}  // namespace dvx
