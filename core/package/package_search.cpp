// Package search with link-list recording and replay.
#include "core/package/package_search.h"

#include "core/io/archive.h"
#include "core/io/file_manager.h"
#include "core/base/launcher_services.h"
#include "core/io/link_list.h"
#include "core/text/localize.h"
#include "core/text/names.h"
#include "core/base/runtime_helpers.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const TArray<FString>* GPackageSearchPaths = nullptr;

namespace
{
// Replayed names longer than this are taken as a corrupt link list.
constexpr u32 kLongestReplayedName = 1 << 20;

// A negative size means no such file, so an empty file counts as existing.
bool FileExists(const char* Name)
{
    return GFileManagerMain->FileSize(Name) >= 0;
}

bool EndsWithSo(const char* In)
{
    const size_t Length = std::strlen(In);
    return Length > 3 && appStricmp(In + Length - 3, ".so") == 0;
}

// True with the value when Text is exactly eight hexadecimal digits.
bool ParseEightDigitHash(const char* Text, u32& Value)
{
    // strtoul alone would also take a sign, leading spaces or an "0x" prefix, so length and digits
    // are checked first: "0x12AB34" has eight characters but fails on its x. Value stays untouched
    // on false.
    if (std::strlen(Text) != 8) return false;
    for (s32 i = 0; i < 8; i++)
        if (!std::isxdigit(static_cast<unsigned char>(Text[i]))) return false;
    Value = u32(std::strtoul(Text, nullptr, 16));
    return true;
}

// Copies Text into Out; false (Out left empty) when it does not fit.
bool CopyBounded(char* Out, s32 OutSize, const char* Text)
{
    const size_t Length = std::strlen(Text);
    // An equal length fails too, because the terminator needs a byte: 1024 characters do not fit
    // in 1024 bytes.
    if (s64(Length) >= OutSize)
    {
        Out[0] = 0;
        return false;
    }
    std::memcpy(Out, Text, Length + 1);
    return true;
}

// Reads back what Record writes, in the same order: a found word, then for a hit the length and
// Length + 1 bytes of name.
s32 Replay(char* Out, s32 OutSize)
{
    FArchive* Reader = GLinkListReader;
    if (!Reader) return 0;
    u32 Found = 0;
    *Reader << Found;
    if (!Found || Reader->Error) return 0;
    u32 Length = 0;
    *Reader << Length;
    if (Reader->Error || Length >= kLongestReplayedName)
    {
        // The error makes later replays fail as well, since the position in the stream no longer
        // matches the answers.
        Reader->Error = 1;
        return 0;
    }
    if (s64(Length) + 1 <= OutSize)
    {
        Reader->Serialize(Out, s32(Length) + 1);
        Out[Length] = 0;
        return Reader->Error ? 0 : 1;
    }
    // Too long for the caller: consume the answer to stay in step.
    char Discard[256];
    // A Length of 600 is consumed as 256, 256 and 89 bytes, the last step including the
    // terminator.
    for (u32 Left = Length + 1; Left && !Reader->Error;)
    {
        const u32 Step = Left < sizeof(Discard) ? Left : u32(sizeof(Discard));
        Reader->Serialize(Discard, s32(Step));
        Left -= Step;
    }
    Out[0] = 0;
    return 0;
}

void Record(const char* Out, bool Found)
{
    if (!GMakeLinkList || !GLinkListRecorder) return;
    u32 Answer = Found ? 1 : 0;
    *GLinkListRecorder << Answer;
    if (!Found) return;
    u32 Length = u32(std::strlen(Out));
    *GLinkListRecorder << Length;
    GLinkListRecorder->Serialize(const_cast<char*>(Out), s32(Length) + 1);
}

// The search-path step: true with Out set to the first candidate that exists.
bool SearchPaths(const char* In, char* Out, s32 OutSize, bool OtherLanguage)
{
    if (!GPackageSearchPaths) return false;
    for (const FString& Path : *GPackageSearchPaths)
    {
        const char* Text = *Path;
        const char* Star = std::strchr(Text, '*');
        const s32 DirLength = Star ? s32(Star - Text) : s32(std::strlen(Text));
        const char* Extension = Star ? Star + 1 : nullptr;
        // Try 0 adds the language variant, Try 1 the plain extension. For "Core" and language
        // "det" the extended names are Core.det_u, then Core.u.
        for (s32 Try = OtherLanguage ? 0 : 1; Try < 2; Try++)
        {
            s32 Written = std::snprintf(Out, size_t(OutSize), "%.*s%s", DirLength, Text, In);
            // snprintf returns the length the whole name needs, so a cut name is skipped here; its
            // extended form would be longer still.
            if (Written < 0 || Written >= OutSize) continue;
            if (FileExists(Out)) return true;
            if (!Extension || !*Extension) continue;
            if (Try == 0)
                Written = std::snprintf(Out, size_t(OutSize), "%.*s%s.%s_%s", DirLength, Text, In,
                                        GLanguageExt, Extension + 1);
            else
                Written =
                    std::snprintf(Out, size_t(OutSize), "%.*s%s.%s", DirLength, Text, In, Extension + 1);
            if (Written >= 0 && Written < OutSize && FileExists(Out)) return true;
        }
    }
    return false;
}

s32 Locate(const char* In, char* Out, s32 OutSize)
{
    const bool OtherLanguage = appStricmp(GLanguageExt, "int") != 0;
    const bool Fits = CopyBounded(Out, OutSize, In);
    // Replay comes before the Fits test: the recorded answer must be consumed even when In is too
    // long, or the next search would read it instead.
    if (GUseLinkList) return Replay(Out, OutSize);
    if (!Fits) return 0;
    if (FileExists(Out)) return 1;
    u32 Hash = 0;
    // In this mode eight hexadecimal digits are settled by the map alone; an unknown or missing
    // package does not go on to the search paths.
    if (g_bNoFName && ParseEightDigitHash(In, Hash))
    {
        const FNameFileRecord* Entry = GNameHashMaps.Packages ? GNameHashMaps.Packages->Find(Hash) : nullptr;
        if (!Entry || (Entry->Flags & NAMEFILE_PackageMissing)) return 0;
        return CopyBounded(Out, OutSize, *Entry->Text) ? 1 : 0;
    }
    return SearchPaths(In, Out, OutSize, OtherLanguage) ? 1 : 0;
}
} // namespace

s32 appLocatePackageFile(const char* In, char* Out, s32 OutSize)
{
    if (!In || !Out || OutSize <= 0) return 0;
    // Refused ahead of both Record and Replay, so such a name takes no entry in the link list and
    // the two runs stay in step.
    if (EndsWithSo(In)) return 0;
    const s32 Found = Locate(In, Out, OutSize);
    if (!GUseLinkList) Record(Out, Found != 0);
    // A failed search can leave its last candidate in Out.
    if (!Found) Out[0] = 0;
    return Found;
}
