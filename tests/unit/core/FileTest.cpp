/*
 * Exercises the file layer on real files in the folder held by a test::TempDir. It covers TextFile
 * writing UTF-16 after a two-byte mark and reading it back whole, and File's open dispositions and
 * its refusal of bad arguments. It also covers ReplacementFile, which writes beside the final name
 * and reaches that name only on Commit, and File completing partial transfers over a non-blocking
 * pipe. Every test goes through the Files fixture, whose At turns a bare name into a path inside
 * that folder.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Printers.h"
#include "FileContents.h"
#include "TempDir.h"
#include "core/File.h"
#include "core/ReplacementFile.h"
#include "core/TextFile.h"

namespace dvx {
namespace {

using test::ReadWhole;
using test::WriteWhole;

// Fixture giving each test its own folder; the folder lives as long as the test object.
class Files : public ::testing::Test {
protected:
    // Joins the name onto the folder path and returns it as a std::string, the form File::Open and
    // ReadWhole accept.
    std::string At(const char* name) const { return (dir_ / name).string(); }
    test::TempDir dir_;
};

TEST_F(Files, TextFileWritesTheMarkOnceAndReadsBack) {
    // The text holds a non-ASCII letter and a character outside the basic plane, so text.size()
    // counts UTF-16 units: the emoji counts as two.
    const std::u16string text = u"<?xml version=\"1.0\"?><Zoë>\U0001F600</Zoë>";
    {
        TextFile file;
        ASSERT_TRUE(file.Open(At("Login.XML"), FileAccess::Write, FileDisposition::CreateAlways));
        ASSERT_TRUE(file.WriteText(String(std::u16string_view(text))));
        ASSERT_TRUE(file.WriteText(u"!", 1));  // the file is no longer empty: no second mark
    }
    const std::string bytes = ReadWhole(At("Login.XML"));
    // Two mark bytes, then two bytes per UTF-16 unit of the text plus the "!"; a 3-unit text would
    // give 2 + 2 * 4 = 10 bytes, and a second mark would add 2 more.
    ASSERT_EQ(bytes.size(), 2 + 2 * (text.size() + 1));
    // The mark, then '<' and '?' each as a low byte followed by a zero byte, which shows the units
    // are stored little-endian.
    EXPECT_EQ(bytes.substr(0, 6), std::string("\xFF\xFE<\0?\0", 6));
    TextFile file;
    ASSERT_TRUE(file.Open(At("Login.XML"), FileAccess::Read, FileDisposition::OpenExisting));
    String back;
    EXPECT_TRUE(file.ReadAll(back));
    EXPECT_EQ(back.View(), text + u"!");
}

TEST_F(Files, TextFileReadAllOfShortAndLongFiles) {
    const struct {
        std::string bytes;
        bool whole;
        std::u16string text;
    } cases[] = {
        {"\xFF\xFE", true, u""},                     // only the mark
        {"", false, u""},                            // shorter than the mark
        {"x", false, u""},
        {"ab" + std::string("c\0d\0", 4), true, u"cd"},  // the first two bytes are skipped whatever they are
        {"\xFF\xFE" + std::string("a\0b", 3), false, u"a"},  // an odd byte is not a character
    };
    // Each case overwrites the same file "t" and opens a fresh TextFile on it.
    for (const auto& c : cases) {
        WriteWhole(At("t"), c.bytes);
        TextFile file;
        ASSERT_TRUE(file.Open(At("t"), FileAccess::Read, FileDisposition::OpenExisting));
        String back;
        // ReadAll reports whether the content came out whole; the byte count is streamed so a
        // failure names its case.
        EXPECT_EQ(file.ReadAll(back), c.whole) << c.bytes.size();
        EXPECT_EQ(back.View(), c.text);
    }
    // Longer than one block of 1024 characters.
    std::u16string longText;
    // 5000 = 4 * 1024 + 904, so reading crosses four block boundaries and ends in a partial block;
    // the a..z cycle makes a dropped or repeated block show.
    for (int i = 0; i < 5000; ++i) longText.push_back(static_cast<char16_t>(u'a' + i % 26));
    {
        TextFile file;
        ASSERT_TRUE(file.Open(At("long"), FileAccess::Write, FileDisposition::CreateAlways));
        // The new file is empty, so the mark is written first; ReadAll skips two bytes, so without
        // the mark the leading 'a' and 'b' would be lost.
        ASSERT_TRUE(file.WriteText(longText.data(), longText.size()));
    }
    TextFile file;
    ASSERT_TRUE(file.Open(At("long"), FileAccess::Read, FileDisposition::OpenExisting));
    String back;
    EXPECT_TRUE(file.ReadAll(back));
    EXPECT_EQ(back.View(), longText);
}

TEST_F(Files, DispositionsAndRefusals) {
    File<std::uint8_t> file;
    // Neither OpenExisting nor TruncateExisting creates the file, so both fail on a missing name.
    EXPECT_FALSE(file.Open(At("missing"), FileAccess::Read, FileDisposition::OpenExisting));
    EXPECT_FALSE(file.Open(At("missing"), FileAccess::Write, FileDisposition::TruncateExisting));
    // The folder itself cannot be opened as a file.
    EXPECT_FALSE(file.Open(dir_.Path().string(), FileAccess::Read, FileDisposition::OpenExisting));
    ASSERT_TRUE(file.Open(At("a"), FileAccess::Write, FileDisposition::CreateNew));
    const std::uint8_t data[] = {1, 2, 3};
    // 99 is a sentinel: a refused write must still reset the count to 0.
    std::size_t written = 99;
    EXPECT_FALSE(file.Write(nullptr, 3, &written));
    EXPECT_EQ(written, 0u);
    // A zero-length write is reported as a failure, not as a no-op.
    EXPECT_FALSE(file.Write(data, 0));
    ASSERT_TRUE(file.Write(data, 3, &written));
    EXPECT_EQ(written, 3u);
    // A failed open keeps the file that was open.
    EXPECT_FALSE(file.Open(At("a"), FileAccess::Write, FileDisposition::CreateNew));
    // The earlier handle stays open at its position, so this byte follows the three already
    // written, giving "\1\2\3\1".
    EXPECT_TRUE(file.Write(data, 1));
    file.Close();
    // Once closed, writes fail, so the file stays at those four bytes.
    EXPECT_FALSE(file.Write(data, 1));
    EXPECT_EQ(ReadWhole(At("a")), std::string("\1\2\3\1"));

    // OpenAlways keeps the existing four bytes and starts at offset 0; opening replaces the handle
    // that was closed.
    ASSERT_TRUE(file.Open(At("a"), FileAccess::ReadWrite, FileDisposition::OpenAlways));
    std::uint8_t buffer[10] = {};
    std::size_t read = 0;
    EXPECT_TRUE(file.Read(buffer, 10, &read));  // the end of the file is not a failure
    EXPECT_EQ(read, 4u);
    // A second read at the end also succeeds and reports 0 bytes.
    EXPECT_TRUE(file.Read(buffer, 10, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(file.Read(nullptr, 10, &read));
    // Reopening an open object replaces its handle; CreateAlways truncates the existing file to
    // zero bytes.
    ASSERT_TRUE(file.Open(At("a"), FileAccess::Write, FileDisposition::CreateAlways));
    EXPECT_EQ(file.SizeInBytes(), 0);
}

// The final name shows the old file or the new one whole, never a part; nothing is left beside.
TEST_F(Files, ReplacementFileReachesItsNameOnlyWhenCommitted) {
    // Lists the folder's entry names sorted, so comparisons do not depend on the order the
    // directory yields them.
    const auto names = [this] {
        std::vector<std::string> list;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) list.push_back(entry.path().filename());
        std::sort(list.begin(), list.end());
        return list;
    };
    WriteWhole(At("f.bin"), "old");
    const std::uint8_t data[] = {'n', 'e', 'w'};
    {
        ReplacementFile file;
        ASSERT_TRUE(file.Open(String::FromUtf8(At("f.bin"))));
        ASSERT_TRUE(file.Write(data, 3));
        // Until a commit, the bytes go to a separate file, and the final name still holds the old
        // content.
        EXPECT_EQ(ReadWhole(At("f.bin")), "old");
        EXPECT_EQ(names().size(), 2u) << "the temporary file sits beside the final one";
    }
    // Destroying an uncommitted ReplacementFile removes its temporary file and leaves the old
    // content in place.
    EXPECT_EQ(ReadWhole(At("f.bin")), "old") << "dropped without a commit";
    EXPECT_EQ(names(), std::vector<std::string>{"f.bin"});

    // Two writers of one name do not meet; the last commit wins.
    ReplacementFile first, second;
    ASSERT_TRUE(first.Open(String::FromUtf8(At("f.bin"))));
    ASSERT_TRUE(second.Open(String::FromUtf8(At("f.bin"))));
    ASSERT_TRUE(first.Write(data, 2));
    ASSERT_TRUE(second.Write(data, 3));
    ASSERT_TRUE(second.Commit());
    EXPECT_EQ(ReadWhole(At("f.bin")), "new");
    ASSERT_TRUE(first.Commit());
    // first wrote only two bytes, "ne", and committed last, so its content replaces second's
    // "new".
    EXPECT_EQ(ReadWhole(At("f.bin")), "ne");
    EXPECT_EQ(names(), std::vector<std::string>{"f.bin"});
    EXPECT_FALSE(first.Commit()) << "committed once";

    // A name too long for a temporary name beside it still gets one.
    const std::string longName(250, 'x');
    ReplacementFile longFile;
    ASSERT_TRUE(longFile.Open(String::FromUtf8(At(longName.c_str()))));
    ASSERT_TRUE(longFile.Commit());
    // Committing without any write still creates the final file, empty.
    EXPECT_EQ(ReadWhole(At(longName.c_str())), "");

    ReplacementFile missing;
    EXPECT_FALSE(missing.Open(String::FromUtf8(At("no-such-folder/f.bin"))));
    // A missing parent folder fails Open with ENOENT; the object then refuses Write and Commit.
    EXPECT_EQ(missing.LastError(), ENOENT);
    EXPECT_FALSE(missing.Write(data, 3));
    EXPECT_FALSE(missing.Commit());
}

TEST_F(Files, PartialTransfersAreCompleted) {
    // A pipe moves at most what its buffer holds; a non-blocking one says "try again" on top.
    int fds[2];
    // Non-blocking ends make each read or write return early with EAGAIN rather than wait.
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    // Asks for a 4096-byte pipe buffer, so the 60000 bytes of text need many partial writes and
    // reads.
    fcntl(fds[1], F_SETPIPE_SZ, 4096);
    File<char16_t> writer, reader;
    writer.Attach(fds[1]);
    reader.Attach(fds[0]);
    std::u16string text(30000, u'x');
    // Each unit holds its own index; 30000 stays below 65536, so every value is distinct and a
    // reordered or lost chunk shows.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(i);
    std::u16string received(text.size(), u'\0');
    std::size_t got = 0;
    bool readOk = false;
    // The reader runs at the same time; Read must keep going through short reads and EAGAIN until
    // all 30000 units arrive.
    std::thread consumer([&] { readOk = reader.Read(received.data(), received.size(), &got); });
    std::size_t written = 0;
    EXPECT_TRUE(writer.Write(text.data(), text.size(), &written));
    EXPECT_EQ(written, text.size());
    // Closing the write end before the join lets the reader see end of file instead of waiting
    // forever if it is still short.
    writer.Close();
    consumer.join();
    EXPECT_TRUE(readOk);
    EXPECT_EQ(got, text.size());
    EXPECT_EQ(received, text);
}

}  // namespace
}  // namespace dvx
