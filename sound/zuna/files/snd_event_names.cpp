/*
 * Keeps the {key, value} pairs of sound maps in a balanced tree, filled and thinned from an event
 * table file. Loading and unloading share one path: open the file, find the map in the directory,
 * decode its records, insert or remove each key, then free the list and close the handle. Insert
 * and Remove recurse through references to child links, so Skew and Split can replace a subtree's
 * root in place. Remove also keeps static walk state, so two removals must not overlap.
 */
#include "sound/zuna/files/snd_event_names.h"

#include "core/base/little_endian.h"
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/base/snd_text.h"
#include "sound/zuna/files/snd_file.h"

#include <cstdio>

namespace
{
constexpr u32 kEventFileCode = 12;
constexpr s32 kEventFileLevel = 3;
// Room for a sound path and the text around it.
constexpr u32 kEventMessageSize = SND_C_ulSoundPathSize + 96;

// The bytes of a 16-bit directory field.
u32 EventTableU16(const u8* P)
{
    // The low byte comes first: bytes 0x34, 0x12 give 0x1234. Byte reads also work at odd
    // addresses, which names of odd length produce.
    return u32(P[0]) | u32(P[1]) << 8;
}
} // namespace

CEventIdPair* CEventNameConverter::s_pLast = nullptr;
CEventIdPair* CEventNameConverter::s_pDeleted = nullptr;
s32 CEventNameConverter::s_lRemoved = 0;

void* CEventIdPair::operator new(size_t Size) noexcept
{
    (void)Size; // one node
    return SND_fn_pAllocFor<CEventIdPair>();
}

void CEventIdPair::operator delete(void* pBlock) noexcept
{
    SND_fn_vFreeFor(static_cast<CEventIdPair*>(pBlock));
}

void* CEventNameConverter::operator new(size_t Size) noexcept
{
    (void)Size; // one converter
    return SND_fn_pAllocFor<CEventNameConverter>();
}

void CEventNameConverter::operator delete(void* pBlock) noexcept
{
    SND_fn_vFreeFor(static_cast<CEventNameConverter*>(pBlock));
}

CEventNameConverter::CEventNameConverter()
{
    pSentinel = new CEventIdPair(0xFFFFFFFFu, 0xFFFFFFFFu, nullptr, nullptr, 0);
    // The self-links let the tree code follow pRight->pRight past the end of a path and still read
    // level 0 instead of a null pointer.
    pSentinel->pLeft = pSentinel;
    pSentinel->pRight = pSentinel;
    pRoot = pSentinel;
}

CEventNameConverter::~CEventNameConverter()
{
    // Nodes go first, since MakeEmpty ends each path by comparing with pSentinel.
    bClear();
    delete pSentinel;
}

bool CEventNameConverter::bClear()
{
    MakeEmpty(pRoot);
    pRoot = pSentinel;
    return true;
}

bool CEventNameConverter::bOpenEventTableFile(const char* szPath, s32* pHandle)
{
    *pHandle = SND_fn_lOpenSoundFile(szPath);
    if (*pHandle != -1) return true;
    char szText[kEventMessageSize];
    std::snprintf(szText, sizeof(szText),
                  "Event table file name is invalid ! Cannot find the following file : %s", szPath);
    SND_fn_vReportError(kEventFileCode, szText, kEventFileLevel);
    *pHandle = -1;
    return false;
}

