#include "core/text/names.h"

#include "core/io/archive.h"
#include "core/io/file_manager.h"
#include "core/base/launcher_services.h"
#include "core/text/output_device.h"
#include "core/base/runtime_helpers.h"
#include "core/containers/string.h"
#include "core/base/trace.h"

#include <cstddef>
#include <cstdio>
#include <iterator>

u32 g_bNoFName = 0;

// ---------------------------------------------------------------------------
// Name hash.

namespace
{
constexpr std::array<u32, 256> BuildCrcTable()
{
    std::array<u32, 256> Table{};
    for (u32 i = 0; i < 256; i++)
    {
        u32 C = i << 24;
        for (s32 Bit = 0; Bit < 8; Bit++)
            C = (C & 0x80000000u) ? (C << 1) ^ 0x04C11DB7u : C << 1;
        Table[i] = C;
    }
    return Table;
}

// The hash is computed at compile time for the hard-coded names and must not
// depend on static initialisation order at run time, so it works from this
// constant copy; GNameCrcTable mirrors it for code that reads the table.
constexpr std::array<u32, 256> KCrcTable = BuildCrcTable();

constexpr u32 kNoneHash = 0x5CAC03F4u; // hash of "NONE", stored as 0

constexpr u32 NameHashOf(const char* Text)
{
    if (!Text) return 0;
    u32 Hash = 0;
    for (; *Text; Text++)
    {
        u32 Byte = static_cast<u8>(*Text);
        if (Byte >= 'a' && Byte <= 'z') Byte -= 0x20;
        Hash = ((Hash >> 8) & 0x00FFFFFFu) ^ KCrcTable[(Hash ^ Byte) & 0xFF];
    }
    return Hash == kNoneHash ? 0 : Hash;
}
static_assert(NameHashOf("Log") == 0x6588B79Eu);
static_assert(NameHashOf("None") == 0 && NameHashOf("none") == 0);

struct FHardcodedName
{
    u32 Index;
    const char* Text;
    bool Keyword;
};
constexpr FHardcodedName KHardcodedNames[] = {
#define HARDCODED_NAME_ROW(Index, Text, Keyword) {Index, #Text, Keyword != 0},
    FOR_EACH_HARDCODED_NAME(HARDCODED_NAME_ROW)
#undef HARDCODED_NAME_ROW
};
static_assert(std::size(KHardcodedNames) == 275);

constexpr std::array<const char*, NAME_FirstFree> BuildHardcodedTexts()
{
    std::array<const char*, NAME_FirstFree> Texts{};
    for (const FHardcodedName& Name : KHardcodedNames)
        Texts[Name.Index] = Name.Text;
    return Texts;
}
constexpr std::array<const char*, NAME_FirstFree> KHardcodedTexts = BuildHardcodedTexts();

constexpr std::array<u32, NAME_FirstFree> BuildHardcodedHashes()
{
    std::array<u32, NAME_FirstFree> Hashes{};
    for (u32 i = 0; i < NAME_FirstFree; i++)
        Hashes[i] = NameHashOf(KHardcodedTexts[i]);
    return Hashes;
}
} // namespace

u32 GNameCrcTable[256];
constinit const std::array<u32, NAME_FirstFree> GHardcodedNameHashes = BuildHardcodedHashes();

u32 InitNameCrcTable()
{
    for (u32 i = 0; i < 256; i++)
        GNameCrcTable[i] = KCrcTable[i];
    return g_bNoFName;
}
[[maybe_unused]] static u32 GNameCrcTableBuilt = InitNameCrcTable();

u32 appNameHash(const char* Text)
{
    return NameHashOf(Text);
}

const char* appHardcodedNameText(u32 Index)
{
    return Index < NAME_FirstFree ? KHardcodedTexts[Index] : nullptr;
}

// ---------------------------------------------------------------------------
// The classic name table.

TArray<FNameEntry*> GNames;
FNameEntry* GNameHash[NAME_HASH_BUCKETS];

