/*
 * Reads and writes UTF-16 text files whose first two bytes are taken as the byte-order mark: Open
 * moves past them, WriteText puts the mark into an empty file before any text, and ReadAll checks
 * that it consumed every byte after them.
 */
#include "core/TextFile.h"

#include <bit>

namespace dvx {

// The mark is written as one char16_t, so only a little-endian host puts FF FE on disk.
static_assert(std::endian::native == std::endian::little, "UTF-16 files are written in host order");

bool TextFile::Open(const String& path, FileAccess access, FileDisposition disposition, mode_t mode) {
    return Open(path.ToUtf8(), access, disposition, mode);
}

bool TextFile::Open(const std::string& utf8Path, FileAccess access, FileDisposition disposition, mode_t mode) {
    if (!File<char16_t>::Open(utf8Path, access, disposition, mode)) return false;
    if (SizeInBytes() > 1) SeekToByte(2);
    return true;
}

bool TextFile::WriteText(const char16_t* text, std::size_t length) {
    if (!IsOpen()) return false;
    if (SizeInBytes() == 0) {
        const char16_t mark = kMark;
        if (!Write(&mark, 1)) return false;
    }
    if (length == 0) return true;
    return Write(text, length);
}

bool TextFile::ReadAll(String& target) {
    if (!IsOpen()) return false;
    std::size_t total = 0;
    char16_t block[1024];
    for (;;) {
        std::size_t got = 0;
        if (!Read(block, 1024, &got)) return false;
        if (got == 0) break;
        // A zero character would end the string; what follows it cannot be kept.
        const std::u16string_view piece(block, got);
        target.Append(piece.substr(0, piece.find(u'\0')));
        total += got;
        if (got < 1024) break;
    }
    // Counts every character read, including those dropped after a zero, so a 10-byte file gives 4
    // characters and 4*2+2 == 10; an odd size fails.
    return static_cast<long long>(total * 2 + 2) == SizeInBytes();
}

}  // namespace dvx