bool CEventNameConverter::bGetEventListOffsetAndNbOfEvent(s32 lHandle, const char* szMapName,
                                                          u32* pEventCount, SND_tdstEventIdRecord** ppList)
{
    // The file's length bounds the directory and the list (both come from the file).
    const s32 lFileSize = SND_fn_lSeekSoundFile(lHandle, 0, 2);
    if (lFileSize < 0 || SND_fn_lSeekSoundFile(lHandle, 0, 0) != 0) return false;
    u8* pDirectory = static_cast<u8*>(SND_fn_pAlloc(SND_C_ulEventTableHeaderSize));
    if (SND_fn_lReadSoundFile(lHandle, SND_C_ulEventTableHeaderSize, pDirectory) !=
        s32(SND_C_ulEventTableHeaderSize))
    {
        SND_fn_vFree(pDirectory);
        return false;
    }
    const u32 ulDirectorySize = appReadLittleU32(pDirectory);
    const u32 ulMapCount = appReadLittleU32(pDirectory + 4);
    // The size counts the header too, so the block is read again from offset 0 and entry offsets
    // index pDirectory directly.
    if (ulDirectorySize < SND_C_ulEventTableHeaderSize || ulDirectorySize > u32(lFileSize))
    {
        SND_fn_vFree(pDirectory);
        return false;
    }
    pDirectory = static_cast<u8*>(SND_fn_pRealloc(pDirectory, ulDirectorySize));
    if (SND_fn_lSeekSoundFile(lHandle, 0, 0) != 0 ||
        SND_fn_lReadSoundFile(lHandle, ulDirectorySize, pDirectory) != s32(ulDirectorySize))
    {
        SND_fn_vFree(pDirectory);
        return false;
    }

    bool bFound = false;
    u32 ulListOffset = 0;
    u32 ulOffset = SND_C_ulEventTableHeaderSize;
    // ulOffset never passes ulDirectorySize, so the subtractions below cannot wrap. With a 24-byte
    // directory and a 6-byte name at offset 8, 24 - 8 - 2 = 14 equals 6 + 8: the entry just fits
    // and ulOffset becomes 24.
    for (u32 i = 0; i < ulMapCount && !bFound; ++i)
    {
        // Every entry must lie inside the directory it claims (the size word
        // may be shorter than its entries).
        if (ulDirectorySize - ulOffset < 2) break;
        const u32 ulNameLength = EventTableU16(pDirectory + ulOffset);
        if (ulDirectorySize - ulOffset - 2 < ulNameLength + 8u) break;
        const u8* pName = pDirectory + ulOffset + 2;
        const u8* pWords = pName + ulNameLength;
        ulOffset += 2 + ulNameLength + 8;
        // A name longer than the buffer's 35 bytes is no map's name: skipped
        // rather than copied past the buffer.
        if (ulNameLength >= SND_C_ulEventMapNameSize) continue;
        char szName[SND_C_ulEventMapNameSize];
        SND_fn_vCopyMemory(szName, pName, ulNameLength);
        szName[ulNameLength] = '\0';
        if (SND_fn_lStriCmp(szName, szMapName) != 0) continue;
        ulListOffset = appReadLittleU32(pWords);
        *pEventCount = appReadLittleU32(pWords + 4);
        bFound = true;
    }
    SND_fn_vFree(pDirectory);
    // A map that is not listed fails silently (its diagnostic is not printed in this build).
    if (!bFound) return false;

    // The list must lie inside the file before anything is allocated for it.
    const u64 ulListBytes = u64(*pEventCount) * SND_C_ulEventRecordSize;
    // The product is 64-bit because 0x20000000 records of 8 bytes would wrap to 0 in 32 bits.
    // Testing the offset first keeps the subtraction from wrapping.
    if (ulListOffset > u32(lFileSize) || ulListBytes > u64(u32(lFileSize) - ulListOffset)) return false;
    if (SND_fn_lSeekSoundFile(lHandle, s32(ulListOffset), 0) != s32(ulListOffset)) return false;
    if (*pEventCount == 0)
    {
        *ppList = nullptr;
        return true;
    }
    u8* pBytes = static_cast<u8*>(SND_fn_pAlloc(u32(ulListBytes)));
    if (SND_fn_lReadSoundFile(lHandle, u32(ulListBytes), pBytes) != s32(ulListBytes))
    {
        SND_fn_vFree(pBytes);
        return false;
    }
    // Decoded in place: each 8-byte record becomes {key, value} in host order.
    SND_tdstEventIdRecord* pList = reinterpret_cast<SND_tdstEventIdRecord*>(pBytes);
    // Both words are read before the record over them is written, so the overlap loses nothing.
    for (u32 i = 0; i < *pEventCount; ++i)
        pList[i] = {appReadLittleU32(pBytes + i * 8), appReadLittleU32(pBytes + i * 8 + 4)};
    *ppList = pList;
    return true;
}

bool CEventNameConverter::bLoadMapEvents(const char* szMapName, const char* szPath)
{
    return bApplyMapEvents(szMapName, szPath, true);
}

bool CEventNameConverter::bUnloadMapEvents(const char* szMapName, const char* szPath)
{
    return bApplyMapEvents(szMapName, szPath, false);
}