namespace
{
// Entry memory: 8 KB chunks from operator new[], filled back to back. Chunks
// are never freed, so entries stay valid for the life of the program.
struct FNameEntryPool
{
    static constexpr s32 ChunkSize = 8192;
    TArray<u8*> Chunks;
    s32 CurrentChunk = -1;
    s32 Position = ChunkSize;
};
FNameEntryPool GNameEntryPool;
bool GNameTableBuilt = false;
void ForgetProbeNameMap();

FNameEntry* AllocateNameEntry(const char* Name, u32 Index, u32 Flags)
{
    if (!(appStrlen(Name) < NAME_SIZE)) appFailedCheck("appStrlen(Name) < NAME_SIZE");
    // Entries hold a native pointer, so they are packed at its alignment.
    s32 Size = static_cast<s32>(offsetof(FNameEntry, Text)) + appStrlen(Name) + 1;
    Size = (Size + static_cast<s32>(alignof(FNameEntry)) - 1) & ~(static_cast<s32>(alignof(FNameEntry)) - 1);
    FNameEntryPool& Pool = GNameEntryPool;
    if (Pool.Position + Size >= FNameEntryPool::ChunkSize)
    {
        Pool.Chunks.AddItem(new u8[FNameEntryPool::ChunkSize]);
        Pool.CurrentChunk = Pool.Chunks.Num() - 1;
        Pool.Position = 0;
    }
    FNameEntry* Entry = reinterpret_cast<FNameEntry*>(Pool.Chunks[Pool.CurrentChunk] + Pool.Position);
    Pool.Position += Size;
    Entry->Index = Index;
    Entry->Flags = Flags;
    Entry->HashNext = nullptr;
    appStrcpy(Entry->Text, Name);
    return Entry;
}

void LinkNameEntry(FNameEntry* Entry)
{
    u32 Bucket = appNameHash(Entry->Text) & (NAME_HASH_BUCKETS - 1);
    Entry->HashNext = GNameHash[Bucket];
    GNameHash[Bucket] = Entry;
}
} // namespace

void FName::InitNameTable()
{
    if (g_bNoFName || GNameTableBuilt) return;
    GNameTableBuilt = true;
    for (FNameEntry*& Head : GNameHash)
        Head = nullptr;
    GNames.Empty(20000);
    for (const FHardcodedName& Name : KHardcodedNames)
    {
        FNameEntry* Entry = AllocateNameEntry(Name.Text, Name.Index,
                                              NAMEF_Native | (Name.Keyword ? NAMEF_TypeOrKeyword : 0u));
        LinkNameEntry(Entry);
        s32 Index = static_cast<s32>(Name.Index);
        if (GNames.Num() <= Index) GNames.AddZeroed(Index + 1 - GNames.Num());
        GNames[Index] = Entry;
    }
}

void FName::ForgetNameTable()
{
    GNames.FArray::Data = nullptr;
    GNames.FArray::Num = GNames.FArray::Max = 0;
    for (FNameEntry*& Head : GNameHash)
        Head = nullptr;
    TArray<u8*>& Chunks = GNameEntryPool.Chunks;
    Chunks.FArray::Data = nullptr;
    Chunks.FArray::Num = Chunks.FArray::Max = 0;
    GNameEntryPool.CurrentChunk = -1;
    GNameEntryPool.Position = FNameEntryPool::ChunkSize;
    GNameTableBuilt = false;
    ForgetProbeNameMap();
}

FName FName::FromText(const char* Text, s32 FindMode)
{
    if (g_bNoFName) return FromWord(appNameHash(Text));
    return FindOrAdd(Text, FindMode);
}

FName FName::FromOuterText(const char* Text, s32 FindMode)
{
    if (Text && appStrlen(Text) >= NAME_SIZE) return FName(NAME_None);
    return FromText(Text, FindMode);
}

FName FName::FindFromString(const FString& String)
{
    return FromOuterText(*String, 0);
}

FName FName::FindOrAdd(const char* szInputName, s32 FindMode)
{
    if (!szInputName || !*szInputName) return FName(NAME_None);
    // Without a table the only sound answer is the name's hash; an index
    // would collide with the hard-coded names.
    if (g_bNoFName) return FromWord(appNameHash(szInputName));
    if (!GNameTableBuilt) InitNameTable();
    check(appStrlen(szInputName) < NAME_SIZE);

    u32 Bucket = appNameHash(szInputName) & (NAME_HASH_BUCKETS - 1);
    for (FNameEntry* Entry = GNameHash[Bucket]; Entry; Entry = Entry->HashNext)
        if (appStricmp(Entry->Text, szInputName) == 0) return FromWord(Entry->Index);
    if (FindMode == 0) return FName(NAME_None);

    u32 Index = static_cast<u32>(GNames.Num());
    FNameEntry* Entry = AllocateNameEntry(szInputName, Index, FindMode == 2 ? NAMEF_Native : 0);
    LinkNameEntry(Entry);
    GNames.AddItem(Entry);
    return FromWord(Index);
}

const char* FName::operator*() const
{
    if (g_bNoFName)
    {
        char* Text = appStaticString();
        std::snprintf(Text, kStaticStringSize, "%08x", Index);
        return Text;
    }
    return GNames[static_cast<s32>(Index)]->Text;
}

FArchive& operator<<(FArchive& Ar, FNameEntry& Entry)
{
    FString Text(Entry.Text);
    Ar << Text;
    // An entry is carved only as long as its own text: a loaded text is cut
    // to that room, never written over the next entry.
    if (Ar.IsLoading()) appStrncpy(Entry.Text, *Text, appStrlen(Entry.Text) + 1);
    Ar << Entry.Flags;
    return Ar;
}

