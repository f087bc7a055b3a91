// Files inside documents: the upload's "attachment" element and the download's written files.

#include <array>
#include <cstdint>
#include <cstring>

#include "core/Base64.h"
#include "core/Event.h"
#include "core/MD5.h"
#include "core/Settings.h"
#include "exchange/AttachmentFolder.h"
#include "exchange/DocumentWriter.h"
#include "exchange/PushResults.h"
#include "exchange/XMLMgr.h"
#include "exchange/XMLNode.h"
#include "exchange/ZLibFileProcessor.h"
#include "exchange/EventSink.h"

namespace DorvexMobile {
namespace {

constexpr std::size_t kUploadBlockBytes = 10240;

// The name after the path's last slash, colon or backslash.
std::u16string_view FileNameOf(std::u16string_view path) {
    const std::size_t at = path.find_last_of(u"/:\\");
    return at == std::u16string_view::npos ? path : path.substr(at + 1);
}

dvx::String Message(const char16_t* pattern, const dvx::String& argument) {
    dvx::String text;
    text.Format(pattern, argument);
    return text;
}

// A Base64 character as the form carries it: letters and digits as they are, the rest "%XX".
struct FormCharacter {
    char text[3];
    std::uint8_t length;
};

constexpr FormCharacter FormOf(char c) {
    constexpr char kHex[] = "0123456789ABCDEF";
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return {{c, 0, 0}, 1};
    return {{'%', kHex[(c >> 4) & 0xF], kHex[c & 0xF]}, 3};
}

constexpr std::array<FormCharacter, 64> kFormBase64 = [] {
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::array<FormCharacter, 64> table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = FormOf(kAlphabet[i]);
    return table;
}();

inline char* Put(char* out, const FormCharacter& c) {
    std::memcpy(out, c.text, 3);  // the table's three bytes; only the first length of them count
    return out + c.length;
}

// Base64 of one block, then ";", form-encoded, in one pass over the bytes.
void AppendEncodedBlock(dvx::RequestBody& document, const std::uint8_t* bytes, std::size_t count) {
    constexpr FormCharacter kFill = FormOf('=');
    constexpr FormCharacter kEnd = FormOf(';');
    // Every character may take three bytes; the last Put may write two behind its own.
    char* const start = document.Reserve(dvx::Base64EncodedLength(count) * 3 + 3 + 2);
    char* out = start;
    std::size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out = Put(out, kFormBase64[group >> 18]);
        out = Put(out, kFormBase64[(group >> 12) & 63]);
        out = Put(out, kFormBase64[(group >> 6) & 63]);
        out = Put(out, kFormBase64[group & 63]);
    }
    if (const std::size_t left = count - i; left > 0) {
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (left == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
        out = Put(out, kFormBase64[group >> 18]);
        out = Put(out, kFormBase64[(group >> 12) & 63]);
        out = Put(out, left == 2 ? kFormBase64[(group >> 6) & 63] : kFill);
        out = Put(out, kFill);
    }
    out = Put(out, kEnd);
    document.Commit(static_cast<std::size_t>(out - start));
}

// Encodes the file into the document; false when it cannot be read or digested. A cancel stops
// the reading and leaves the digest empty without counting as a failure.
bool EncodeFile(dvx::RequestBody& document, const dvx::String& path, XMLEventSink* sink, const dvx::Event* cancel,
                dvx::String& digestText) {
    dvx::File<std::uint8_t> file;
    dvx::MD5 digest;
    if (!file.Open(path, dvx::FileAccess::Read, dvx::FileDisposition::OpenExisting) || !digest.Start()) return false;
    const long long size = file.SizeInBytes();
    if (size < 0) return false;
    if (sink) sink->OnStatusText(Message(u"Preparing file '%s'", dvx::String(FileNameOf(path.View()))));

    std::uint8_t block[kUploadBlockBytes];
    long long done = 0;
    while (done < size) {
        if (cancel && cancel->IsSet()) return true;
        std::size_t read = 0;
        if (!file.Read(block, sizeof block, &read)) return false;
        if (read == 0) break;  // the file shrank: what was there is what goes
        if (!digest.Add(block, read)) return false;
        AppendEncodedBlock(document, block, read);
        done += static_cast<long long>(read);
        if (sink) sink->OnPercent(static_cast<std::uint64_t>(size), static_cast<std::uint64_t>(done), done * 100 / size);
    }
    return digest.Finish(&digestText);
}

}  // namespace

void XMLMgr::WriteAttachment(dvx::RequestBody& document, const dvx::String& path, XMLEventSink* sink,
                             const dvx::Event* cancel) {
    OpenTag(document, "attachment");
    TextElement(document, "filename", FileNameOf(path.View()), true);
    OpenTag(document, "contents");
    document.Append(kCDATAOpen);
    dvx::String digest;
    if (!EncodeFile(document, path, sink, cancel, digest)) {
        digest.Clear();
        AddSyncError(u"n/a",
                     Message(u"An error occurred while trying to process '%s'. The file was not successfully uploaded.",
                             path),
                     kResultReply);
    }
    document.Append(kCDATAClose);
    CloseTag(document, "contents");
    TextElement(document, "md5", digest.View(), true);
    CloseTag(document, "attachment");
}

void XMLMgr::DownloadAttachment(const dvx::String& displayid, const tagATTACHMENT& fields,
                                const dvx::XMLNode& contents) {
    const auto problem = [&](const dvx::String& message) { AddSyncError(displayid, message, kResultAttachment); };

    // A name that is not one plain component could place the file outside the ticket's folder.
    if (!IsPlainPathComponent(displayid)) {
        dvx::String message;
        message.Format(u"The ticket id '%s' is not a plain folder name; the file '%s' was not saved.", displayid,
                       fields.filename);
        problem(message);
        return;
    }
    if (!IsPlainPathComponent(fields.filename)) {
        problem(Message(u"The file name '%s' is not a plain file name; the file was not saved.", fields.filename));
        return;
    }
    dvx::String folder;
    if (!TicketAttachmentFolder(displayid, true, folder)) {
        problem(Message(u"Unable to create destination directory for file '%s'.", fields.filename));
        return;
    }
    dvx::String path = folder;
    path.Append(fields.filename);

    const std::vector<std::uint8_t> data = dvx::Base64Decode(contents.GetFirstCDATAUtf8());
    if (data.empty()) {
        problem(Message(u"Failed to Base64-decode data for file '%s'.", fields.filename));
        return;
    }
    if (fields.filesize == 0) {
        problem(Message(u"File '%s' has zero size; ignoring.", fields.filename));
        return;
    }
    // The size is checked before anything is written: a server may claim any size, and the
    // inflate below never goes past the one it claimed.
    if (fields.filesize < 0) {
        dvx::String message;
        message.Format(u"File '%s' has an invalid size (%d bytes); ignoring.", fields.filename, fields.filesize);
        problem(message);
        return;
    }
    const std::uint32_t largest = dvx::Settings::ReadMaxAttachment();
    if (static_cast<std::uint32_t>(fields.filesize) > largest) {
        dvx::String message;
        message.Format(u"File '%s' is %d bytes, more than the largest attachment allowed (%u bytes); ignoring.",
                       fields.filename, fields.filesize, largest);
        problem(message);
        return;
    }

    const auto writeFailed = [&](int error) {
        dvx::String message;
        message.Format(u"Failed to write the file '%s'. Error: %d\n", path, error);
        problem(message);
    };
    dvx::String digest;
    {
        // Written beside the final name and moved there only when whole: a failure below leaves
        // the file that was there before, never a part of the new one.
        ZLibFileProcessor processor(static_cast<std::uint32_t>(fields.filesize));
        if (!processor.File().Open(path) || !processor.Digest().Start()) {
            dvx::String message;
            message.Format(u"Failed to open the file '%s' for writing. Error: %d\n", path, processor.File().LastError());
            problem(message);
            return;
        }
        bool canceled = false;
        const bool inflated = dvx::InflateChunks(data.data(), static_cast<std::uint32_t>(data.size()), processor,
                                                 static_cast<std::uint32_t>(fields.filesize), nullptr, nullptr, canceled);
        if (!inflated) {
            if (processor.PassedDeclaredSize()) {
                dvx::String message;
                message.Format(u"The contents of file '%s' are larger than its declared size of %d bytes; the file "
                               u"was not saved.",
                               fields.filename, fields.filesize);
                problem(message);
            } else if (processor.WriteError() != 0) {
                writeFailed(processor.WriteError());
            } else {
                problem(Message(u"Failed to decompress zlib-compressed data for file '%s'\n", fields.filename));
            }
            return;
        }
        processor.Digest().Finish(&digest);
        if (!processor.File().Commit()) {
            writeFailed(processor.File().LastError());
            return;
        }
    }
    if (!(digest == fields.md5))
        problem(Message(u"The contents of file '%s' were corrupted in transfer; MD5 checksum failed!", fields.filename));
}

}  // namespace DorvexMobile
