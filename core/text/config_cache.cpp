#include "core/text/config_cache.h"

#include "core/memory/allocator.h"
#include "core/io/file_manager.h"
#include "core/text/output_device.h"
#include "core/text/parse.h"
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

FConfigCache* GConfigCache = nullptr;

namespace
{
enum : s32
{
    kArenaBlockSize = 4096,
    kFileNameSize = 256,
    kNumberSize = 80,
    kFStringBufferSize = 4096,
};

// Flag set on the name-table entries of ini file, section and key names.
constexpr u32 kIniNameFlag = 0x800;

// The user ini of this build, whose "IK_" keys lose their prefix (classic mode).
const char kBuildUserIni[] = "MorrowgateUserPSP_Game.ini";

// The arena: the current block and its fill. The list of blocks only grows;
// the blocks are never freed. A text too long for a block has a block of its
// own, kept for the whole run like the others, so every text handed out
// stays valid.
std::vector<char*> GArenaBlocks;
std::vector<char*> GArenaOwnBlocks;
char* GArenaCurrent = nullptr;
s32 GArenaUsed = 0;

bool IsHexDigit(char C)
{
    return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}

// Parses leading hexadecimal digits; returns how many there were.
s32 ParseHex(const char* Text, u32& Value)
{
    s32 Count = 0;
    Value = 0;
    for (; IsHexDigit(Text[Count]); Count++)
    {
        const char C = Text[Count];
        const u32 Digit = C <= '9' ? u32(C - '0') : u32((C | 0x20) - 'a' + 10);
        Value = (Value << 4) | Digit;
    }
    return Count;
}

// A name made from ini text: in the classic mode the name-table entry is
// flagged as an ini name. A text too long to be a name gives None (the
// length-checked conversion: the name table would halt on it).
FName MakeIniName(const char* Text)
{
    FName Name = FName::FromOuterText(Text, 1);
    if (!g_bNoFName && Name.GetIndex() < u32(GNames.Num()) && GNames[s32(Name.GetIndex())])
        GNames[s32(Name.GetIndex())]->Flags |= kIniNameFlag;
    return Name;
}

// The name of a text for a look-up, without adding it to the name table.
// False when the text has no name (and so nothing can be stored under it).
bool LookupName(const char* Text, FName& Out)
{
    Out = FName::FromOuterText(Text, 0); // a name too long for the table finds nothing
    return !Out.IsNone() || !*Text || appStricmp(Text, "None") == 0;
}

// True when ini text can be a name; otherwise warns that its entry is skipped.
bool IsIniNameText(const char* Text, const char* What)
{
    if (g_bNoFName || appStrlen(Text) < NAME_SIZE) return true;
    if (GLogDevice)
        GLogDevice->CategoryPrintf(FName(NAME_Warning), "Ini %s of %i characters skipped: %.32s...", What,
                                   appStrlen(Text), Text);
    return false;
}

// "Engine.Input" -> "<hash of ENGINE>.<hash of INPUT>".
void ConvertDottedName(const char* Name, char* Out, s32 OutSize)
{
    char Copy[200];
    appStrncpy(Copy, Name, sizeof(Copy));
    Out[0] = 0;
    char* Component = Copy;
    for (;;)
    {
        char* Dot = std::strchr(Component, '.');
        if (Dot) *Dot = 0;
        char Hex[16];
        std::snprintf(Hex, sizeof(Hex), "%08x", appNameHash(Component));
        appStrncat(Out, Hex, OutSize);
        if (!Dot) break;
        appStrncat(Out, ".", OutSize);
        Component = Dot + 1;
    }
}

// The value rules of the ini text: outer quotes go; otherwise a first "//"
// after a blank or tab cuts the value there with the blanks before it.
void CleanValue(char* Value)
{
    const s32 Length = appStrlen(Value);
    if (Length >= 2 && Value[0] == '"' && Value[Length - 1] == '"')
    {
        std::memmove(Value, Value + 1, size_t(Length - 2));
        Value[Length - 2] = 0;
        return;
    }
    char* Comment = std::strstr(Value, "//");
    if (!Comment || Comment == Value || (Comment[-1] != ' ' && Comment[-1] != '\t')) return;
    while (Comment > Value && (Comment[-1] == ' ' || Comment[-1] == '\t'))
        Comment--;
    *Comment = 0;
}

// Appends Text to Out with every line break turned into a blank, so that a
// stored value can never start a new line (and with it a section or key)
// when the file is read back.
void AppendSingleLine(FString& Out, const char* Text)
{
    if (!std::strpbrk(Text, "\r\n"))
    {
        Out += Text;
        return;
    }
    FString Copy(Text);
    for (char* At = const_cast<char*>(*Copy); *At; At++)
        if (*At == '\r' || *At == '\n') *At = ' ';
    Out += Copy;
}
} // namespace