// ---------------------------------------------------------------------------
// Event-name index callback.

namespace
{
s32 NameIndexIdentity(FName Name)
{
    return static_cast<s32>(Name.GetIndex());
}

TMap<u32, s32>* GProbeNameMap = nullptr;

// The event-name map lived in the heap too; the identity serves until
// InitNameIndexCallback runs again.
void ForgetProbeNameMap()
{
    GProbeNameMap = nullptr;
    GNameIndexOf = NameIndexIdentity;
}

s32 NameIndexFromHash(FName Name)
{
    s32* Index = GProbeNameMap ? GProbeNameMap->Find(Name.GetIndex()) : nullptr;
    return Index ? *Index : 0;
}

constexpr s32 kFirstProbeName = 300;
constexpr s32 kProbeNameCount = 64;

// The probe hashes by position: the hard-coded names 300 to 363, except that
// index 330 has no name (hash 0), position 54 holds "Probe54" and position 59
// holds "Probe5". Later positions win for a repeated hash.
u32 ProbeHashAt(s32 Position)
{
    switch (Position)
    {
    case 30:
        return 0;
    case 54:
        return appNameHash("Probe54");
    case 59:
        return appNameHash("Probe5");
    default:
        return GHardcodedNameHashes[kFirstProbeName + Position];
    }
}
} // namespace

FNameIndexOfFunc GNameIndexOf = NameIndexIdentity;

void InitNameIndexCallback()
{
    if (!g_bNoFName)
    {
        GNameIndexOf = NameIndexIdentity;
        return;
    }
    // A fresh map each start: after a restart the old one lived in a heap
    // that has since been reset.
    GProbeNameMap = new TMap<u32, s32>();
    check(GProbeNameMap);
    for (s32 Position = 0; Position < kProbeNameCount; Position++)
    {
        u32 Key = ProbeHashAt(Position);
        if (s32* Existing = GProbeNameMap->Find(Key))
            *Existing = kFirstProbeName + Position;
        else
            GProbeNameMap->Add(Key, kFirstProbeName + Position);
    }
    GNameIndexOf = NameIndexFromHash;
}

// ---------------------------------------------------------------------------
// Name files.

FNameHashMaps GNameHashMaps;

s32 LoadNameFileFrom(FArchive& Ar, s32 Size, s32 WithFlags)
{
    check(WithFlags ? GNameHashMaps.Packages != nullptr : GNameHashMaps.Settings != nullptr);
    s32 Remaining = Size;
    while (Remaining > 0)
    {
        u32 Hash = 0;
        FNameFileRecord Record;
        if (!ReadNameFileRecord(Ar, Remaining, Hash, Record, WithFlags != 0) || Ar.GetError()) return 0;
        if (WithFlags)
            GNameHashMaps.Packages->Add(Hash, Record);
        else
            GNameHashMaps.Settings->Add(Hash, Record.Text);
    }
    return 1;
}

s32 LoadNameFile(s32 WithFlags, const char* FileName)
{
    FFailureContext Reading("reading the name file", FileName);
    check(GFileManagerMain);
    s32 Size = GFileManagerMain->FileSize(FileName);
    FArchive* Reader = GFileManagerMain->CreateFileReader(FileName, 0, GSilentDevice);
    if (Size < 0 || !Reader)
    {
        delete Reader;
        appFatalError("the name file %s is missing or cannot be opened", FileName);
    }
    // Every disc's name files hold names: an empty one is a damaged copy,
    // and without its names every later look-up would fail as a missing file.
    if (Size == 0)
    {
        delete Reader;
        appFatalError("the name file %s is empty", FileName);
    }
    s32 Result = LoadNameFileFrom(*Reader, Size, WithFlags);
    Reader->Close();
    delete Reader;
    return Result;
}

s32 InitNameHashFiles(char* PackageFileBuffer, const char* SettingsFile, s32 HashedMode)
{
    (void)HashedMode;
    s32 Result = 1;
    if (GMakeLinkList)
    {
        appStrcpy(PackageFileBuffer, "packages.fna");
        GNameHashMaps.Packages = new TMap<u32, FNameFileRecord>();
        check(GNameHashMaps.Packages);
        if (!LoadNameFile(1, PackageFileBuffer)) Result = 0;
    }
    GNameHashMaps.Settings = new TMap<u32, FString>();
    check(GNameHashMaps.Settings);
    if (!LoadNameFile(0, SettingsFile)) Result = 0;
    return Result;
}

s32 ShutdownNameHashFiles()
{
    if (g_bNoFName && GMakeLinkList && GNameHashMaps.Packages)
    {
        GNameHashMaps.Packages->Empty();
        delete GNameHashMaps.Packages;
        GNameHashMaps.Packages = nullptr;
    }
    return 1;
}
