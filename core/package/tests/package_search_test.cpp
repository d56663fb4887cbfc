/*
 * Checks how appLocatePackageFile turns a package name into a file path. The fixture installs an
 * in-memory file manager that logs its existence tests, so the cases can assert which candidates
 * were tried and in what order, as well as the answer. The search reads its settings from globals:
 * the path list, the language extension, the name mode, the package map and the link list streams.
 * Test bodies set these before calling, and the fixture clears the search paths, language, name
 * mode and link list state after each test.
 */
#include "core/package/package_search.h"

#include "core/base/launcher_services.h"
#include "core/io/link_list.h"
#include "core/text/localize.h"
#include "core/text/names.h"
#include "core/tests/support/memory_file_manager.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Records every existence test in order.
class FQueryLog : public FMemoryFileManager
{
public:
    // Logs the name before delegating, so candidates that do not exist appear in the log too.
    s32 FileSize(const char* Name) override
    {
        Queries.push_back(Name);
        return FMemoryFileManager::FileSize(Name);
    }
    std::vector<std::string> Queries;
};

class PackageSearchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Paths.AddItem(FString("../System/*.u"));
        Paths.AddItem(FString("../Maps/*.map"));
        GPackageSearchPaths = &Paths;
        std::strcpy(GLanguageExt, "int");
    }
    // Runs even when an ASSERT ends the test body early. The link list globals can point at a
    // reader or recorder local to that body, and GPackageSearchPaths at a member of this fixture,
    // so none may outlive the test.
    void TearDown() override
    {
        GPackageSearchPaths = nullptr;
        std::strcpy(GLanguageExt, "int");
        GUseLinkList = GMakeLinkList = 0;
        GLinkListReader = GLinkListRecorder = nullptr;
        g_bNoFName = 0;
    }
    void AddFile(const char* Name) { Files.Files[Name] = {1}; }

    // Members are built in this order and destroyed in reverse: the allocator outlasts the
    // containers below it, and Files outlasts the scope that installs it.
    ScopedCLibraryAllocator Allocator;
    FQueryLog Files;
    ScopedMainFileManager Installed{Files};
    TArray<FString> Paths;
    char Out[PACKAGE_PathSize];
};

TEST_F(PackageSearchTest, SharedObjectNamesAreRefusedAtOnce)
{
    EXPECT_EQ(appLocatePackageFile("Engine.so", Out, sizeof(Out)), 0);
    EXPECT_EQ(appLocatePackageFile("x.SO", Out, sizeof(Out)), 0);
    EXPECT_TRUE(Files.Queries.empty());
    appLocatePackageFile(".so", Out, sizeof(Out)); // not a name ending in ".so"
    EXPECT_FALSE(Files.Queries.empty());
}

TEST_F(PackageSearchTest, SearchOrderFollowsTheLanguage)
{
    struct Case
    {
        // The bare name comes first, then for each path the name in place of the star, without and
        // with the extension. A language other than "int" adds an earlier round per path with the
        // language prefixed to the extension, as in "fra_u", which is why the name without
        // extension appears twice there.
        const char* Language;
        std::vector<std::string> Expected;
    } Cases[] = {
        {"int", {"Engine", "../System/Engine", "../System/Engine.u", "../Maps/Engine", "../Maps/Engine.map"}},
        {"fra",
         {"Engine", "../System/Engine", "../System/Engine.fra_u", "../System/Engine", "../System/Engine.u",
          "../Maps/Engine", "../Maps/Engine.fra_map", "../Maps/Engine", "../Maps/Engine.map"}},
    };
    for (const Case& C : Cases)
    {
        std::strcpy(GLanguageExt, C.Language);
        Files.Queries.clear();
        EXPECT_EQ(appLocatePackageFile("Engine", Out, sizeof(Out)), 0);
        EXPECT_EQ(Files.Queries, C.Expected) << C.Language;
    }
    // The language variant wins over the plain extension.
    AddFile("../System/Engine.u");
    AddFile("../System/Engine.fra_u");
    ASSERT_EQ(appLocatePackageFile("Engine", Out, sizeof(Out)), 1);
    EXPECT_STREQ(Out, "../System/Engine.fra_u");
}

TEST_F(PackageSearchTest, AnExistingNameIsFoundBeforeAnyPath)
{
    AddFile("Engine");
    AddFile("../System/Engine.u");
    ASSERT_EQ(appLocatePackageFile("Engine", Out, sizeof(Out)), 1);
    EXPECT_STREQ(Out, "Engine");
    EXPECT_EQ(Files.Queries.size(), 1u);
}