bool CEventNameConverter::bApplyMapEvents(const char* szMapName, const char* szPath, bool bInsert)
{
    s32 lHandle = -1;
    if (!bOpenEventTableFile(szPath, &lHandle))
    {
        // The open has already reported the failure; only unloading adds this second message.
        if (!bInsert)
        {
            char szText[kEventMessageSize];
            std::snprintf(szText, sizeof(szText), "ERROR: %s is missing. We need it to work correctly",
                          szPath);
            SND_fn_vReportError(kEventFileCode, szText, kEventFileLevel);
        }
        return false;
    }
    u32 ulCount = 0;
    SND_tdstEventIdRecord* pList = nullptr;
    const bool bRead = bGetEventListOffsetAndNbOfEvent(lHandle, szMapName, &ulCount, &pList);
    // ulCount may already be set when the list was rejected, so bRead guards the loop.
    for (u32 i = 0; bRead && i < ulCount; ++i)
    {
        if (bInsert)
            Insert(pList[i], pRoot);
        else
            Remove(pList[i].ulKey, pRoot);
    }
    SND_fn_vFree(pList);
    SND_fn_vCloseSoundFile(lHandle);
    return bRead;
}

// Removes a left child on the same level by rotating right: with A left of B, both on level 1, A
// becomes the root and B its right child. A's old right subtree moves to B's left link, which
// keeps the key order.
void CEventNameConverter::Skew(CEventIdPair*& t)
{
    if (t == pSentinel || t->pLeft->lLevel != t->lLevel) return;
    CEventIdPair* pLeftChild = t->pLeft;
    t->pLeft = pLeftChild->pRight;
    pLeftChild->pRight = t;
    t = pLeftChild;
}

// Breaks up two right links in a row on one level. Inserting 1, 2, 3 gives such a chain on level
// 1; the rotation makes 2 the root over 1 and 3 and raises it to level 2.
void CEventNameConverter::Split(CEventIdPair*& t)
{
    // The sentinel is never rotated: its level must stay 0.
    if (t == pSentinel || t->pRight->pRight->lLevel != t->lLevel) return;
    CEventIdPair* pRightChild = t->pRight;
    t->pRight = pRightChild->pLeft;
    pRightChild->pLeft = t;
    t = pRightChild;
    ++t->lLevel;
}

void CEventNameConverter::Insert(const SND_tdstEventIdRecord& Pair, CEventIdPair*& t)
{
    if (t == pSentinel)
    {
        t = new CEventIdPair(Pair.ulValue, Pair.ulKey, pSentinel, pSentinel, 1);
        return;
    }
    if (Pair.ulKey < t->ulKey)
        Insert(Pair, t->pLeft);
    else if (Pair.ulKey > t->ulKey)
        Insert(Pair, t->pRight);
    else
        return;
    // Runs at each node on the way back up. Skew goes first, because its rotation can create the
    // right chain that Split then breaks.
    Skew(t);
    Split(t);
}

// Walks down to a bottom node, asking only whether the key is smaller. s_pDeleted holds the last
// node where the walk turned right: the largest key not above ulKey, and so the match if there is
// one.
void CEventNameConverter::Remove(u32 ulKey, CEventIdPair*& t)
{
    if (t == pSentinel) return;
    // Each removal starts its walk afresh: a removal that found nothing must
    // not leave the walk pointing at a node a later clear frees.
    if (t == pRoot) s_pDeleted = pSentinel;
    s_pLast = t;
    if (ulKey < t->ulKey)
        Remove(ulKey, t->pLeft);
    else
    {
        s_pDeleted = t;
        Remove(ulKey, t->pRight);
    }
    if (t == s_pLast)
    {
        // The bottom node's pair overwrites the match, and the bottom node is unlinked instead.
        // Removing 2 from root 2 with children 1 and 3 moves 3 into the root and frees the old 3
        // node.
        if (s_pDeleted != pSentinel && s_pDeleted->ulKey == ulKey)
        {
            s_pDeleted->ulKey = t->ulKey;
            s_pDeleted->ulValue = t->ulValue;
            s_pDeleted = pSentinel;
            t = t->pRight;
            delete s_pLast;
            s_lRemoved = 1;
        }
        else
            s_lRemoved = 0;
    }
    else if (t->pLeft->lLevel < t->lLevel - 1 || t->pRight->lLevel < t->lLevel - 1)
    {
        // A child two levels down forces this node down one. In the example above, the root drops
        // from level 2 to 1, level with 1 on its left, and Skew leaves 1 as root with 3 on its
        // right.
        --t->lLevel;
        if (t->pRight->lLevel > t->lLevel) t->pRight->lLevel = t->lLevel;
        Skew(t);
        Skew(t->pRight);
        Skew(t->pRight->pRight);
        Split(t);
        Split(t->pRight);
    }
}

void CEventNameConverter::MakeEmpty(CEventIdPair*& t)
{
    if (t == pSentinel) return;
    // Children go first, as their links are read from the node about to be freed.
    MakeEmpty(t->pLeft);
    MakeEmpty(t->pRight);
    delete t;
    t = pSentinel;
}
