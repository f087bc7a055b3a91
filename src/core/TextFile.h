#pragma once
#include "core/File.h"

namespace dvx {

// A UTF-16 little-endian text file that starts with the byte-order mark FF FE (Login.XML).
class TextFile : public File<char16_t> {
public:
    static constexpr char16_t kMark = 0xFEFF;

    // As File::Open; then, when the file holds more than one byte, reading starts at byte 2,
    // after the mark (whatever the first two bytes are).
    bool Open(const String& path, FileAccess access, FileDisposition disposition, mode_t mode = 0644) override;
    bool Open(const std::string& utf8Path, FileAccess access, FileDisposition disposition,
              mode_t mode = 0644) override;

    // Writes the mark first when the file is empty, then the characters without a terminator.
    bool WriteText(const char16_t* text, std::size_t length);
    bool WriteText(const String& text) { return WriteText(text.c_str(), text.Length()); }
    // Appends the rest of the file to target; true only when the whole file after the mark
    // was read.
    bool ReadAll(String& target);
};

}  // namespace dvx
