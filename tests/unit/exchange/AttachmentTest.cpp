/*
 * Tests how attachments are encoded for upload and checked and written on download through the
 * shared XML manager, judged by the request text, the error list and the files left on disk. An
 * upload goes through WriteAttachment into a form-encoded request body whose XML holds the file
 * name, its MD5 and Base64 blocks each ended by a semicolon. The helpers undo the form encoding
 * and take out CDATA sections. A download hands DownloadAttachment an element of Base64 zlib data
 * with a declared name, size and digest, and the test then reads Errors() and the ticket folder.
 * The disk-full test runs each download in a forked child under a file size limit, so the test
 * process itself is never limited.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ExchangeFixture.h"
#include "core/Base64.h"
#include "core/MD5.h"
#include "core/Settings.h"
#include "exchange/AttachmentFolder.h"
#include "exchange/XMLParser.h"
#include "transport/ZLibInflate.h"

namespace DorvexMobile::test {
namespace {

namespace fs = std::filesystem;

std::string Bytes(std::size_t size) {
    std::string data(size, '\0');
    // Multiplying by a fixed factor and shifting makes the bytes vary, so a shifted or dropped
    // block changes the data; size 0 gives an empty string.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7919) >> 3);
    return data;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Md5(const std::string& data) {
    dvx::String digest;
    // The test fails if hashing fails; the digest comes back as its text form.
    EXPECT_TRUE(dvx::MD5::Digest(data, digest));
    return digest.ToUtf8();
}

// Undoes form encoding: '+' becomes a space and %XX one byte from two hex digits. Each '%' must be
// followed by two digits, or std::stoi throws.
std::string FormDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') out += ' ';
        else if (text[i] == '%') {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else out += text[i];
    }
    return out;
}

// A missing opening tag gives "<missing>", so an absent element never equals an expected empty
// value. A missing closing tag makes end npos, and the rest of the text is returned.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
    const std::size_t start = text.find(open);
    if (start == std::string::npos) return "<missing>";
    const std::size_t end = text.find(close, start + open.size());
    return text.substr(start + open.size(), end - start - open.size());
}

class UploadTest : public ExchangeTest {
protected:
    // The XMLMgrLock holds the shared manager for the call; sink and cancel may be null, and the
    // body is returned as text.
    std::string Write(const dvx::String& path, const dvx::Event* cancel = nullptr, RecordingSink* sink = nullptr) {
        dvx::RequestBody document;
        XMLMgrLock mgr;
        mgr->WriteAttachment(document, path, sink, cancel);
        return document.ToString();
    }
    dvx::test::TempDir dir;
};

TEST_F(UploadTest, FilesGoOutInBase64BlocksOf10240Bytes) {
    // Sizes 0, 1, exactly one block, one byte past a block and several blocks.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{10240}, std::size_t{10241}, std::size_t{30000}}) {
        const fs::path path = dir / ("f" + std::to_string(size) + ".bin");
        const std::string data = Bytes(size);
        std::ofstream(path, std::ios::binary) << data;
        RecordingSink sink;
        const std::string encoded = Write(dvx::String::FromUtf8(path.string()), nullptr, &sink);
        // Form encoding must escape Base64's '+', '/' and '=', the ';' separators and the XML's
        // angle brackets.
        EXPECT_EQ(encoded.find_first_of("+/=;<>"), std::string::npos) << "only letters, digits and %XX";

        const std::string xml = FormDecode(encoded);
        EXPECT_EQ(Between(xml, "<filename><![CDATA[", "]]>"), path.filename().string());
        EXPECT_EQ(Between(xml, "<md5><![CDATA[", "]]>"), Md5(data)) << size;
        const std::string contents = Between(xml, "<contents><![CDATA[", "]]>");
        std::string joined;
        std::size_t blocks = 0;
        // Every block but the last decodes to 10240 bytes, and the last holds the rest: 30000
        // splits into 10240, 10240 and 9520.
        for (std::size_t start = 0; start < contents.size();) {
            const std::size_t end = contents.find(';', start);
            ASSERT_NE(end, std::string::npos) << "every block ends with ;";
            const auto block = dvx::Base64Decode(std::string_view(contents).substr(start, end - start));
            EXPECT_EQ(block.size(), std::min<std::size_t>(10240, size - joined.size())) << size;
            joined.append(block.begin(), block.end());
            ++blocks;
            start = end + 1;
        }
        // The count rounds up: 0 bytes give no blocks, and 10241 bytes give 2.
        EXPECT_EQ(blocks, (size + 10239) / 10240) << size;
        EXPECT_EQ(joined, data) << size;
        // One progress text per file. A percentage is checked only for files with data, and the
        // last one must be 100.
        EXPECT_EQ(sink.texts, std::vector<std::string>{"Preparing file '" + path.filename().string() + "'"});
        if (size) {
            EXPECT_EQ(sink.percents.back(), 100);
        }
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(UploadTest, NameIsTakenAfterTheLastSeparator) {
    // A colon in the folder name is not a separator, so the name is taken after the last real path
    // separator.
    const fs::path sub = dir / "a:b";
    fs::create_directories(sub);
    std::ofstream(sub / "c.txt") << "x";
    const std::string xml = FormDecode(Write(dvx::String::FromUtf8((sub / "c.txt").string())));
    EXPECT_EQ(Between(xml, "<filename><![CDATA[", "]]>"), "c.txt");
}

TEST_F(UploadTest, UnreadableFileAndCancel) {
    // A folder opens but cannot be read.
    const std::string failed = FormDecode(Write(dvx::String::FromUtf8(dir.Path().string())));
    // After a failed read the md5 element is present but empty.
    EXPECT_EQ(Between(failed, "<md5><![CDATA[", "]]>"), "");
    auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    // Upload failures carry "n/a" as their ticket id and the reply result type.
    EXPECT_EQ(errors[0].ticketdisplayid, u"n/a");
    EXPECT_EQ(errors[0].type, kResultReply);
    EXPECT_EQ(errors[0].message.ToUtf8(), "An error occurred while trying to process '" + dir.Path().string() +
                                              "'. The file was not successfully uploaded.");

    const fs::path path = dir / "big.bin";
    std::ofstream(path, std::ios::binary) << Bytes(50000);
    // An Event created signalled stops the upload before any block is written, leaving contents
    // and md5 empty.
    dvx::Event cancel(true);
    const std::string canceled = FormDecode(Write(dvx::String::FromUtf8(path.string()), &cancel));
    EXPECT_EQ(Between(canceled, "<contents><![CDATA[", "]]>"), "");
    EXPECT_EQ(Between(canceled, "<md5><![CDATA[", "]]>"), "");
    EXPECT_EQ(Errors().size(), 1u) << "a cancel is no failure";
}

std::string Compress(const std::string& data) {
    // compressBound gives the largest size the output can need; compress then lowers size to the
    // real length, and the string is cut to it.
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                       data.size()),
              Z_OK);
    out.resize(size);
    return out;
}

std::string Base64(const std::string& data) {
    return dvx::Base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())).ToUtf8();
}

class DownloadTest : public ExchangeTest {
protected:
    // Downloads one attachment element as the import would read it.
    void Download(const std::string& displayid, const std::string& filename, const std::string& contents,
                  std::int32_t filesize, const std::string& md5) {
        // The contents go inside a CDATA root element, as the import would see them; fields carry
        // the declared name, size and digest.
        dvx::XMLParser parser;
        ASSERT_TRUE(parser.LoadXMLUtf8("<contents><![CDATA[" + contents + "]]></contents>"));
        dvx::XMLElement element;
        ASSERT_TRUE(parser.GetRootElement(element));
        tagATTACHMENT fields;
        fields.filename = dvx::String::FromUtf8(filename);
        fields.filesize = filesize;
        fields.md5 = dvx::String::FromUtf8(md5);
        XMLMgrLock mgr;
        mgr->DownloadAttachment(dvx::String::FromUtf8(displayid), fields, element);
    }
    // Each ticket's files sit in a folder named by its display id directly under the data
    // directory.
    fs::path Folder(const std::string& displayid) { return fs::path(dvx::DataDirectory().ToUtf8()) / displayid; }
};

// The names in a folder, sorted; none when it is missing.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload makes a missing folder give an empty list, not an exception.
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(DownloadTest, FilesAreCheckedAndWritten) {
    const std::string data = Bytes(50000);
    const std::string good = Base64(Compress(data));
    std::string wrapped;
    // 76-character lines ended by CRLF, which the decoder must skip.
    for (std::size_t i = 0; i < good.size(); i += 76) wrapped += good.substr(i, 76) + "\r\n";
    std::string upper = Md5(data);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // 32 MiB of zeros squeezed into a few kilobytes.
    const std::string bomb = Base64(Compress(std::string(std::size_t{32} << 20, '\0')));

    // An empty error means none is expected, and written says whether f.bin must exist with the
    // data afterwards. The upper-case digest is reported as corrupt but still written. A size one
    // below the real 50000, or the bomb declared as 10 bytes, fails once the output grows past the
    // declared size. 500001 is above the default limit named in the message.
    struct Case {
        const char* what;
        std::string contents;
        std::int32_t filesize;
        std::string md5;
        std::string error;  // empty: none
        bool written;
    } cases[] = {
        {"intact", good, 50000, Md5(data), "", true},
        {"line breaks between Base64 lines", wrapped, 50000, Md5(data), "", true},
        {"upper-case digest", good, 50000, upper,
         "The contents of file 'f.bin' were corrupted in transfer; MD5 checksum failed!", true},
        {"zero size", good, 0, Md5(data), "File 'f.bin' has zero size; ignoring.", false},
        {"no data", "", 50000, Md5(data), "Failed to Base64-decode data for file 'f.bin'.", false},
        {"truncated stream", good.substr(0, good.size() / 2), 50000, Md5(data),
         "Failed to decompress zlib-compressed data for file 'f.bin'\n", false},
        {"one byte more than declared", good, 49999, Md5(data),
         "The contents of file 'f.bin' are larger than its declared size of 49999 bytes; the file was not saved.",
         false},
        {"a bomb declared as 10 bytes", bomb, 10, Md5(data),
         "The contents of file 'f.bin' are larger than its declared size of 10 bytes; the file was not saved.", false},
        {"larger than maxatt", good, 500001, Md5(data),
         "File 'f.bin' is 500001 bytes, more than the largest attachment allowed (500000 bytes); ignoring.", false},
        {"negative size", good, -5, Md5(data), "File 'f.bin' has an invalid size (-5 bytes); ignoring.", false},
    };
    for (const Case& c : cases) {
        // Each case starts with no ticket folder and an empty result list, so the errors and files
        // checked belong to this case alone.
        fs::remove_all(Folder("T-1"));
        {
            PushResultsLock results;
            // The lock's scope ends at the brace, releasing the results before Download adds to
            // the same list.
            results->Clear();
        }
        Download("T-1", "f.bin", c.contents, c.filesize, c.md5);
        const auto errors = Errors();
        if (c.error.empty()) {
            // If errors is not empty, its first message is printed with the failure.
            EXPECT_TRUE(errors.empty()) << c.what << ": " << errors[0].message.ToUtf8();
        } else {
            ASSERT_EQ(errors.size(), 1u) << c.what;
            EXPECT_EQ(errors[0].message.ToUtf8(), c.error) << c.what;
            EXPECT_EQ(errors[0].ticketdisplayid, u"T-1") << c.what;
            EXPECT_EQ(errors[0].type, kResultAttachment) << c.what;
        }
        // Nothing but the finished file, and that only when it was written: no part of it, and
        // no temporary file beside it.
        EXPECT_EQ(FilesIn(Folder("T-1")), c.written ? std::vector<std::string>{"f.bin"} : std::vector<std::string>{})
            << c.what;
        // The written file must hold the decompressed bytes, not the Base64 or zlib form.
        if (c.written) {
            EXPECT_EQ(ReadFile(Folder("T-1") / "f.bin"), data) << c.what;
        }
    }
}

TEST_F(DownloadTest, MaxattIsReadAtTheDownload) {
    // The limit is set after the fixture started, so the download must read it again: the 6-byte
    // file is refused, and 5 bytes, equal to the limit, is still written.
    ASSERT_TRUE(dvx::Settings::WriteNumber(dvx::Settings::kMaxAttachment, 5));
    Download("T-5", "big.txt", Base64(Compress("123456")), 6, Md5("123456"));
    Download("T-5", "small.txt", Base64(Compress("12345")), 5, Md5("12345"));
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message,
              u"File 'big.txt' is 6 bytes, more than the largest attachment allowed (5 bytes); ignoring.");
    EXPECT_EQ(FilesIn(Folder("T-5")), std::vector<std::string>{"small.txt"});
}

// A disk that fills up at every point of the file's writing, one step after another, until the
// whole file fits: each failure is in the list, and the file already there stays whole.
TEST_F(DownloadTest, AWriteThatFailsAnywhereLeavesTheOldFileWhole) {
    // 100000 bytes, so the inflated output spans several chunk-sized writes.
    const std::string data = Bytes(100000);
    const std::string contents = Base64(Compress(data));
    const fs::path target = Folder("T-6") / "f.bin";
    fs::create_directories(target.parent_path());
    const std::string old = "the version downloaded before";
    const std::size_t step = dvx::kInflateChunkBytes / 2;  // at and between the write boundaries

    bool completed = false;
    // Starts at a limit of 0, where no byte may be written, and raises it by half a chunk until a
    // download succeeds; data.size() + step is past the whole file.
    for (std::size_t limit = 0; !completed && limit <= data.size() + step; limit += step) {
        // The old content is written back each round, so each check shows whether it survived this
        // download.
        std::ofstream(target, std::ios::binary | std::ios::trunc) << old;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // Only the child gets the size limit, so the parent can still write and compare files. The
        // child's errors come back through the pipe, each ended by a zero byte.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Writes past the limit fail with EFBIG instead of ending the process.
            close(fds[0]);
            signal(SIGXFSZ, SIG_IGN);
            const rlimit size{limit, limit};
            // The limit applies to every file the child writes, temporary ones included.
            if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(2);
            Download("T-6", "f.bin", contents, static_cast<std::int32_t>(data.size()), Md5(data));
            for (const tagSYNCERROR& e : Errors()) {
                const std::string line = e.message.ToUtf8() + '\0';
                if (write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
            }
            // _exit skips gtest's teardown in the child. Status 4 reports an assertion that failed
            // inside Download, and 2 and 3 report failures of setup or of the pipe.
            _exit(::testing::Test::HasFailure() ? 4 : 0);
        }
        close(fds[1]);
        std::string reported;
        char buffer[512];
        // The parent closed its own write end first, so read returns 0 once the child has exited.
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) reported.append(buffer, static_cast<std::size_t>(n));
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "limit " << limit << ", status " << status;

        // No reported error means the file fitted under this limit, which ends the loop.
        completed = reported.empty();
        // In both outcomes f.bin is the only file: a failed write leaves no temporary file beside
        // it.
        EXPECT_EQ(FilesIn(target.parent_path()), std::vector<std::string>{"f.bin"}) << "limit " << limit;
        if (completed) {
            EXPECT_EQ(ReadFile(target), data) << "limit " << limit;
        } else {
            EXPECT_EQ(ReadFile(target), old) << "limit " << limit;
            // The message names the target path and EFBIG's number, followed by the newline and
            // the zero byte the child added.
            EXPECT_EQ(reported, "Failed to write the file '" + target.string() + "'. Error: " + std::to_string(EFBIG) +
                                    "\n" + '\0')
                << "limit " << limit;
        }
    }
    EXPECT_TRUE(completed) << "the file never fitted";
}

TEST_F(DownloadTest, ASecondDownloadReplacesTheFile) {
    // The second content is shorter, so no tail of the first may be left in the file.
    Download("T-2", "a.txt", Base64(Compress("first version, longer")), 21, Md5("first version, longer"));
    Download("T-2", "a.txt", Base64(Compress("second")), 6, Md5("second"));
    EXPECT_EQ(ReadFile(Folder("T-2") / "a.txt"), "second");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DownloadTest, NamesThatAreNotPlainWriteNothing) {
    // The declared size 4 and the digest match "evil", so only the name checks can refuse the
    // file.
    const std::string contents = Base64(Compress("evil"));
    struct Case {
        const char* displayid;
        const char* filename;
        const char* error;
    } cases[] = {
        {"T-3", "../x", "The file name '../x' is not a plain file name; the file was not saved."},
        {"T-3", "a/b", "The file name 'a/b' is not a plain file name; the file was not saved."},
        {"T-3", "..", "The file name '..' is not a plain file name; the file was not saved."},
        {"T-3", "", "The file name '' is not a plain file name; the file was not saved."},
        {"../T-3", "x", "The ticket id '../T-3' is not a plain folder name; the file 'x' was not saved."},
        {"..", "x", "The ticket id '..' is not a plain folder name; the file 'x' was not saved."},
    };
    const fs::path data = dvx::DataDirectory().ToUtf8();
    // Counts every entry under the profile root, so any folder or file created by a refused
    // download changes the total.
    const auto before = std::distance(fs::recursive_directory_iterator(profile.Root()), fs::recursive_directory_iterator());
    for (const Case& c : cases) {
        {
            PushResultsLock results;
            results->Clear();
        }
        Download(c.displayid, c.filename, contents, 4, Md5("evil"));
        const auto errors = Errors();
        ASSERT_EQ(errors.size(), 1u) << c.displayid << " " << c.filename;
        EXPECT_EQ(errors[0].message.ToUtf8(), c.error);
    }
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(profile.Root()), fs::recursive_directory_iterator()), before)
        << "nothing was created anywhere";
}

TEST_F(DownloadTest, MissingAttachmentFolderFailsEveryDownload) {
    // The attachment path points at a folder that cannot be created, so the download fails before
    // anything is written.
    ASSERT_TRUE(dvx::Settings::WriteString(dvx::Settings::kAttachmentPath, u"/nonexistent-folder/attachments"));
    Download("T-4", "f.txt", Base64(Compress("x")), 1, Md5("x"));
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, u"Unable to create destination directory for file 'f.txt'.");
}

}  // namespace
}  // namespace DorvexMobile::test
