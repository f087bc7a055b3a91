/*
 * Feeds random and damaged input to the Base64 decoder, the settings text parser and the settings
 * key reader, and checks only bounds and recovery. Decoded output never exceeds three quarters of
 * the input. A parsed document can always take a write that reads back and serialises the same way
 * again. A damaged file reads as default values. Noise is seeded per test, so every run sees the
 * same inputs.
 */
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "core/Base64.h"
#include "core/RegistryKey.h"
#include "core/RegistryText.h"

namespace dvx {
namespace {

// Inputs that are mostly noise, mostly valid, or valid with damage, so that the decoders' deep
// paths are reached and not only their first refusal. The buffers are sized exactly, so the
// sanitizer build reports any read past the input.
class Noise {
public:
    explicit Noise(unsigned seed) : random_(seed) {}

    // The length is drawn from 0 to maxLength inclusive, and each byte is the low 8 bits of the
    // next draw.
    std::string Bytes(std::size_t maxLength) {
        std::string out(random_() % (maxLength + 1), '\0');
        for (auto& b : out) b = static_cast<char>(random_());
        return out;
    }
    std::string FromAlphabet(std::string_view alphabet, std::size_t maxLength) {
        std::string out(random_() % (maxLength + 1), '\0');
        for (auto& b : out) b = alphabet[random_() % alphabet.size()];
        return out;
    }
    // Each edit overwrites a byte, erases 1 to 8 bytes, inserts one syntax character, or inserts a
    // copy of up to 15 bytes; the loop stops once the text is empty, because the position draw
    // divides by its size.
    std::string Damage(std::string text, int edits) {
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = random_() % text.size();
            switch (random_() % 4) {
                case 0: text[at] = static_cast<char>(random_()); break;
                case 1: text.erase(at, 1 + random_() % 8); break;
                case 2: text.insert(at, 1, "\"\\=[]:,\n\r"[random_() % 9]); break;
                default: text.insert(at, text.substr(random_() % text.size(), random_() % 16)); break;
            }
        }
        return text;
    }
    unsigned Next() { return random_(); }

private:
    std::mt19937 random_;
};

TEST(DecoderFuzz, Base64TakesAnyInput) {
    Noise noise(7);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\r\n ";
    for (int round = 0; round < 5000; ++round) {
        // Odd rounds use raw bytes, even rounds use the Base64 alphabet plus padding and
        // whitespace, so decoding goes past the first rejected character.
        const std::string narrow = round % 2 ? noise.Bytes(200) : noise.FromAlphabet(alphabet, 200);
        const std::vector<char> exact(narrow.begin(), narrow.end());
        const auto bytes = Base64Decode(std::string_view(exact.data(), exact.size()));
        // Four characters decode to at most three bytes, so 200 input characters give at most 150
        // bytes.
        ASSERT_LE(bytes.size(), narrow.size() * 3 / 4);

        // Pairs of bytes are joined little-endian into UTF-16 units, and an odd last byte is
        // dropped, so the wide overload sees the same noise.
        std::vector<char16_t> wide(narrow.size() / 2);
        for (std::size_t i = 0; i < wide.size(); ++i) {
            wide[i] = static_cast<char16_t>(static_cast<unsigned char>(narrow[2 * i]) |
                                            (static_cast<unsigned char>(narrow[2 * i + 1]) << 8));
        }
        const auto fromWide = Base64Decode(std::u16string_view(wide.data(), wide.size()));
        ASSERT_LE(fromWide.size(), wide.size() * 3 / 4);
    }
}

TEST(DecoderFuzz, SettingsTextTakesAnyInputAndStaysWritable) {
    Noise noise(11);
    const std::string valid =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\Software\\Dorvex\\DorvexMobile]\n"
        "\"url\"=\"http://h/\\\"x\\\\\"\n"
        "\"maxatt\"=dword:0007a120\n"
        "\"f_s\"=hex:ff,ff,ff,ff,\\\n  ff,ff,ff,ff\n"
        "\"db\"=hex(1):2f,00,78,00\n"
        "\"x\"=hex(7):41,00,00,00\n"
        "[HKEY_CURRENT_USER\\Other]\n\"s_o\"=dword:1\n";
    const char16_t* names[] = {u"url", u"maxatt", u"f_s", u"db", u"x", u"s_o", u""};
    RegistryValue number;
    number.type = RegistryValue::Type::Number;
    number.data = {1, 2, 3, 4};
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        // The rounds cycle through pure noise, the valid document with one to six damages, and
        // text built only from the parser's syntax characters and keywords.
        switch (round % 3) {
            case 0: text = noise.Bytes(300); break;
            case 1: text = noise.Damage(valid, 1 + static_cast<int>(noise.Next() % 6)); break;
            default: text = noise.FromAlphabet("\"\\=[]:,\n\r hexdwor(1)0f", 300); break;
        }
        const std::vector<char> exact(text.begin(), text.end());
        RegistryText doc = RegistryText::Parse(std::string_view(exact.data(), exact.size()));
        // Lookups of each name, including an empty one, only have to return; their results are
        // ignored.
        for (const char16_t* name : names) (void)doc.Find(name);
        // Whatever was there, a write lands and reads back, and the rest survives another parse.
        doc.Set(u"s_o", number);
        const std::string written = doc.Serialize();
        const auto back = RegistryText::Parse(written).Find(u"s_o");
        ASSERT_TRUE(back.has_value()) << text;
        ASSERT_EQ(back->data, number.data) << text;
        ASSERT_EQ(RegistryText::Parse(written).Serialize(), written);
    }
}

TEST(DecoderFuzz, ADamagedSettingsFileReadsAsMissingValues) {
    Noise noise(13);
    test::TempDir dir;
    RegistryKey key;
    const std::string keyLines = "[HKEY_CURRENT_USER\\Software\\Dorvex\\DorvexMobile]\n\"s_o\"=dword:00000002\n";
    for (int round = 0; round < 300; ++round) {
        const std::string junk = noise.Bytes(2000);
        // A fresh file each round: truncating one file over and over makes the file system
        // flush it every time.
        const std::string path = (dir / ("damaged" + std::to_string(round))).string();
        const std::string repaired = path + ".repaired";
        // The first file is pure noise; the repaired one adds the key section after two blank
        // lines.
        std::ofstream(path, std::ios::binary) << junk;
        std::ofstream(repaired, std::ios::binary) << junk << "\n\n" << keyLines;
        ASSERT_TRUE(key.Open(path));
        // With the value unreadable, ReadNumber returns its default of 6; the string and byte
        // reads only have to return.
        EXPECT_EQ(key.ReadNumber(u"s_o", 6), 6u);
        String text;
        key.ReadString(u"url", text);
        std::vector<std::uint8_t> bytes;
        key.ReadBytes(u"f_s", bytes);
        // Damage before the key's lines does not hide them.
        ASSERT_TRUE(key.Open(repaired));
        EXPECT_EQ(key.ReadNumber(u"s_o", 6), 2u);
    }
}

}  // namespace
}  // namespace dvx