char* appConfigArenaCopy(const char* Text)
{
    const s32 Size = appStrlen(Text) + 1;
    char* Target;
    if (Size >= kArenaBlockSize)
    {
        // Too long for any block: a block of its own, so nothing overruns.
        Target = static_cast<char*>(GAllocator->Malloc(u32(Size), "ConfigCache"));
        if (!Target) return nullptr;
        GArenaOwnBlocks.push_back(Target);
    }
    else
    {
        if (!GArenaCurrent || GArenaUsed + Size >= kArenaBlockSize)
        {
            char* Block = static_cast<char*>(GAllocator->Malloc(kArenaBlockSize, "ConfigCache"));
            if (!Block) return nullptr;
            GArenaBlocks.push_back(Block);
            GArenaCurrent = Block;
            GArenaUsed = 0;
        }
        Target = GArenaCurrent + GArenaUsed;
        GArenaUsed += Size;
    }
    std::memcpy(Target, Text, size_t(Size));
    return Target;
}

void appForgetConfigArena()
{
    // The lists' own storage came from the same heap: start them anew rather
    // than clear them, which would keep writing into the reset heap.
    new (&GArenaBlocks) std::vector<char*>();
    new (&GArenaOwnBlocks) std::vector<char*>();
    GArenaCurrent = nullptr;
    GArenaUsed = 0;
}

// ---------------------------------------------------------------------------
// Ini files.

FIniFile::~FIniFile()
{
    for (auto& Pair : Sections)
    {
        delete Pair.Value;
    }
    if (Text) GAllocator->Free(Text);
}

FIniSection* FIniFile::AddSection(FName Name)
{
    FIniSection* Section = new FIniSection;
    Sections.Add(Name, Section);
    return Section;
}

FIniSection* FIniFile::FindPlainSection(const char* Name, s32 FindMode) const
{
    FName Key;
    if (FindMode)
        Key = MakeIniName(Name);
    else if (!LookupName(Name, Key))
        return nullptr;
    FIniSection* const* Found = Sections.Find(Key);
    return Found ? *Found : nullptr;
}

FIniSection* FIniFile::FindSection(const char* Name) const
{
    if (FIniSection* Found = FindPlainSection(Name, 0)) return Found;
    if (!g_bNoFName) return nullptr;
    char Converted[kFileNameSize];
    ConvertDottedName(Name, Converted, sizeof(Converted));
    FIniSection* const* Found = Sections.Find(FName::FromText(Converted, 0));
    return Found ? *Found : nullptr;
}

