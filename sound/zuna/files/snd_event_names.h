// The event name converter: per sound map, the {key, value} pairs of the
// project's event table file (".ET" and the format digit) kept in one AA tree
// (Andersson's balanced search tree, a sentinel of level 0 ending every path).
// Loading a map reads its pairs and inserts them; unloading reads them again
// and removes their keys. Pairs of several maps share the tree; a key already
// present is kept.
//
// The file: an 8-byte header {directory size (header included), map count},
// the directory of packed entries {name length: 16-bit, name (no terminator),
// list offset: 32-bit, event count: 32-bit}, and at each list offset the
// map's 8-byte records {key, value}; all little-endian. Every load or unload
// opens the file, reads the header, the directory and one list, and closes it:
// O(directory + list) bytes and O(list log n) tree work.
//
// Game thread only: removal keeps its walk state in statics.
#pragma once

#include "sound/zuna/base/interface.h"

#include <cstddef>

// A map name of at most 35 bytes, compared without regard to ASCII case.
constexpr u32 SND_C_ulEventMapNameSize = 36;
constexpr u32 SND_C_ulEventTableHeaderSize = 8;
constexpr u32 SND_C_ulEventRecordSize = 8;

// A node of the tree.
class CEventIdPair
{
public:
    CEventIdPair(u32 ulValueIn, u32 ulKeyIn, CEventIdPair* pLeftIn, CEventIdPair* pRightIn, s32 lLevelIn)
        : ulValue(ulValueIn), ulKey(ulKeyIn), pLeft(pLeftIn), pRight(pRightIn), lLevel(lLevelIn)
    {
    }
    virtual ~CEventIdPair() = default;
    static void* operator new(size_t Size) noexcept;
    static void operator delete(void* pBlock) noexcept;

    u32 ulValue;
    u32 ulKey;
    CEventIdPair* pLeft;
    CEventIdPair* pRight;
    u32 ulOne = 1;
    s32 lLevel;
};

// One {key, value} record of a map's list.
struct SND_tdstEventIdRecord
{
    u32 ulKey;
    u32 ulValue;
};

class CEventNameConverter
{
public:
    CEventNameConverter();
    CEventNameConverter(const CEventNameConverter&) = delete;
    CEventNameConverter& operator=(const CEventNameConverter&) = delete;
    virtual ~CEventNameConverter();
    static void* operator new(size_t Size) noexcept;
    static void operator delete(void* pBlock) noexcept;

    // Inserts the map's pairs; false (tree unchanged) when the file does not
    // open or the map's list cannot be read.
    bool bLoadMapEvents(const char* szMapName, const char* szPath);
    // Removes the map's keys; a missing file is also reported as missing.
    bool bUnloadMapEvents(const char* szMapName, const char* szPath);
    // Frees every node. Always true.
    bool bClear();
    // Opens the file; a failure is reported (code 12, once per run) and
    // stores -1.
    bool bOpenEventTableFile(const char* szPath, s32* pHandle);
    // The map's event count and its records (null for none; sound memory the
    // caller frees). False, with nothing allocated, for a map that is not in
    // the directory, a short read, a failed seek or a directory or list that
    // does not lie inside the file.
    bool bGetEventListOffsetAndNbOfEvent(s32 lHandle, const char* szMapName, u32* pEventCount,
                                         SND_tdstEventIdRecord** ppList);

    // Tree operations, on the subtree held by t.
    void Insert(const SND_tdstEventIdRecord& Pair, CEventIdPair*& t);
    void Remove(u32 ulKey, CEventIdPair*& t);
    void Skew(CEventIdPair*& t);
    void Split(CEventIdPair*& t);
    void MakeEmpty(CEventIdPair*& t);

    CEventIdPair* pRoot;
    CEventIdPair* pSentinel;

private:
    // Reads the map's list and inserts its pairs or removes their keys.
    bool bApplyMapEvents(const char* szMapName, const char* szPath, bool bInsert);
    // The walk state of Remove.
    static CEventIdPair* s_pLast;
    static CEventIdPair* s_pDeleted;
    static s32 s_lRemoved;
};
