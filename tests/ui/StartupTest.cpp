#include <gtest/gtest.h>

#include <QDir>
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

QString Dir(const fs::path& p) { return QString::fromStdString(p.string()) + "/"; }

TEST(LanguageLibrary, LoadsTheLibraryBesideTheProgram) {
    dvx::test::TempDir dir;
    fs::copy_file(DVX_LANGPACK_PATH, dir / "DorvexMobileLang.so");
    dvx::test::ScriptedHost host;
    LanguageLibrary library;
    EXPECT_TRUE(library.LoadOrExplain(Dir(dir.Path()), host));
    EXPECT_TRUE(host.Boxes().empty());
    EXPECT_EQ(library.Text(101), "This is a test of the language pack system.");
    EXPECT_TRUE(library.Text(102).isEmpty());
}

struct RefusalCase {
    const char* name;
    const char* contents;  // null: no file at all
    const char16_t* text;
};

class LanguageLibraryRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(LanguageLibraryRefusals, RefusesWithTheReason) {
    const RefusalCase& c = GetParam();
    dvx::test::TempDir dir;
    if (c.contents) std::ofstream(dir / "DorvexMobileLang.so") << c.contents;
    dvx::test::ScriptedHost host;
    LanguageLibrary library;
    EXPECT_FALSE(library.LoadOrExplain(Dir(dir.Path()), host));
    EXPECT_FALSE(library.IsLoaded());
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
    const QString name = "dvx-test-" + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance first(name);
    SingleInstance second(name);
    EXPECT_FALSE(first.HandOffToRunningCopy(200));  // nobody listens yet
    ASSERT_TRUE(first.Listen());
    int activations = 0;
    QObject::connect(&first, &SingleInstance::ActivationRequested, [&] { ++activations; });
    EXPECT_TRUE(second.HandOffToRunningCopy());
    EXPECT_TRUE(WaitFor([&] { return activations == 1; }));
}

TEST(SingleInstance, AStaleSocketDoesNotBlockTheNextStart) {
    App();
    const QString name = "dvx-test-" + QUuid::createUuid().toString(QUuid::Id128);
    const std::string path = (QDir::tempPath() + "/" + name).toStdString();
    std::ofstream(path) << "";  // left behind by a copy that crashed
    SingleInstance instance(name);
    EXPECT_FALSE(instance.HandOffToRunningCopy(200));
    EXPECT_TRUE(instance.Listen());
}

}  // namespace
}  // namespace DorvexMobile::test
