/*
 * Checks path joining, path kinds, path comparison, the installed file system and the stdio write
 * file. The path tests run tables of cases through a fresh UiPath, and each failure prints its
 * inputs. The file system test works on files in memory, while the write test goes to disk inside
 * a temporary folder that is removed afterwards.
 */
#include "ui/pyrel/tests/support/ui_fakes.h"
#include "ui/pyrel/tests/support/ui_host_fakes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

using namespace pyrel;
using pyrel::test::UiTest;

namespace
{
class UiFileSystemTest : public UiTest
{
};

// A fresh folder under /tmp, removed with everything in it at the end.
class ScopedFolder
{
public:
    ScopedFolder()
    {
        char Template[] = "/tmp/halvorn-ui-files-XXXXXX";
        // mkdtemp fills in the X characters in place, so the array must be writable. On failure
        // Folder stays empty, which the test checks before using it.
        if (mkdtemp(Template)) Folder = Template;
    }
    ~ScopedFolder()
    {
        std::error_code Ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        if (!Folder.empty()) std::filesystem::remove_all(Folder, Ignored);
    }
    const std::string& Path() const { return Folder; }
    // The whole content of a file in the folder ("" when missing).
    std::string Get(const std::string& Name) const
    {
        std::ifstream In(Folder + "/" + Name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), {});
    }

private:
    std::string Folder;
};

// The base is cut to its folder, then each leading ".." cuts one more level: "a\b\scene.pyb"
// becomes "a\b", then "a", giving "a\img.tga". A second ".." finds no separator left in "a", so
// the name is returned unchanged. A bare ".." has no separator after it and is joined like any
// other name.
TEST_F(UiFileSystemTest, RelativeNamesResolveAgainstTheBaseFolder)
{
    const struct
    {
        const char* Base;
        const char* Name;
        const char* Expected;
    } Cases[] = {
        {"a\\b\\scene.pyb", "img.tga", "a\\b\\img.tga"},
        {"a\\b\\scene.pyb", "..\\img.tga", "a\\img.tga"},
        {"a\\b\\scene.pyb", "../img.tga", "a\\img.tga"},
        {"a\\b\\scene.pyb", "..\\..\\img.tga", "..\\..\\img.tga"}, // climbs out of the base: kept as given
        {"a\\b\\scene.pyb", "\\x.tga", "a\\b\\x.tga"},
        {"a/b/scene.pyb", "sub\\img.tga", "a/b\\sub\\img.tga"},
        {"scene.pyb", "img.tga", "scene.pyb\\img.tga"}, // a base without a folder stays whole
        {"scene.pyb", "..\\img.tga", "..\\img.tga"},
        {"", "img.tga", "img.tga"},
        {"a\\b\\scene.pyb", "", "a\\b\\"},
        {"a\\b\\scene.pyb", "..", "a\\b\\.."},
    };
    for (const auto& Case : Cases)
    {
        UiPath Base, Path;
        Base.Set(Case.Base);
        Path.SetRelative(Base, Case.Name);
        EXPECT_STREQ(Path.CStr(), Case.Expected) << Case.Base << " + " << Case.Name;
    }

    UiPath Self;
    Self.Set("ui\\menus\\main.pyb");
    // The path is its own base here, which works only because SetRelative takes the base text
    // before overwriting its own.
    Self.SetRelative(Self, "..\\hud.pyb");
    EXPECT_STREQ(Self.CStr(), "ui\\hud.pyb");
}

// Only the part after the last dot counts, in any letter case, and it must match whole:
// "c.pyb.bak" and "d.py" are both PATH_Other.
TEST_F(UiFileSystemTest, KindsFollowTheExtension)
{
    const struct
    {
        const char* Text;
        s32 Kind;
    } Cases[] = {{"menu.PYB", PATH_Scene},  {"menu", PATH_Other}, {"font.pyf", PATH_Font},
                 {"x.pyl", PATH_Pyl},       {"a.dds", PATH_Dds},  {"b.Tga", PATH_Tga},
                 {"c.pyb.bak", PATH_Other}, {"d.py", PATH_Other}};
    for (const auto& Case : Cases)
    {
        UiPath Path;
        Path.Set(Case.Text);
        EXPECT_EQ(Path.GetKind(), Case.Kind) << Case.Text;
    }
}