s32 FIniFile::Read(const char* Name)
{
    FFailureContext Reading("reading the ini file", Name);
    if (Text)
    {
        GAllocator->Free(Text);
        Text = nullptr;
    }
    const bool StripInputPrefix = !g_bNoFName && appStricmp(Name, kBuildUserIni) == 0;
    if (!g_bNoFName) MakeIniName(Name);

    FString Loaded;
    LoadTextFile(Loaded, Name, GFileManagerMain);
    if (Loaded.Len() < 1) return 0;
    Text = static_cast<char*>(GAllocator->Malloc(u32(Loaded.Len() + 1), "ConfigCache"));
    if (!Text) return 0;
    std::memcpy(Text, *Loaded, size_t(Loaded.Len() + 1));

    FIniSection* Current = nullptr;
    char* Line = Text;
    while (*Line)
    {
        // Cut the line; any run of line breaks counts as one.
        char* End = Line;
        while (*End && *End != '\r' && *End != '\n')
            End++;
        char* Next = End;
        while (*Next == '\r' || *Next == '\n')
            *Next++ = 0;
        const s32 Length = s32(End - Line);

        if (Length >= 2 && Line[0] == '[' && Line[Length - 1] == ']')
        {
            Line[Length - 1] = 0;
            const char* SectionName = Line + 1;
            // A section whose name is too long is skipped with all its entries.
            const bool Usable = IsIniNameText(SectionName, "section");
            Current = Usable ? FindPlainSection(SectionName, 0) : nullptr;
            if (!Current && Usable)
            {
                if (!g_bNoFName)
                {
                    Current = AddSection(MakeIniName(SectionName));
                }
                else
                {
                    char Converted[kFileNameSize];
                    ConvertDottedName(SectionName, Converted, sizeof(Converted));
                    const FName Key = FName::FromText(Converted, 1);
                    FIniSection* const* Existing = Sections.Find(Key);
                    if (Existing)
                    {
                        (*Existing)->Empty();
                        Current = *Existing;
                    }
                    else
                    {
                        Current = AddSection(Key);
                    }
                }
            }
        }
        else if (Current)
        {
            if (char* Equals = std::strchr(Line, '='))
            {
                *Equals = 0;
                char* Value = Equals + 1;
                CleanValue(Value);
                const char* Key = Line;
                if (StripInputPrefix && std::strncmp(Key, "IK_", 3) == 0) Key += 3;
                FName KeyName;
                const char* Open = std::strchr(Key, '[');
                if (g_bNoFName && Open && std::strchr(Open, ']'))
                {
                    char Base[kFileNameSize];
                    const s32 BaseLength = s32(Open - Key) < 255 ? s32(Open - Key) : 255;
                    std::memcpy(Base, Key, size_t(BaseLength));
                    Base[BaseLength] = 0;
                    char Rebuilt[kFileNameSize];
                    std::snprintf(Rebuilt, sizeof(Rebuilt), "%08x%.247s", appNameHash(Base), Open);
                    KeyName = FName::FromText(Rebuilt, 1);
                }
                else if (IsIniNameText(Key, "key"))
                {
                    KeyName = MakeIniName(Key);
                }
                else
                {
                    Line = Next;
                    continue;
                }
                Current->Add(KeyName, Value);
            }
        }
        Line = Next;
    }
    return 1;
}

s32 FIniFile::Write(const char* Name)
{
    if (!Dirty || NoSave) return 1;
    Dirty = 0;
    FString Out;
    for (auto& SectionPair : Sections)
    {
        Out += "[";
        Out += *SectionPair.Key;
        Out += "]\r\n";
        for (auto& Entry : *SectionPair.Value)
        {
            Out += *Entry.Key;
            Out += "=";
            AppendSingleLine(Out, Entry.Value);
            Out += "\r\n";
        }
        Out += "\r\n";
    }
    return SaveTextFile(Out, Name, GFileManagerMain);
}

// ---------------------------------------------------------------------------
// The cache.

FConfigCache* CreateConfigCache()
{
    return new (std::nothrow) FIniConfigCache;
}

FIniConfigCache::~FIniConfigCache()
{
    Flush(1, nullptr);
}

void FIniConfigCache::Init(const char* InSystemIni, const char* InUserIni, s32)
{
    SystemIni = InSystemIni;
    UserIni = InUserIni;
}

void FIniConfigCache::ResolveFileName(const char* File, char* Out)
{
    appStrncpy(Out, File ? File : *SystemIni, kFileNameSize);

    if (g_bNoFName)
    {
        u32 Hash;
        const s32 Digits = ParseHex(Out, Hash);
        const char* Tail = Out + Digits;
        // Localisation files of every language resolve like ".int" ones.
        static const char* const kExtensions[] = {".ini", ".int", ".deu", ".fra", ".esp", ".ita"};
        const char* Extension = nullptr;
        if (Digits > 0 && *Tail && appStrlen(Tail) == 4)
            for (const char* Candidate : kExtensions)
                if (appStricmp(Tail, Candidate) == 0) Extension = Candidate;
        if (Digits > 0 && (!*Tail || Extension))
        {
            const char* Resolved = "";
            if (GNameHashMaps.Settings)
                if (FString* Found = GNameHashMaps.Settings->Find(Hash)) Resolved = **Found;
            if (!*Resolved)
            {
                if (Hash == appNameHash("gui") || Hash == appNameHash("gui.int"))
                    Resolved = "gui.int";
                else if (Hash == appNameHash("TarsisCharacter") || Hash == appNameHash("TarsisCharacter.int"))
                    Resolved = "TarsisCharacter.int";
            }
            const bool OtherLanguage =
                Extension && appStricmp(Extension, ".ini") != 0 && appStricmp(Extension, ".int") != 0;
            // Another language that the map does not know keeps its own
            // name: the file of that very hexadecimal name, if there is one.
            if (*Resolved || !OtherLanguage)
            {
                appStrncpy(Out, Resolved, kFileNameSize);
                // A localisation file of another language: the same name with
                // that language's extension.
                const s32 Length = appStrlen(Out);
                if (OtherLanguage && Length >= 4 && appStricmp(Out + Length - 4, ".int") == 0)
                    appStrncpy(Out + Length - 4, Extension, kFileNameSize - (Length - 4));
                return;
            }
        }
    }

    const s32 Length = appStrlen(Out);
    if (Length < 5 || (Out[Length - 4] != '.' && Out[Length - 5] != '.'))
        appStrncat(Out, ".ini", kFileNameSize);
    if (appStricmp(Out, "User.ini") == 0)
        appStrncpy(Out, *UserIni, kFileNameSize);
    else if (appStricmp(Out, "System.ini") == 0)
        appStrncpy(Out, *SystemIni, kFileNameSize);
}

