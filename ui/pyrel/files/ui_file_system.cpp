#include "ui/pyrel/files/ui_file_system.h"

#include "core/base/runtime_helpers.h"
#include "ui/pyrel/base/ui_object.h"

#include <cstring>

namespace pyrel
{
UiFileSystem* g_UiFileSystem = nullptr;

void InstallFileSystem(UiFileSystem* FileSystem)
{
    g_UiFileSystem = FileSystem;
}

UiFileSystem* GetFileSystem()
{
    return g_UiFileSystem;
}

void ClearFileSystem()
{
    g_UiFileSystem = nullptr;
}

namespace
{
bool IsSeparator(char C)
{
    return C == '\\' || C == '/';
}

// Length of Text up to its last separator (the whole text when it has none).
u32 DirectoryLength(const char* Text, u32 Length)
{
    for (u32 I = Length; I > 0; --I)
        if (IsSeparator(Text[I - 1])) return I - 1;
    return Length;
}

bool HasSeparator(const char* Text, u32 Length)
{
    for (u32 I = 0; I < Length; ++I)
        if (IsSeparator(Text[I])) return true;
    return false;
}
} // namespace

void UiPath::Set(const char* InText)
{
    Text.Set(InText);
}

// Names come from scene and font files and may climb with "..\": the host file system confines the result to
// the UI data root.
void UiPath::SetRelative(UiPathBase& Base, const char* Name)
{
    UiString BaseText;
    Base.GetText(BaseText);
    Text.Set(Name);

    const char* B = BaseText.CStr();
    u32 BLength = DirectoryLength(B, BaseText.Length());
    const char* R = Name;
    while (std::strlen(R) > 2 && R[0] == '.' && R[1] == '.' && IsSeparator(R[2]))
    {
        if (!HasSeparator(B, BLength)) return; // climbs out of the base: keep the name as given
        BLength = DirectoryLength(B, BLength);
        R += 3;
    }

    const u32 RLength = u32(std::strlen(R));
    UiVector<char> Joined;
    if (!Joined.Reserve(BLength + 1 + RLength + 1)) return;
    if (RLength && IsSeparator(R[0]))
    {
        for (u32 I = 0; I < BLength; ++I)
            Joined.Add(B[I]);
    }
    else if (BLength)
    {
        for (u32 I = 0; I < BLength; ++I)
            Joined.Add(B[I]);
        Joined.Add('\\');
    }
    for (u32 I = 0; I < RLength; ++I)
        Joined.Add(R[I]);
    Text.Set(Joined.GetData(), Joined.Num());
}

void UiPath::GetText(UiString& Out) const
{
    Out.Set(Text.CStr(), Text.Length());
}

s32 UiPath::GetKind() const
{
    static const struct
    {
        const char* Extension;
        s32 Kind;
    } Kinds[] = {
        {"pyl", PATH_Pyl}, {"pyb", PATH_Scene}, {"dds", PATH_Dds}, {"tga", PATH_Tga}, {"pyf", PATH_Font}};
    const char* Extension = FileExtension(Text);
    for (const auto& Entry : Kinds)
        if (appStrcmpNoCase(Extension, Entry.Extension) == 0) return Entry.Kind;
    return PATH_Other;
}

bool UiPath::Equals(const char* Other) const
{
    const char* Own = Text.CStr();
    const size_t Length = std::strlen(Other);
    if (Length != Text.Length()) return false;
    if (appStrcmpNoCase(Own, Other) == 0) return true;
    for (size_t I = 0; I < Length; ++I)
        if (Own[I] != Other[I] && !(IsSeparator(Own[I]) && IsSeparator(Other[I]))) return false;
    return true;
}

StdioWriteFile::~StdioWriteFile()
{
    if (Handle) Close();
}

// Opens the path as given, truncating the file: only the host file system, which confines paths to the UI
// data root, hands one out.
s32 StdioWriteFile::Open(UiPathBase& Path)
{
    UiString Name;
    Path.GetText(Name);
    Handle = std::fopen(Name.CStr(), "wb");
    if (!Handle) return 0;
    std::fseek(Handle, 0, SEEK_SET);
    return 1;
}

s32 StdioWriteFile::Close()
{
    const s32 Result = std::fclose(Handle);
    Handle = nullptr;
    return Result;
}

size_t StdioWriteFile::Write(const void* Buffer, u32 Count)
{
    return std::fwrite(Buffer, Count, 1, Handle);
}
} // namespace pyrel