TEST_F(PackageSearchTest, HashNamesAreAnsweredFromThePackageMap)
{
    TMap<u32, FNameFileRecord> Map;
    FNameFileRecord Present, Missing;
    Present.Text = "../System/Engine.u"; // no such file: the map is trusted
    Missing.Flags = NAMEFILE_PackageMissing;
    Map.Add(0x1234abcd, Present);
    Map.Add(0x0badf00d, Missing);
    FNameHashMaps Saved = GNameHashMaps;
    GNameHashMaps.Packages = &Map;

    g_bNoFName = 1;
    ASSERT_EQ(appLocatePackageFile("1234abcd", Out, sizeof(Out)), 1);
    EXPECT_STREQ(Out, "../System/Engine.u");
    Files.Queries.clear();
    EXPECT_EQ(appLocatePackageFile("0badf00d", Out, sizeof(Out)), 0);
    EXPECT_EQ(appLocatePackageFile("0000beef", Out, sizeof(Out)), 0);
    // One query for each of the two calls: neither an entry flagged missing nor a hash absent from
    // the map falls through to the search paths.
    EXPECT_EQ(Files.Queries.size(), 2u); // only the names themselves were tried

    // With classic names the same text is an ordinary name.
    g_bNoFName = 0;
    AddFile("../System/1234abcd.u");
    ASSERT_EQ(appLocatePackageFile("1234abcd", Out, sizeof(Out)), 1);
    EXPECT_STREQ(Out, "../System/1234abcd.u");
    GNameHashMaps = Saved;
}

TEST_F(PackageSearchTest, AnswersAreRecordedAndReplayedInStep)
{
    AddFile("../System/Core.u");
    TArray<u8> Stream;
    FArrayWriter Recorder(Stream);
    GLinkListRecorder = &Recorder;
    GMakeLinkList = 1;
    EXPECT_EQ(appLocatePackageFile("Core", Out, sizeof(Out)), 1);
    // A found answer takes two 4-byte fields, the 16 characters of the path and its terminating
    // zero: 25 bytes.
    EXPECT_EQ(Stream.Num(), 4 + 4 + s32(std::strlen("../System/Core.u")) + 1);
    EXPECT_EQ(appLocatePackageFile("Nothing", Out, sizeof(Out)), 0);
    EXPECT_EQ(appLocatePackageFile("Core", Out, sizeof(Out)), 1);
    const s32 Recorded = Stream.Num();
    // A miss takes 4 bytes, so found, missed, found gives 25 + 4 + 25 = 54.
    EXPECT_EQ(Recorded, 2 * 25 + 4);
    GMakeLinkList = 0;
    GLinkListRecorder = nullptr;

    // Replay answers from the stream whatever the files say; an answer too
    // long for the caller's buffer is consumed and counts as not found.
    Files.Files.clear();
    Files.Queries.clear();
    FArrayReader Reader(Stream);
    GLinkListReader = &Reader;
    GUseLinkList = 1;
    // The recorded path needs 17 bytes with its terminator, so it cannot fit here.
    char Small[8];
    EXPECT_EQ(appLocatePackageFile("Core", Small, sizeof(Small)), 0);
    EXPECT_EQ(appLocatePackageFile("Nothing", Out, sizeof(Out)), 0);
    // Replay goes by call order and ignores the name asked for: "Other" receives the third answer,
    // which was recorded for "Core".
    ASSERT_EQ(appLocatePackageFile("Other", Out, sizeof(Out)), 1);
    EXPECT_STREQ(Out, "../System/Core.u");
    EXPECT_EQ(Reader.Tell(), Recorded);
    EXPECT_TRUE(Files.Queries.empty());
}

TEST_F(PackageSearchTest, NamesLongerThanTheBufferAreNeverTested)
{
    std::string Long(3000, 'a');
    EXPECT_EQ(appLocatePackageFile(Long.c_str(), Out, sizeof(Out)), 0);
    EXPECT_TRUE(Files.Queries.empty());
    std::string Medium(PACKAGE_PathSize - 5, 'b'); // fits alone, not behind a path
    Files.Files[Medium] = {1};
    // This file exists, so the miss below comes from the length: the 10 characters of "../System/"
    // push the path beyond PACKAGE_PathSize.
    AddFile(("../System/" + Medium + ".u").c_str());
    Files.Files.erase(Medium);
    EXPECT_EQ(appLocatePackageFile(Medium.c_str(), Out, sizeof(Out)), 0);
    // The single query is the bare name, which fits with its terminator.
    EXPECT_EQ(Files.Queries.size(), 1u);
}
} // namespace
