/*
 * Implements String, a UTF-16 text kept in a heap buffer of capacity_ + 1 zeroed characters, with
 * length_ cached and recounted only after writable Buffer() access marks it unknown. Methods that
 * rebuild the text make a fresh buffer with AllocateZeroed and hand it over through Adopt, which
 * frees the old one. A source lying in the string's own buffer is therefore copied or fully read
 * before that buffer goes. Appends and inserts grow in place through Reserve. Allocation failures
 * and bad offsets raise with source kSource, while Allocate, Grow and Reserve return false
 * instead.
 */
#include "core/String.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "core/Exception.h"

namespace dvx {
namespace {

constexpr const char* kSource = "DVXString";

[[noreturn]] void OutOfMemory(int line) { Raise(kSource, line, u"Out of memory", E_OUTOFMEMORY); }
[[noreturn]] void OutOfRange(int line) { Raise(kSource, line, u"Offset out of range", E_FAIL); }

std::size_t TextLength(const char16_t* text) noexcept {
    // A null buffer counts as zero characters, so a null String reads as the empty string.
    return text ? std::char_traits<char16_t>::length(text) : 0;
}

// One character more than asked, always zero: a caller that fills every character it asked
// for still leaves a terminated text, and a request for 0 still gives a buffer.
char16_t* AllocateZeroed(std::size_t chars) noexcept {
    // Refuses a count whose byte size would not fit in size_t; the caller sees null, as for any
    // failed allocation.
    if (chars >= SIZE_MAX / sizeof(char16_t)) return nullptr;
    return static_cast<char16_t*>(std::calloc(chars + 1, sizeof(char16_t)));
}

}  // namespace

FormatArg::FormatArg(const String& v) noexcept : kind(Kind::Wide), wide(v.Buffer()) {}

String::String(const char16_t* text) { Assign(text); }

String::String(std::u16string_view text) { Assign(text); }

String::String(const String& other) {
    // A null source leaves this string null rather than allocating an empty buffer, so IsNull
    // carries over to the copy.
    if (other.buffer_) Assign(other.View());
}

String::String(String&& other) noexcept
    : buffer_(other.buffer_), capacity_(other.capacity_), length_(other.length_), lengthKnown_(other.lengthKnown_) {
    // Nulling the source's pointer before Clear keeps Clear from freeing the buffer now owned
    // here; the source ends null with a known length of zero.
    other.buffer_ = nullptr;
    other.Clear();
}

String& String::operator=(const String& other) {
    if (this != &other) {
        // A null source makes this string null too, instead of copying an empty text.
        if (other.buffer_) Assign(other.View());
        else Clear();
    }
    return *this;
}

String& String::operator=(String&& other) noexcept {
    if (this != &other) {
        Clear();
        buffer_ = other.buffer_;
        capacity_ = other.capacity_;
        length_ = other.length_;
        lengthKnown_ = other.lengthKnown_;
        other.buffer_ = nullptr;
        other.Clear();
    }
    return *this;
}

String& String::operator=(const char16_t* text) {
    Assign(text);
    return *this;
}

String::~String() { Clear(); }

String String::FromUtf8(std::string_view utf8) { return String(dvx::FromUtf8(utf8)); }

void String::Clear() noexcept {
    std::free(buffer_);
    buffer_ = nullptr;
    capacity_ = 0;
    length_ = 0;
    lengthKnown_ = true;
}

void String::Adopt(char16_t* buffer, std::size_t capacity, std::size_t length) noexcept {
    // Takes the buffer without copying; Clear later releases it with free. Clear has just set
    // lengthKnown_, so the given length is trusted.
    Clear();
    buffer_ = buffer;
    capacity_ = capacity;
    length_ = length;
}

bool String::Allocate(std::size_t chars) noexcept {
    // The old text goes first, so a failed allocation leaves the string null and returns false.
    Clear();
    char16_t* fresh = AllocateZeroed(chars);
    if (!fresh) return false;
    Adopt(fresh, chars, 0);
    return true;
}

bool String::Grow(std::size_t chars) noexcept {
    if (!buffer_) return Allocate(chars);
    if (chars >= SIZE_MAX / sizeof(char16_t)) return false;
    // The current length decides below whether the text fits the new size or is cut.
    const std::size_t length = Length();
    // Never a zero size: realloc would free the buffer and hand back null.
    auto* grown = static_cast<char16_t*>(std::realloc(buffer_, (chars + 1) * sizeof(char16_t)));
    if (!grown) return false;
    buffer_ = grown;
    capacity_ = chars;
    // Growing keeps the text and its terminator and zeroes everything after it up to index chars:
    // length 3 grown to 8 zeroes indices 4 through 8.
    if (chars > length) {
        std::memset(buffer_ + length + 1, 0, (chars - length) * sizeof(char16_t));
    } else {
        // Capacity counts the terminator, so a text that no longer fits keeps chars - 1
        // characters: a 5-character text given 3 keeps 2.
        length_ = chars > 0 ? chars - 1 : 0;  // shrunk: the text ends inside
        buffer_[length_] = u'\0';
    }
    buffer_[chars] = u'\0';
    return true;
}

bool String::Reserve(std::size_t chars) noexcept {
    if (buffer_ && chars <= capacity_) return true;
    if (!buffer_) {
        char16_t* fresh = AllocateZeroed(chars);
        if (!fresh) return false;
        Adopt(fresh, chars, 0);
        return true;
    }
    // Grows by at least half the current capacity, so repeated appends reallocate rarely: capacity
    // 10 asked for 12 becomes 15.
    std::size_t target = std::max(chars, capacity_ + capacity_ / 2);
    // If the geometric size would overflow, falls back to exactly what was asked, and gives up
    // only if even that does not fit.
    if (target >= SIZE_MAX / sizeof(char16_t)) target = chars;
    if (target >= SIZE_MAX / sizeof(char16_t)) return false;
    auto* grown = static_cast<char16_t*>(std::realloc(buffer_, (target + 1) * sizeof(char16_t)));
    if (!grown) return false;
    // Zeroes indices capacity_ + 1 through target, the part realloc added, keeping the extra
    // trailing zero; the text and length_ are untouched.
    std::memset(grown + capacity_ + 1, 0, (target - capacity_) * sizeof(char16_t));
    buffer_ = grown;
    capacity_ = target;
    return true;
}

void String::Assign(const char16_t* text) { Assign(std::u16string_view(text ? text : u"")); }

void String::Assign(std::u16string_view text) {
    text = text.substr(0, text.find(u'\0'));  // the string ends at a zero character
    // The text may point into our own buffer; copy before freeing.
    char16_t* fresh = AllocateZeroed(text.size() + 1);
    if (!fresh) {
        // The old text is dropped before raising, so the string is left null.
        Clear();
        OutOfMemory(681);
    }
    std::memcpy(fresh, text.data(), text.size() * sizeof(char16_t));
    Adopt(fresh, text.size() + 1, text.size());
}

void String::AssignAnsi(const char* bytes, int count) {
    Clear();
    const std::size_t n = count < 0 ? (bytes ? std::strlen(bytes) : 0) : static_cast<std::size_t>(count);
    // A null or empty input raises rather than giving an empty string.
    if (!bytes || n == 0) Raise(kSource, 609, u"ASCII to UNICODE conversion failed", E_FAIL);
    std::u16string wide = dvx::FromUtf8(std::string_view(bytes, n));
    // find gives npos when there is no zero, so min keeps the whole converted text.
    wide.resize(std::min(wide.size(), wide.find(u'\0')));
    char16_t* fresh = AllocateZeroed(wide.size() + 1);
    if (!fresh) OutOfMemory(614);
    std::memcpy(fresh, wide.data(), wide.size() * sizeof(char16_t));
    Adopt(fresh, wide.size() + 1, wide.size());
}

void String::Append(const char16_t* text) { Append(std::u16string_view(text ? text : u"")); }

void String::Append(std::u16string_view text) {
    text = text.substr(0, text.find(u'\0'));
    if (text.empty()) return;
    const std::size_t length = Length();
    const std::less<const char16_t*> before;
    // std::less orders pointers into unrelated arrays soundly. A text starting anywhere in the
    // buffer, its trailing zeros included, is copied first, because Reserve may move the buffer.
    if (buffer_ && !before(text.data(), buffer_) && !before(buffer_ + capacity_, text.data())) {
        const std::u16string copy(text);  // appending part of ourselves
        Append(std::u16string_view(copy));
        return;
    }
    if (!Reserve(length + text.size() + 1)) OutOfMemory(716);
    std::memcpy(buffer_ + length, text.data(), text.size() * sizeof(char16_t));
    buffer_[length + text.size()] = u'\0';
    length_ = length + text.size();
    lengthKnown_ = true;
}

void String::AppendChar(char16_t ch) {
    if (ch == u'\0') return;  // the text would end where it already ends
    const std::size_t length = Length();
    if (!Reserve(length + 2)) OutOfMemory(741);
    buffer_[length] = ch;
    buffer_[length + 1] = u'\0';
    length_ = length + 1;
    lengthKnown_ = true;
}

void String::Insert(const String& other, std::size_t position) {
    const std::size_t add = other.Length();
    if (add == 0) return;
    const String copy(other);  // other may be *this
    const std::size_t length = Length();
    if (!Reserve(length + add + 1)) return;
    // A position past the end appends: inserting at 99 into a 3-character text places the other
    // text at index 3.
    position = std::min(position, length);
    // Shifts the tail right by add characters; memmove because the source and destination overlap.
    std::memmove(buffer_ + position + add, buffer_ + position, (length - position) * sizeof(char16_t));
    std::memcpy(buffer_ + position, copy.buffer_, add * sizeof(char16_t));
    buffer_[length + add] = u'\0';
    length_ = length + add;
    lengthKnown_ = true;
}

char16_t String::At(std::size_t index) const {
    if (index >= Length()) OutOfRange(797);
    return buffer_[index];
}

int String::Find(char16_t ch, std::size_t from) const {
    const std::size_t length = Length();
    // An empty string raises for any start, even 0, while a start inside the text with no match
    // gives -1.
    if (length == 0 || from >= length) OutOfRange(317);
    for (std::size_t i = from; i < length; ++i) {
        if (buffer_[i] == ch) return static_cast<int>(i);
    }
    return -1;
}

int String::ComparePrefix(const char16_t* text, std::size_t n) const {
    // The text is read as if padded with zeros past its end: comparing "abc" with "ab" for n 3
    // sets 'c' against zero and gives 1.
    if (Length() < n) OutOfRange(544);
    const std::u16string_view other(text ? text : u"");
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t b = i < other.size() ? other[i] : u'\0';
        if (buffer_[i] != b) return buffer_[i] < b ? -1 : 1;
    }
    return 0;
}