FIniFile* FIniConfigCache::FindFile(const char* File, s32 Create)
{
    char Name[kFileNameSize];
    ResolveFileName(File, Name);
    const FName Key = MakeIniName(Name);
    if (FIniFile** Found = Files.Find(Key)) return *Found;
    if (!Create && (!GFileManagerMain || GFileManagerMain->FileSize(Name) < 0)) return nullptr;
    FIniFile* Result = new FIniFile;
    Files.Set(Key, Result);
    Result->Read(Name);
    return Result;
}

s32 FIniConfigCache::GetString(const char* Section, const char* Key, char* Value, s32 Size, const char* File)
{
    if (Size > 0) Value[0] = 0;
    FIniFile* IniFile = FindFile(File, 0);
    if (!IniFile) return 0;
    FIniSection* Found = IniFile->FindSection(Section);
    if (!Found) return 0;
    char** Text = nullptr;
    if (!g_bNoFName)
    {
        FName KeyName;
        if (LookupName(Key, KeyName)) Text = Found->Find(KeyName);
    }
    else
    {
        Text = Found->Find(FName::FromText(Key, 0));
        u32 Hash;
        if (!Text && *Key && ParseHex(Key, Hash) == appStrlen(Key)) Text = Found->Find(FName::FromHash(Hash));
    }
    if (!Text) return 0;
    appStrncpy(Value, *Text, Size);
    return 1;
}

s32 FIniConfigCache::GetFString(const char* Section, const char* Key, FString& Value, const char* File)
{
    char Buffer[kFStringBufferSize];
    Buffer[0] = 0;
    const s32 Result = GetString(Section, Key, Buffer, sizeof(Buffer), File);
    Value = Buffer;
    return Result;
}

const char* FIniConfigCache::GetText(const char* Section, const char* Key, const char* File)
{
    char* Result = appStaticString();
    GetString(Section, Key, Result, kStaticStringSize, File);
    return Result;
}

s32 FIniConfigCache::GetInt(const char* Section, const char* Key, s32& Value, const char* File)
{
    char Buffer[kNumberSize];
    if (!GetString(Section, Key, Buffer, sizeof(Buffer), File)) return 0;
    Value = appAtoi(Buffer);
    return 1;
}

s32 FIniConfigCache::GetFloat(const char* Section, const char* Key, float& Value, const char* File)
{
    char Buffer[kNumberSize];
    if (!GetString(Section, Key, Buffer, sizeof(Buffer), File)) return 0;
    Value = appAtof(Buffer);
    return 1;
}

s32 FIniConfigCache::GetBool(const char* Section, const char* Key, s32& Value, const char* File)
{
    char Buffer[kNumberSize];
    if (!GetString(Section, Key, Buffer, sizeof(Buffer), File)) return 0;
    Value = (appStricmp(Buffer, "True") == 0 || appAtoi(Buffer) == 1) ? 1 : 0;
    return 1;
}

s32 FIniConfigCache::GetSection(const char* Section, char* Buffer, s32 Size, const char* File)
{
    if (Size > 0) Buffer[0] = 0;
    FIniFile* IniFile = FindFile(File, 0);
    if (!IniFile) return 0;
    FIniSection* Found = IniFile->FindSection(Section);
    if (!Found) return 0;
    s32 Used = 0;
    for (auto& Entry : *Found)
    {
        const char* Key = *Entry.Key;
        const s32 KeyLength = appStrlen(Key);
        const s32 EntryLength = KeyLength + 1 + appStrlen(Entry.Value);
        // The entry, its terminator and the final terminator must all fit.
        if (Used + EntryLength + 2 > Size) break;
        std::memcpy(Buffer + Used, Key, size_t(KeyLength));
        Buffer[Used + KeyLength] = '=';
        std::memcpy(Buffer + Used + KeyLength + 1, Entry.Value, size_t(EntryLength - KeyLength - 1));
        Buffer[Used + EntryLength] = 0;
        Used += EntryLength + 1;
    }
    if (Used < Size) Buffer[Used] = 0;
    return 1;
}

