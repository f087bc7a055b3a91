/*
 * Tests the startup checks: loading the language library beside the program, and the single error
 * box shown when it is missing or unloadable. They also cover the single-instance hand-off over a
 * local socket, including stale socket files and sockets held by another user. The last group
 * covers choosing a per-user folder for the socket. Each test builds its files in a fresh TempDir,
 * and socket tests use a random name so runs never share a socket.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUuid>
#include <filesystem>
#include <fstream>

#include "UiTestSupport.h"
#include "shell/LanguageLibrary.h"
#include "shell/SingleInstance.h"

#ifndef DVX_LANGPACK_PATH
#error "the tests need the built language library"
#endif

namespace DorvexMobile::test {
namespace {

namespace fs = std::filesystem;

// Gives the path with a trailing slash, the form these tests pass as the program directory.
QString Dir(const fs::path& p) { return QString::fromStdString(p.string()) + "/"; }

TEST(LanguageLibrary, LoadsTheLibraryBesideTheProgram) {
    dvx::test::TempDir dir;
    fs::copy_file(DVX_LANGPACK_PATH, dir / "DorvexMobileLang.so");
    dvx::test::ScriptedHost host;
    LanguageLibrary library;
    EXPECT_TRUE(library.LoadOrExplain(Dir(dir.Path()), host));
    EXPECT_TRUE(host.Boxes().empty());
    // Id 101 has text in the built pack; id 102 has none and comes back empty.
    EXPECT_EQ(library.Text(101), "This is a test of the language pack system.");
    EXPECT_TRUE(library.Text(102).isEmpty());
}

struct RefusalCase {
    const char* name;
    const char* contents;  // null: no file at all
    // The exact message body expected in the single error box for this case.
    const char16_t* text;
};

class LanguageLibraryRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(LanguageLibraryRefusals, RefusesWithTheReason) {
    const RefusalCase& c = GetParam();
    dvx::test::TempDir dir;
    // With null contents no file is written (the "missing" case); otherwise the file exists but
    // holds text, not a loadable library.
    if (c.contents) std::ofstream(dir / "DorvexMobileLang.so") << c.contents;
    dvx::test::ScriptedHost host;
    LanguageLibrary library;
    EXPECT_FALSE(library.LoadOrExplain(Dir(dir.Path()), host));
    EXPECT_FALSE(library.IsLoaded());
    // A refusal must produce exactly one box, so it is asserted before its fields are indexed.
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].title, u"Error");
    EXPECT_EQ(host.Boxes()[0].icon, dvx::MessageIcon::Error);
    EXPECT_EQ(host.Boxes()[0].text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LanguageLibraryRefusals,
    ::testing::Values(RefusalCase{"missing", nullptr,
                                  u"DorvexMobile was unable to locate the language resource file.  You may need to "
                                  u"re-install DorvexMobile."},
                      RefusalCase{"notALibrary", "plain text, not a library",
                                  u"DorvexMobile was unable to load the language resource file.  You may need to "
                                  u"re-install DorvexMobile."}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty directory argument makes Load look only in the working directory, so the test moves
// into the temp folder and moves back at the end; EXPECT failures do not return early, so the
// restore still runs.
TEST(LanguageLibrary, AnEmptyProgramDirectoryMeansTheCurrentFolderOnly) {
    dvx::test::TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.Path());
    LanguageLibrary missing;
    EXPECT_EQ(missing.Load(QString()), LanguageLibrary::Outcome::Missing);
    fs::copy_file(DVX_LANGPACK_PATH, dir / "DorvexMobileLang.so");
    LanguageLibrary found;
    EXPECT_EQ(found.Load(QString()), LanguageLibrary::Outcome::Loaded);
    fs::current_path(before);
}

TEST(SingleInstance, ASecondStartHandsOffToTheFirst) {
    App();
    // A fresh UUID per test keeps names from colliding with other runs or with sockets left
    // behind.
    const QString name = "dvx-test-" + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance first(name);
    SingleInstance second(name);
    EXPECT_FALSE(first.HandOffToRunningCopy(200));  // nobody listens yet
    ASSERT_TRUE(first.Listen());
    int activations = 0;
    QObject::connect(&first, &SingleInstance::ActivationRequested, [&] { ++activations; });
    // Called without a wait argument, so the default wait applies.
    EXPECT_TRUE(second.HandOffToRunningCopy());
    // The activation arrives through the event loop, so the count is polled rather than checked
    // right after the hand-off.
    EXPECT_TRUE(WaitFor([&] { return activations == 1; }));
}

TEST(SingleInstance, AStaleSocketDoesNotBlockTheNextStart) {
    App();
    const QString name = "dvx-test-" + QUuid::createUuid().toString(QUuid::Id128);
    const std::string path = (QDir::tempPath() + "/" + name).toStdString();
    // An empty file at the socket's path in the temp folder must be neither mistaken for a running
    // copy nor block Listen.
    std::ofstream(path) << "";  // left behind by a copy that crashed
    SingleInstance instance(name);
    EXPECT_FALSE(instance.HandOffToRunningCopy(200));
    EXPECT_TRUE(instance.Listen());
}

// Another user on the machine: a listener on the name, or a copy connecting to ours. Tests run
// as one user, so the other one is a SingleInstance that expects someone else.
TEST(SingleInstance, AnotherUsersListenerNeitherBlocksTheStartNorReceivesTheHandOff) {
    App();
    const QString name = "dvx-test-" + QUuid::createUuid().toString(QUuid::Id128);
    QLocalServer squatter;
    // The squatter holds the name before ours tries to connect or listen.
    ASSERT_TRUE(squatter.listen(name));
    QByteArray received;
    QObject::connect(&squatter, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* s = squatter.nextPendingConnection())
            QObject::connect(s, &QLocalSocket::readyRead, [&received, s] { received += s->readAll(); });
    });
    SingleInstance ours(name, nullptr, getuid() + 1);
    EXPECT_FALSE(ours.HandOffToRunningCopy(500));  // so the program goes on starting
    EXPECT_FALSE(ours.Listen());                   // and runs without the check; the name is not ours
    // Lets the squatter accept any pending connection and attach its read handler before the wait.
    QCoreApplication::processEvents();
    // This wait is expected to time out: no bytes may reach the squatter.
    EXPECT_FALSE(WaitFor([&] { return !received.isEmpty(); }, std::chrono::milliseconds(300)));
}

TEST(SingleInstance, AnotherUsersCopyCannotBringOursForward) {
    App();
    const QString name = "dvx-test-" + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance ours(name, nullptr, getuid() + 1);
    ASSERT_TRUE(ours.Listen());
    int activations = 0;
    QObject::connect(&ours, &SingleInstance::ActivationRequested, [&] { ++activations; });
    QLocalSocket stranger;
    stranger.connectToServer(name);
    ASSERT_TRUE(stranger.waitForConnected(1000));
    stranger.write("activate\n");
    stranger.waitForBytesWritten(1000);
    // Ours is expected to drop the stranger's connection within three seconds without raising an
    // activation.
    EXPECT_TRUE(WaitFor([&] { return stranger.state() == QLocalSocket::UnconnectedState; }, std::chrono::seconds(3)));
    EXPECT_EQ(activations, 0);
}

struct FolderCase {
    const char* name;
    int runtimeMode;  // -1: no runtime folder
    bool otherOwner;  // the runtime folder belongs to someone else (needs root to arrange)
    // True when PrivateFolder should return the runtime folder; false when it should fall back to
    // DorvexMobile-run-<uid> under the temp folder.
    bool runtimeUsed;
};

class SocketFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(SocketFolder, OnlyAFolderPrivateToTheUserIsUsed) {
    const FolderCase& c = GetParam();
    if (c.otherOwner && getuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    dvx::test::TempDir dir;
    const fs::path runtime = dir / "run", temp = dir / "tmp";
    fs::create_directories(temp);
    if (c.runtimeMode >= 0) {
        fs::create_directories(runtime);
        ASSERT_EQ(chmod(runtime.c_str(), static_cast<mode_t>(c.runtimeMode)), 0);
        if (c.otherOwner) {
            // Hands the folder to a uid other than the test's, so it is owned by someone else.
            ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
        }
    }
    const QString folder =
        SingleInstance::PrivateFolder(QString::fromStdString(runtime.string()), QString::fromStdString(temp.string()));
    // For uid 1000 the fallback would be temp/DorvexMobile-run-1000.
    const fs::path expected = c.runtimeUsed ? runtime : temp / ("DorvexMobile-run-" + std::to_string(getuid()));
    EXPECT_EQ(folder.toStdString(), expected.string());
    struct stat info {};
    ASSERT_EQ(stat(folder.toLocal8Bit().constData(), &info), 0);
    // Whichever folder was chosen must have no group or other permission bits and belong to the
    // current user.
    EXPECT_EQ(info.st_mode & 077, 0u);
    EXPECT_EQ(info.st_uid, getuid());
}

// Of the four runtime folders, only one that is mode 0700 and owned by the user is accepted.
INSTANTIATE_TEST_SUITE_P(
    Runtime, SocketFolder,
    ::testing::Values(FolderCase{"private", 0700, false, true}, FolderCase{"readableByOthers", 0755, false, false},
                      FolderCase{"missing", -1, false, false}, FolderCase{"someoneElses", 0700, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A fallback folder that already exists but is open to everyone must be refused, giving an empty
// result rather than being used; no runtime folder is offered.
TEST(SingleInstance, APrivateFolderThatWasOpenedUpIsNotUsed) {
    dvx::test::TempDir dir;
    const fs::path own = dir / ("DorvexMobile-run-" + std::to_string(getuid()));
    fs::create_directories(own);
    ASSERT_EQ(chmod(own.c_str(), 0777), 0);
    EXPECT_TRUE(SingleInstance::PrivateFolder(QString(), QString::fromStdString(dir.Path().string())).isEmpty());
}

// Needs root, since only root can hand the stale file to another uid.
TEST(SingleInstance, AStaleSocketFileOfAnotherUserIsLeftAlone) {
    if (getuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    App();
    const QString name = "dvx-test-" + QUuid::createUuid().toString(QUuid::Id128);
    const std::string path = (QDir::tempPath() + "/" + name).toStdString();
    std::ofstream(path) << "";
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    SingleInstance instance(name);
    EXPECT_FALSE(instance.HandOffToRunningCopy(200));
    // Neither hand-off nor Listen succeeds, and the other user's file must still exist afterwards.
    EXPECT_FALSE(instance.Listen());
    EXPECT_TRUE(fs::exists(path));
    // The test removes the file itself.
    fs::remove(path);
}

}  // namespace
}  // namespace DorvexMobile::test
