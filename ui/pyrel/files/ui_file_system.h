// The UI runtime's files: scene files, font files and page images are read
// without knowing the host's file layer. One host-installed interface,
// UiFileSystem, creates file objects, write-file objects and path objects on
// request. Path objects carry a file name, resolve names relative to the file
// that mentions them (scene and font files name other files relatively,
// climbing directories with "..\"), tell the file kind by extension and compare
// names with either separator. The host decides where files really live and
// confines every path to its UI data root.
#pragma once

#include "core/base/core_types.h"
#include "ui/pyrel/base/ui_containers.h"

#include <cstdio>

namespace pyrel
{
// Kinds the runtime passes to CreateFile and CreatePath; advice to the host.
enum EUiFileKind : s32
{
    UIFILE_Scene = 1,     // scene files and every path that names a scene
    UIFILE_PageImage = 2, // font page images
    UIFILE_Font = 3,      // font files and resource paths
};

// Kinds of a path by its extension (UiPathBase::GetKind).
enum EUiPathKind : s32
{
    PATH_Other = 0,
    PATH_Pyl = 1,   // "pyl"; the scene manager refuses to load it
    PATH_Scene = 2, // "pyb"
    PATH_Dds = 3,   // "dds"
    PATH_Tga = 4,   // "tga"
    PATH_Font = 6,  // "pyf"
};

// A path object.
class UiPathBase : public UiAllocated
{
public:
    virtual ~UiPathBase() = default;
    virtual void Set(const char* Text) = 0;
    // Sets the text to Name resolved against the file Base names.
    virtual void SetRelative(UiPathBase& Base, const char* Name) = 0;
    virtual void GetText(UiString& Out) const = 0;
    virtual s32 GetKind() const = 0;
    // True when Text names the same file (case and separators aside).
    virtual bool Equals(const char* Text) const = 0;
};

// The runtime's path: an 8-bit text.
class UiPath : public UiPathBase
{
public:
    void Set(const char* InText) override;
    void SetRelative(UiPathBase& Base, const char* Name) override;
    void GetText(UiString& Out) const override;
    s32 GetKind() const override;
    bool Equals(const char* Other) const override;

    const char* CStr() const { return Text.CStr(); }

private:
    UiString Text;
};

// A file to read; the runtime reads through a file stream over it.
class UiFile : public UiAllocated
{
public:
    virtual ~UiFile() = default;
    // Non-zero on success.
    virtual s32 Open(UiPathBase& Path) = 0;
    virtual void Close() = 0;
    // Copies up to Count bytes into Buffer; answers the number delivered.
    virtual s32 Read(void* Buffer, u32 Count) = 0;
    // Size of the open file in bytes; -1 when the host cannot tell. Readers
    // of outside bytes bound the lengths and counts they read with it.
    virtual s32 GetSize() { return -1; }
};

// A file to write, for hosts and tools that save through the same interface.
class UiWriteFile : public UiAllocated
{
public:
    virtual ~UiWriteFile() = default;
    // 1 on success, 0 on failure.
    virtual s32 Open(UiPathBase& Path) = 0;
    virtual s32 Close() = 0;
    virtual size_t Write(const void* Buffer, u32 Count) = 0;
};

// A write file on the C library's streams. The runtime never asks for one.
class StdioWriteFile : public UiWriteFile
{
public:
    ~StdioWriteFile() override;
    s32 Open(UiPathBase& Path) override;
    s32 Close() override;
    size_t Write(const void* Buffer, u32 Count) override;

    FILE* Handle = nullptr;
};

class UiFileSystem : public UiAllocated
{
public:
    virtual ~UiFileSystem() = default;
    // A new file object (owned by the caller), or null.
    virtual UiFile* CreateFile(s32 Kind) = 0;
    virtual UiWriteFile* CreateWriteFile() { return nullptr; }
    // A new path object (owned by the caller), or null.
    virtual UiPathBase* CreatePath(s32 Kind) = 0;
    virtual UiAllocated* CreateSpare() { return nullptr; }
};

// The installed file system (null when none); owned by the host.
extern UiFileSystem* g_UiFileSystem;
void InstallFileSystem(UiFileSystem* FileSystem);
UiFileSystem* GetFileSystem();
void ClearFileSystem();
} // namespace pyrel
