// The user's private temporary folders and files: what counts as private,
// where the default lies, and files that are new and the user's alone.
#include "platform/host/files/private_folder.h"
#include "platform/host/test_support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using host::ScopedTempFolder;

// Sets a variable for the scope and puts the old value back.
struct ScopedVariable
{
    // The old value is copied before the change, since the pointer from getenv may not survive
    // setenv. A null Value unsets the variable. Name is kept only as a pointer, so the text must
    // outlive the object; the tests pass literals.
    ScopedVariable(const char* InName, const char* Value) : Name(InName)
    {
        if (const char* Old = std::getenv(Name)) Saved = Old, Had = true;
        Value ? setenv(Name, Value, 1) : unsetenv(Name);
    }
    ~ScopedVariable() { Had ? setenv(Name, Saved.c_str(), 1) : unsetenv(Name); }
    const char* Name;
    std::string Saved;
    // Tells a variable that was unset from one that was set to an empty string, so the destructor
    // can bring back either.
    bool Had = false;
};

// lstat makes a link report its own mode instead of its target's. The mask drops the file type and
// keeps the permission, sticky and set-id bits: 0100600 gives 0600.
mode_t ModeOf(const std::string& Path)
{
    struct stat Info
    {
    };
    lstat(Path.c_str(), &Info);
    return Info.st_mode & 07777;
}

TEST(PrivateFolder, OnlyTheUsersOwnRealFolderThatNoOneElseWritesIsPrivate)
{
    ScopedTempFolder Temp("halvorn-private-test-");
    ASSERT_FALSE(Temp.Path().empty());
    // The rows run in order: "link" follows "own0755" so that it points at a folder already
    // accepted as private, and its refusal can only come from being a link.
    const struct
    {
        const char* Name;
        int Mode;            // the folder's mode; -1 not made here
        const char* LinksTo; // made as a link to this folder of the table
        bool AFile;
        bool OtherOwner; // handed to another user (only where the test may)
        bool Private;
    } Cases[] = {
        {"new", -1, nullptr, false, false, true},
        {"own0755", 0755, nullptr, false, false, true},
        {"open0777", 0777, nullptr, false, false, false},
        {"group0770", 0770, nullptr, false, false, false},
        {"sticky1777", 01777, nullptr, false, false, false},
        {"link", -1, "own0755", false, false, false},
        {"file", -1, nullptr, true, false, false},
        {"other", 0700, nullptr, false, true, false},
    };
    for (const auto& Case : Cases)
    {
        const std::string Path = Temp.Path() + "/" + Case.Name;
        if (Case.Mode >= 0)
        {
            ASSERT_EQ(mkdir(Path.c_str(), 0700), 0);
            // The umask cuts the mode given to mkdir, so chmod sets the exact one. With umask 022,
            // mkdir with 0777 would leave 0755 and the open row would test nothing.
            ASSERT_EQ(chmod(Path.c_str(), mode_t(Case.Mode)), 0);
        }
        if (Case.LinksTo)
        {
            ASSERT_EQ(symlink((Temp.Path() + "/" + Case.LinksTo).c_str(), Path.c_str()), 0);
        }
        if (Case.AFile) std::ofstream(Path) << "x";
        // Giving a folder to another user needs root, so for other users this row is skipped
        // rather than failed.
        if (Case.OtherOwner && (getuid() != 0 || chown(Path.c_str(), 4242, 4242) != 0)) continue;
        // Making comes before asking, because the folder of the "new" row does not exist until
        // MakePrivateFolder creates it.
        EXPECT_EQ(host::MakePrivateFolder(Path), Case.Private) << Case.Name;
        EXPECT_EQ(host::IsPrivateFolder(Path), Case.Private) << Case.Name;
        if (Case.Mode < 0 && !Case.LinksTo && !Case.AFile)
        {
            EXPECT_EQ(ModeOf(Path), 0700u) << Case.Name;
        }
    }
    EXPECT_EQ(ModeOf(Temp.Path() + "/open0777"), 0777u) << "a folder that is not private is left as it is";
}

TEST(PrivateFolder, TheRuntimeFolderServesWhenPrivateElseTheUsersOwnInTmp)
{
    ScopedTempFolder Temp("halvorn-private-test-");
    const std::string Fallback = "/tmp/halvorn-" + std::to_string(getuid());
    {
        ScopedVariable Runtime("XDG_RUNTIME_DIR", Temp.Path().c_str());
        EXPECT_EQ(host::PrivateTempFolder(), Temp.Path());
    }
    // The same folder served a moment ago; once others may write to it, it must be passed over
    // although the variable still names it.
    ASSERT_EQ(chmod(Temp.Path().c_str(), 0777), 0);
    // The null entry runs the loop with the variable unset. Its cast is needed because a bare
    // nullptr would keep the compiler from deducing one element type for the list.
    for (const char* Runtime : {Temp.Path().c_str(), "relative", "", static_cast<const char*>(nullptr)})
    {
        ScopedVariable Variable("XDG_RUNTIME_DIR", Runtime);
        EXPECT_EQ(host::PrivateTempFolder(), Fallback) << (Runtime ? Runtime : "(unset)");
    }
    EXPECT_TRUE(host::IsPrivateFolder(Fallback));
}

TEST(PrivateFolder, FilesAreNewAndTheUsersAlone)
{
    ScopedTempFolder Temp("halvorn-private-test-");
    // Names a reader might guess are taken by links out of the folder.
    ScopedTempFolder Outside;
    const std::string Sentinel = Outside.Path() + "/sentinel";
    std::ofstream(Sentinel) << "keep";
    // If creation followed one of these links, the "new" written below would land in the sentinel,
    // which is read back after the loop.
    for (const char* Guess : {"frame-", "frame-000000", "frame-XXXXXX"})
        ASSERT_EQ(symlink(Sentinel.c_str(), (Temp.Path() + "/" + Guess).c_str()), 0);
    std::set<std::string> Made;
    for (int I = 0; I < 8; ++I)
    {
        std::string Path;
        const int Fd = host::CreatePrivateFile(Temp.Path(), "frame-", &Path);
        ASSERT_GE(Fd, 0);
        ASSERT_EQ(write(Fd, "new", 3), 3);
        close(Fd);
        EXPECT_TRUE(Made.insert(Path).second) << "a new name each time";
        // The 7 is the length of "/frame-", so only the folder and prefix are compared and the
        // rest of the name is free.
        EXPECT_EQ(Path.compare(0, Temp.Path().size() + 7, Temp.Path() + "/frame-"), 0) << Path;
        EXPECT_TRUE(host::IsOwnRegularFile(Path));
        EXPECT_EQ(ModeOf(Path), 0600u);
    }
    std::ifstream In(Sentinel);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(In), {}), "keep");
    // The link leads to a regular file, so a check that followed links would answer true here.
    EXPECT_FALSE(host::IsOwnRegularFile(Temp.Path() + "/frame-")) << "a link";
    EXPECT_FALSE(host::IsOwnRegularFile(Temp.Path())) << "a folder";
    std::string Path;
    EXPECT_LT(host::CreatePrivateFile(Temp.Path() + "/missing", "frame-", &Path), 0);
}
} // namespace