// Equals makes two separate passes, one ignoring case and one treating both separators as the
// same. "A/b.pyb" against "a\b.pyb" fails the first on the separator and the second on the letter.
TEST_F(UiFileSystemTest, EqualityIgnoresCaseOrSeparatorsButNotBoth)
{
    const struct
    {
        const char* A;
        const char* B;
        bool Equal;
    } Cases[] = {
        {"A\\b.pyb", "a\\B.PYB", true},
        {"a/b.pyb", "a\\b.pyb", true},
        {"A/b.pyb", "a\\b.pyb", false},
        {"a\\b.pyb", "a\\b.pyb2", false},
        {"", "", true},
        {"a\\b", "a-b", false},
    };
    for (const auto& Case : Cases)
    {
        UiPath Path;
        Path.Set(Case.A);
        EXPECT_EQ(Path.Equals(Case.B), Case.Equal) << Case.A << " vs " << Case.B;
    }
}

TEST_F(UiFileSystemTest, TheInstalledFileSystemServesFilesByPath)
{
    test::MemoryUiFileSystem FileSystem;
    FileSystem.Put("ui\\main.pyb", {1, 2, 3});
    {
        test::ScopedFileSystem Installed(FileSystem);
        ASSERT_EQ(GetFileSystem(), &FileSystem);
        UiPathBase* Path = GetFileSystem()->CreatePath(UIFILE_Scene);
        UiFile* File = GetFileSystem()->CreateFile(UIFILE_Scene);
        Path->Set("ui\\main.pyb");
        ASSERT_NE(File->Open(*Path), 0);
        u8 Bytes[4] = {};
        // Asking for four bytes of a three-byte file returns the count delivered, not an error.
        EXPECT_EQ(File->Read(Bytes, 4), 3);
        EXPECT_EQ(Bytes[2], 3);
        File->Close();
        Path->Set("ui\\missing.pyb");
        EXPECT_EQ(File->Open(*Path), 0);
        EXPECT_EQ(GetFileSystem()->CreateWriteFile(), nullptr);
        EXPECT_EQ(GetFileSystem()->CreateSpare(), nullptr);
        delete File;
        delete Path;
    }
    // Leaving the block above uninstalls the file system, so later tests do not see a dangling
    // pointer.
    EXPECT_EQ(GetFileSystem(), nullptr);
    // The failed open is logged as well.
    EXPECT_EQ(FileSystem.Opened, (std::vector<std::string>{"1:ui\\main.pyb", "1:ui\\missing.pyb"}));
    EXPECT_EQ(FileSystem.PathKinds, (std::vector<s32>{UIFILE_Scene}));
}

TEST_F(UiFileSystemTest, StdioWriteFileWritesAndFailsCleanly)
{
    // The write file opens host paths with stdio: a folder of the test's own.
    ScopedFolder Root;
    ASSERT_FALSE(Root.Path().empty());
    UiPath Path;
    Path.Set((Root.Path() + "/saved.bin").c_str());
    StdioWriteFile File;
    ASSERT_EQ(File.Open(Path), 1);
    // Write passes the buffer to fwrite as a single item, so success is 1 and not the 3 bytes
    // written.
    EXPECT_EQ(File.Write("abc", 3), 1u);
    // Closing flushes the stdio buffer, so it has to come before the content is read back.
    EXPECT_EQ(File.Close(), 0);
    EXPECT_EQ(File.Handle, nullptr);
    EXPECT_EQ(Root.Get("saved.bin"), "abc");

    Path.Set((Root.Path() + "/no/such/folder/x.bin").c_str());
    // Mode "wb" creates a missing file but not missing folders.
    EXPECT_EQ(File.Open(Path), 0);
    EXPECT_EQ(File.Handle, nullptr);
}
} // namespace
