// The configuration cache: every setting of the engine is read by section,
// key and ini file name through GConfigCache. Files are loaded on first use
// and kept as hashed maps of sections and keys (by name word); changed values
// stay in memory until Flush writes the dirty files back. "System.ini" (or a
// null file) and "User.ini" stand for the build's game and user ini. In the
// hashed-name mode section, key and file names may also be given as the
// eight hexadecimal digits of their name hash.
// Costs: look-ups hash one name word per level; values read from a file are
// not copied but cut in place in the file's text; new texts are packed into
// 4096-byte arena blocks that are never freed.
#pragma once

#include "core/base/core_types.h"
#include "core/containers/map.h"
#include "core/text/names.h"
#include "core/containers/string.h"

class FOutputDevice;

// The entries of one section. Equal keys stay side by side in file order; a
// look-up finds the last one.
class FIniSection : public TMap<FName, char*>
{
};

class FIniFile
{
public:
    FIniFile() = default;
    FIniFile(const FIniFile&) = delete;
    FIniFile& operator=(const FIniFile&) = delete;
    ~FIniFile();

    // Loads and parses the named file, replacing the old text (sections
    // already present stay). Returns 0 when there is no text.
    s32 Read(const char* Name);
    // Writes the file under Name when it is dirty and may be saved; returns 1
    // when nothing needed writing, else the save result.
    s32 Write(const char* Name);
    // The section of a text as given, or in the hashed-name mode of its
    // dotted name converted to hexadecimal words.
    FIniSection* FindSection(const char* Name) const;
    // The section stored under exactly this text's name.
    FIniSection* FindPlainSection(const char* Name, s32 FindMode) const;
    // Adds an empty section (TMap order: first added, first written).
    FIniSection* AddSection(FName Name);

    TMap<FName, FIniSection*> Sections;
    char* Text = nullptr;
    s32 Dirty = 0;
    s32 NoSave = 0;
};

class FConfigCache
{
public:
    virtual s32 GetBool(const char* Section, const char* Key, s32& Value, const char* File) = 0;    // 0
    virtual s32 GetInt(const char* Section, const char* Key, s32& Value, const char* File) = 0;     // 1
    virtual s32 GetFloat(const char* Section, const char* Key, float& Value, const char* File) = 0; // 2
    virtual s32 GetString(const char* Section, const char* Key, char* Value, s32 Size,
                          const char* File) = 0;                                                        // 3
    virtual s32 GetFString(const char* Section, const char* Key, FString& Value, const char* File) = 0; // 4
    // A rotating static text, empty when not found.
    virtual const char* GetText(const char* Section, const char* Key, const char* File) = 0; // 5
    // "key=value" texts, each terminated, then one more terminator; an entry
    // that does not fit ends the list.
    virtual s32 GetSection(const char* Section, char* Buffer, s32 Size, const char* File) = 0; // 6
    // Marks the file dirty when the section is made or handed out for writing.
    virtual FIniSection* FindSection(const char* Section, s32 Create, s32 ReadOnly,
                                     const char* File) = 0;                                         // 7
    virtual void EmptySection(const char* Section, const char* File) = 0;                           // 8
    virtual void SetBool(const char* Section, const char* Key, s32 Value, const char* File) = 0;    // 9
    virtual void SetInt(const char* Section, const char* Key, s32 Value, const char* File) = 0;     // 10
    virtual void SetFloat(const char* Section, const char* Key, float Value, const char* File) = 0; // 11
    // A value equal to the old one ignoring case changes nothing.
    virtual void SetString(const char* Section, const char* Key, const char* Value,
                           const char* File) = 0; // 12
    // Writes the dirty files (all, or the one keyed by File's name); with Read
    // they are also dropped, to be loaded again on their next use.
    virtual void Flush(s32 Read, const char* File = nullptr) = 0; // 13
    // The file is never written.
    virtual void FlagFile(const char* File) = 0;                                 // 14
    virtual void Init(const char* SystemIni, const char* UserIni, s32 Flag) = 0; // 15
    virtual void Exit() = 0;                                                     // 16
    virtual void Dump(FOutputDevice& Out) = 0;                                   // 17
    virtual ~FConfigCache() {}                                                   // 18
};

class FIniConfigCache : public FConfigCache
{
public:
    FIniConfigCache() = default;
    FIniConfigCache(const FIniConfigCache&) = delete;
    FIniConfigCache& operator=(const FIniConfigCache&) = delete;
    ~FIniConfigCache() override;

    s32 GetBool(const char* Section, const char* Key, s32& Value, const char* File) override;
    s32 GetInt(const char* Section, const char* Key, s32& Value, const char* File) override;
    s32 GetFloat(const char* Section, const char* Key, float& Value, const char* File) override;
    s32 GetString(const char* Section, const char* Key, char* Value, s32 Size, const char* File) override;
    s32 GetFString(const char* Section, const char* Key, FString& Value, const char* File) override;
    const char* GetText(const char* Section, const char* Key, const char* File) override;
    s32 GetSection(const char* Section, char* Buffer, s32 Size, const char* File) override;
    FIniSection* FindSection(const char* Section, s32 Create, s32 ReadOnly, const char* File) override;
    void EmptySection(const char* Section, const char* File) override;
    void SetBool(const char* Section, const char* Key, s32 Value, const char* File) override;
    void SetInt(const char* Section, const char* Key, s32 Value, const char* File) override;
    void SetFloat(const char* Section, const char* Key, float Value, const char* File) override;
    void SetString(const char* Section, const char* Key, const char* Value, const char* File) override;
    void Flush(s32 Read, const char* File = nullptr) override;
    void FlagFile(const char* File) override;
    void Init(const char* InSystemIni, const char* InUserIni, s32 Flag) override;
    void Exit() override { Flush(1, nullptr); }
    void Dump(FOutputDevice& Out) override;

    // The cached file of a name (aliases and hashed names resolved), loading
    // it on first use. Without Create a file missing from disc is not cached
    // and null comes back.
    FIniFile* FindFile(const char* File, s32 Create);
    // The file name a file text resolves to (into a 256-byte Out).
    void ResolveFileName(const char* File, char* Out);

    TMap<FName, FIniFile*> Files;
    FString SystemIni;
    FString UserIni;
};

extern FConfigCache* GConfigCache;

// The launcher's factory: a new empty FIniConfigCache, null when out of memory.
FConfigCache* CreateConfigCache();

// Copies Text into the configuration text arena (blocks of 4096 bytes, tag
// "ConfigCache"); a text too long for a block gets a block of its own. Null
// when the allocator has nothing.
char* appConfigArenaCopy(const char* Text);
// Forgets the arena's blocks: after the heap has been reset for a restart
// they belong to the new heap, so no further text may go into them.
void appForgetConfigArena();