void String::SubstringOf(const String& other, std::size_t start, int count) {
    const String source(other);  // other may be *this
    Clear();
    const std::size_t length = source.Length();
    if (length == 0) return;
    // start must index a character: for "hello", start 5 raises and start 4 gives "o".
    if (start > length - 1) OutOfRange(259);
    const std::size_t rest = length - start;
    // A negative count takes the rest, and a larger one is clamped: "hello" from 1 with count 3
    // gives "ell", with count 10 gives "ello".
    const std::size_t n = count < 0 ? rest : std::min(rest, static_cast<std::size_t>(count));
    char16_t* fresh = AllocateZeroed(n + 1);
    if (!fresh) OutOfMemory(273);
    std::memcpy(fresh, source.buffer_ + start, n * sizeof(char16_t));
    Adopt(fresh, n + 1, n);
}

int String::ReplaceAll(const char16_t* find, const char16_t* with) {
    if (!buffer_) return -1;
    const std::u16string_view needle(find ? find : u"");
    const std::u16string_view replacement(with ? with : u"");
    if (needle.empty()) return 0;
    const std::u16string_view text = View();
    int replaced = 0;
    std::size_t resultLength = 0;
    // The first pass only counts non-overlapping matches, so the result is allocated once; "aaa"
    // searched for "aa" counts 1.
    for (std::size_t pos = text.find(needle); pos != text.npos; pos = text.find(needle, pos + needle.size())) {
        ++replaced;
    }
    if (replaced == 0) return 0;
    // For example, "aXbX" with "X" turned into "--" has 2 matches, so the result is 4 + 2*2 - 2*1
    // = 6 characters, "a--b--".
    resultLength = text.size() + replaced * replacement.size() - replaced * needle.size();
    char16_t* fresh = AllocateZeroed(resultLength + 1);
    if (!fresh) OutOfMemory(448);
    char16_t* out = fresh;
    std::size_t from = 0;
    for (std::size_t pos = text.find(needle); pos != text.npos; pos = text.find(needle, from)) {
        out = std::copy(text.begin() + from, text.begin() + pos, out);
        out = std::copy(replacement.begin(), replacement.end(), out);
        from = pos + needle.size();
    }
    std::copy(text.begin() + from, text.end(), out);
    // Adopt frees the old buffer only after text, which views it, has been fully read.
    Adopt(fresh, resultLength + 1, resultLength);
    return replaced;
}

bool String::Equals(const char16_t* text) const noexcept {
    // operator== takes a null pointer as the empty text, but here a null text never matches, not
    // even an empty string.
    if (!text) return false;
    return View() == std::u16string_view(text);
}

std::size_t String::Length() const noexcept {
    // Recounts up to the first zero only after writable Buffer() access has made the cached length
    // unknown.
    if (!lengthKnown_) {
        length_ = TextLength(buffer_);
        lengthKnown_ = true;
    }
    return length_;
}

std::string String::ToUtf8() const { return dvx::ToUtf8(View()); }

}  // namespace dvx