FIniSection* FIniConfigCache::FindSection(const char* Section, s32 Create, s32 ReadOnly, const char* File)
{
    FIniFile* IniFile = FindFile(File, Create);
    if (!IniFile) return nullptr;
    FIniSection* Found = IniFile->FindSection(Section);
    if (!Found && Create && IsIniNameText(Section, "section"))
        Found = IniFile->AddSection(MakeIniName(Section));
    if (Found && (Create || !ReadOnly)) IniFile->Dirty = 1;
    return Found;
}

void FIniConfigCache::EmptySection(const char* Section, const char* File)
{
    FIniFile* IniFile = FindFile(File, 0);
    if (!IniFile) return;
    FIniSection* Found = IniFile->FindPlainSection(Section, 0);
    if (Found && Found->Num() > 0)
    {
        Found->Empty();
        IniFile->Dirty = 1;
    }
}

void FIniConfigCache::SetString(const char* Section, const char* Key, const char* Value, const char* File)
{
    if (!IsIniNameText(Section, "section") || !IsIniNameText(Key, "key")) return;
    FIniFile* IniFile = FindFile(File, 1);
    FIniSection* Found = IniFile->FindPlainSection(Section, 1);
    if (!Found) Found = IniFile->AddSection(MakeIniName(Section));
    const FName KeyName = MakeIniName(Key);
    char** Existing = Found->Find(KeyName);
    if (!Existing)
    {
        // Without arena memory nothing is stored rather than a null value.
        if (char* Copy = appConfigArenaCopy(Value))
        {
            Found->Add(KeyName, Copy);
            IniFile->Dirty = 1;
        }
        return;
    }
    if (appStricmp(*Existing, Value) == 0) return;
    IniFile->Dirty = 1;
    if (appStrlen(Value) <= appStrlen(*Existing))
    {
        std::memmove(*Existing, Value, size_t(appStrlen(Value) + 1));
    }
    else if (char* Copy = appConfigArenaCopy(Value))
        *Existing = Copy;
}

void FIniConfigCache::SetBool(const char* Section, const char* Key, s32 Value, const char* File)
{
    SetString(Section, Key, Value ? "True" : "False", File);
}

void FIniConfigCache::SetInt(const char* Section, const char* Key, s32 Value, const char* File)
{
    char Text[32];
    std::snprintf(Text, sizeof(Text), "%i", Value);
    SetString(Section, Key, Text, File);
}

void FIniConfigCache::SetFloat(const char* Section, const char* Key, float Value, const char* File)
{
    char Text[64];
    std::snprintf(Text, sizeof(Text), "%f", double(Value));
    SetString(Section, Key, Text, File);
}

void FIniConfigCache::Flush(s32 Read, const char* File)
{
    FName Only = FName::FromNumber(0);
    if (File && !LookupName(File, Only)) return;
    for (auto& Pair : Files)
        if (!File || Pair.Key == Only) Pair.Value->Write(*Pair.Key);
    if (!Read) return;
    if (!File)
    {
        for (auto& Pair : Files)
            delete Pair.Value;
        Files.Empty();
        return;
    }
    TMap<FName, FIniFile*> Kept;
    for (auto& Pair : Files)
    {
        if (Pair.Key == Only)
            delete Pair.Value;
        else
            Kept.Add(Pair.Key, Pair.Value);
    }
    Files = std::move(Kept);
}

void FIniConfigCache::FlagFile(const char* File)
{
    FindFile(File, 1)->NoSave = 1;
}

void FIniConfigCache::Dump(FOutputDevice& Out)
{
    if (g_bNoFName) return;
    Out.LogText("Files map:");
    Out.Printf("TMapBase: %i items, %i hash slots", Files.Num(), Files.HashCount);
    for (s32 i = 0; i < Files.HashCount; i++)
    {
        s32 Length = 0;
        for (s32 At = Files.Hash[i]; At != -1; At = Files.Pairs[At].HashNext)
            Length++;
        Out.Printf("   Hash[%i] = %i", i, Length);
    }
}
