/*
 * Loads a sound bank from its file into a bank record, and takes a loaded bank down again, both in
 * small steps the caller repeats. After a start, each step of the loader runs its state machine
 * until something has to be waited for; the status call reports the end once and then falls back
 * to idle. The file is read in its own order: header, events, resource records, data block,
 * sub-block table, then the sub-blocks through two alternating buffers. Only then are resources
 * created and events linked. Any failure leads to an abort that releases everything a piece at a
 * time.
 */
#include "sound/zuna/data/snd_bank_loader.h"

#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/base/snd_platform.h"
#include "sound/zuna/files/snd_file.h"
#include "sound/zuna/resources/snd_resources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
const char kBankAllocation[] = "Problem while Allocating memory.";

SND_tdstAnyResource* BankObjects(const SND_tdstBankRecord* pBank)
{
    // The record stores the address of the first object's stHead, so this cast needs stHead to be
    // the first member of the object.
    return reinterpret_cast<SND_tdstAnyResource*>(pBank->pResources);
}

template <typename T> void FreeHeld(T*& pBlock)
{
    // The casts let pointers to const data through. Clearing the pointer makes a repeated release
    // pass null, which the cleanup code below relies on.
    SND_fn_vFree(const_cast<void*>(static_cast<const void*>(pBlock)));
    pBlock = nullptr;
}

// A marker table of a record and the block it lies in, as the whole-bank
// check sees it before any table is relocated.
struct MarkerTable
{
    const u8* pBlock;
    // Byte offsets in the block, the end not included. The end is 64 bits wide because offset +
    // count * 8 can pass 32 bits.
    u32 ulStart;
    u64 ullEnd;
    // Index of the owning record, so that names are not held against their own record's table.
    u32 ulRecord;
};

// The marker count and table offset words of a voiced record (sample or
// multitrack); false for other types.
bool MarkerWords(const u8* pRecord, u32* pCount, u32* pOffset)
{
    // The outputs stay untouched for other types, so callers set them to 0 first.
    const s32 lType = s32(SND_fn_ulEntryWord(pRecord, 4));
    if (lType == SND_C_lTypeSample)
    {
        *pCount = SND_fn_ulEntryWord(pRecord, 76);
        *pOffset = SND_fn_ulEntryWord(pRecord, 80);
        return true;
    }
    if (lType == SND_C_lTypeMultitrack)
    {
        *pCount = SND_fn_ulEntryWord(pRecord, 60);
        *pOffset = SND_fn_ulEntryWord(pRecord, 64);
        return true;
    }
    return false;
}
} // namespace

// ===========================================================================
// Loader

CBankLoader::CBankLoader()
{
    // No buffers are taken here; the reset in vStart allocates them.
    vReset(true);
}

CBankLoader::~CBankLoader()
{
    vCancel();
    // eGetStatus is part of the loop's work: it is the call that turns a failed load into an idle
    // loader. While a load is active each vStep runs one abort step, so this waits for running
    // transfers as well.
    while (eGetStatus() != SND_E_LoaderIdle)
        vStep();
    vFreeBuffers();
}

// Forgets pointers without freeing them, so the previous load must have gone through vFinish or
// the last abort step. Only the two piece buffers are spared: those still held are used again.
void CBankLoader::vReset(bool bWithoutBuffers)
{
    bIdle = 1;
    lState = SND_E_BankStart;
    lAbortStep = 0;
    pDescriptor = nullptr;
    pRecords = nullptr;
    pHeaderBuffer = nullptr;
    pStream = SND_C_pNoStream;
    ulFileBytes = 0;
    bFileComplete = 1;
    ulFilePosition = ulFileSize = ulFileDone = 0;
    pFileDestination = pFileStart = nullptr;
    bMemoryDone = 1;
    lReadBuffer = lTransferBuffer = SND_C_lNoBankBuffer;
    ulSubBlockSize = 0;
    a2_ulBufferLengths[0] = a2_ulBufferLengths[1] = 0;
    ulBytesRead = ulBytesTransferred = 0;
    pTransfer = nullptr;
    ulNextSubBlock = ulNextResource = ulReleasedResource = ulReleasedSubBlock = 0;
    lPendingCreation = -1;
    pSubBlockSizes = nullptr;
    pRefused = nullptr;
    stSubBlockBlock = stDataBlock = {nullptr, 0};
    if (bWithoutBuffers) return;
    for (u8*& pBuffer : a2_pBuffers)
        if (!pBuffer) pBuffer = static_cast<u8*>(SND_fn_pAlloc(SND_C_ulBankBufferSize));
    if (!a2_pBuffers[0] || !a2_pBuffers[1])
    {
        SND_fn_vReportError(10, kBankAllocation, 3);
        vSetState(SND_E_BankAbort);
    }
}

void CBankLoader::vStart(SND_tdstBankRecord* pBank)
{
    // Comes before the descriptor is set, because the reset clears it. If a buffer could not be
    // allocated, the state is already abort and the next vStep starts the cleanup with this bank.
    vReset(false);
    bIdle = 0;
    pDescriptor = pBank;
}

void CBankLoader::vStep()
{
    if (bIdle) return;
    // True from bRunState means the next state can run at once, so one call may pass through many
    // states. False means waiting, finished, failed, or one abort step done.
    while (bRunState())
    {
    }
    if (lState == SND_E_BankFinished) vFinish();
}

s32 CBankLoader::eGetStatus()
{
    if (bIdle) return SND_E_LoaderIdle;
    if (lState == SND_E_BankFailed || lState == SND_E_BankFinished)
    {
        // The end is reported once; the next call answers idle. Until then vStep still counts the
        // loader as active.
        bIdle = 1;
        return lState == SND_E_BankFailed ? SND_E_LoaderFailed : SND_E_LoaderDone;
    }
    return SND_E_LoaderWorking;
}

void CBankLoader::vCancel()
{
    // Only switches the state: the memory is released by the vStep calls that follow. A load that
    // has already failed is not aborted again.
    if (lState != SND_E_BankFailed) vSetState(SND_E_BankAbort);
}

void CBankLoader::vSetState(s32 lNewState)
{
    // Setting the current state again does nothing, so a second failure during an abort does not
    // enter it anew.
    if (lNewState == lState) return;
    lState = lNewState;
    vEnterState(lNewState);
}

void CBankLoader::vFail(u32 ulCode, const char* szText)
{
    SND_fn_vReportError(ulCode, szText, 3);
    vSetState(SND_E_BankAbort);
}

// The format is one of this engine's constant messages, never outside text.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void CBankLoader::vFailWithName(u32 ulCode, const char* szFormat)
{
    // szFormat must hold exactly one %s. A long bank name is cut at 127 characters.
    char Text[128];
    std::snprintf(Text, sizeof Text, szFormat, pDescriptor->szName);
    vFail(ulCode, Text);
}
#pragma GCC diagnostic pop

// A block of the given size into *ppBlock; a size of 0 allocates nothing.
// Sizes come from the file: one that cannot be held fails like an
// allocation.
bool CBankLoader::bAllocate(void** ppBlock, u64 ullSize)
{
    // *ppBlock is left as it was for size 0, so callers test the pointer before using it. The size
    // is 64 bits wide because a narrowed one could look small: 0x100000010 would become 16.
    if (ullSize == 0) return true;
    *ppBlock = ullSize <= 0xFFFFFFF0u ? SND_fn_pAlloc(u32(ullSize)) : nullptr;
    if (*ppBlock) return true;
    vFail(10, kBankAllocation);
    return false;
}

void CBankLoader::vSetUpTransfer(void* pDestination, u32 ulSize)
{
    // Describes the next piece of the file to be taken from the stream. Called with null and 0, it
    // marks the current piece as complete.
    ulFileSize = ulSize;
    pFileDestination = pFileStart = static_cast<u8*>(pDestination);
    ulFileDone = 0;
    // Nothing to move counts as moved at once.
    bFileComplete = ulSize == 0 ? 1 : 0;
}

void CBankLoader::vPump()
{
    if (ulFileSize == 0 || bFileComplete) return;
    u32 ulDelivered = 0;
    // Asks only for what is still missing: with 100 bytes wanted and 60 done, 40 are requested, to
    // be stored behind the first 60.
    const s32 eResult =
        SND_fn_eSynchStreamAsyncSnd(pStream, ulFileSize - ulFileDone, pFileDestination, &ulDelivered);
    // Keeps the counters and the destination pointer inside the piece, whatever count the stream
    // gives.
    ulDelivered = std::min(ulDelivered, ulFileSize - ulFileDone);
    switch (eResult)
    {
    case 0:
    case 2:
        ulFileDone += ulDelivered;
        // Moves together with the piece and is the file offset of the next request.
        ulFilePosition += ulDelivered;
        pFileDestination += ulDelivered;
        // Result 0 closes the piece once all its bytes are there. After result 2 it stays open and
        // the next pump asks again.
        if (eResult == 0 && ulFileDone == ulFileSize) vSetUpTransfer(nullptr, 0);
        break;
    case 1:
        ulFilePosition += ulDelivered;
        ulFileDone += ulDelivered;
        // The range ended before the transfer had its bytes (a truncated
        // bank): the rest would stay uninitialised, so the load fails.
        if (ulFileDone < ulFileSize)
        {
            vSetState(SND_E_BankAbort);
            // Marks the piece as over, so the abort closes the stream without resetting it first.
            bFileComplete = 1;
            break;
        }
        vSetUpTransfer(nullptr, 0);
        break;
    // No bytes are counted and the state stays, so the next step asks again.
    case 4:
        break;
    default:
    {
        char Text[80];
        std::snprintf(Text, sizeof Text, "Unexpected return value %d of SND_fn_eSynchStreamAsyncSnd.",
                      eResult);
        vFail(13, Text);
        bFileComplete = 1;
        break;
    }
    }
}

void CBankLoader::vFreeBuffers()
{
    for (u8*& pBuffer : a2_pBuffers)
        FreeHeld(pBuffer);
}

bool CBankLoader::bRunState()
{
    SND_tdstBankRecord* D = pDescriptor;
    // H is null until the header has passed its checks and belongs to the record.
    const SND_tdstBankHeader* H = D ? SND_fn_pBankHeader(D) : nullptr;
    switch (lState)
    {
    case SND_E_BankStart:
        // A bank that is already resident ends at once, with nothing opened or allocated.
        vSetState(D->ulResident ? SND_E_BankFinished : SND_E_BankOpen);
        return lState != SND_E_BankFinished;
    case SND_E_BankOpen:
    {
        // The name is cut to fit the file name buffer.
        char szFile[SND_C_ulBankFileNameSize];
        // The digit stays '5' unless the call below stores another one.
        char cDigit = '5';
        SND_fn_bGetFormatDigit(&cDigit);
        // The 5 characters held back are ".SB", the digit and the terminator. A bank named AB with
        // digit 5 gives AB.SB5.
        std::snprintf(szFile, sizeof szFile, "%.*s.SB%c", int(sizeof szFile) - 5, D->szName, cDigit);
        char szPath[SND_C_ulSoundPathSize];
        SND_fn_vResolveSoundFile(szFile, szPath, sizeof szPath);
        // The file's size bounds every count and size it gives (the stream
        // answers a fixed size): taken through the file layer at the open.
        const s32 lFile = SND_fn_lOpenSoundFile(szPath);
        if (lFile != -1)
        {
            // Seeking to the end gives the size. A failed seek counts as size 0, which the table
            // check after the header then refuses.
            const s32 lSize = SND_fn_lSeekSoundFile(lFile, 0, 2);
            SND_fn_vCloseSoundFile(lFile);
            ulFileBytes = lSize < 0 ? 0 : u32(lSize);
            pStream = SND_fn_pOpenStreamSnd(szPath, SND_C_lUnknownDataRate);
        }
        if (pStream == SND_C_pNoStream || !pStream)
        {
            // A null stream is turned into the no-stream value, the only one the abort and finish
            // code test before closing.
            pStream = SND_C_pNoStream;
            vFailWithName(12, "Problem while opening the bank file %s.");
            return false;
        }
        vSetState(SND_E_BankHeader);
        return true;
    }
    case SND_E_BankHeader:
        if (!bAllocate(reinterpret_cast<void**>(&pHeaderBuffer), SND_C_ulBankHeaderSize)) return false;
        SND_fn_vRequestStreamAsyncSnd(pStream, ulFilePosition, SND_C_ulBankHeaderSize);
        vSetUpTransfer(pHeaderBuffer, SND_C_ulBankHeaderSize);
        vSetState(SND_E_BankHeaderWait);
        return true;
    case SND_E_BankHeaderWait:
    case SND_E_BankEventsWait:
    case SND_E_BankRecordsWait:
    case SND_E_BankDataWait:
    case SND_E_BankTableWait:
        // All five file waits share this pump. Only a complete piece goes on to the second switch;
        // an abort returns here and its first step runs with the next vStep.
        vPump();
        if (lState == SND_E_BankAbort || !bFileComplete) return false;
        break;
    default:
        break;
    }

    switch (lState)
    {
    case SND_E_BankHeaderWait:
        vSetState(SND_E_BankCheckVersion);
        return true;
    case SND_E_BankCheckVersion:
    {
        if (pHeaderBuffer->ulVersion != SND_C_ulBankVersion)
        {
            vFailWithName(9, "The version of the bank %s is incorrect.");
            return false;
        }
        // Counts x record sizes in 64 bits: the tables must lie in the file
        // before anything is allocated for them (a truncated bank fails here).
        const SND_tdstBankHeader& B = *pHeaderBuffer;
        // The products are widened first: 0x10000000 entries of 16 bytes, for instance, would wrap
        // to 0 in 32 bits and pass the check.
        const u64 ullTables = u64(B.ulEventCount) * SND_C_ulBankEventSize +
                              u64(B.ulResourceCount) * SND_C_ulBankRecordSize + B.ulDataSize +
                              u64(B.ulSubBlockCount) * SND_C_ulSubBlockEntrySize;
        if (SND_C_ulBankHeaderSize + ullTables > ulFileBytes)
        {
            vSetState(SND_E_BankAbort);
            return false;
        }
        // The header now belongs to the record. Clearing pHeaderBuffer keeps the abort from
        // freeing the same block twice.
        D->pHeader = pHeaderBuffer;
        pHeaderBuffer = nullptr;
        vSetState(SND_E_BankEvents);
        return true;
    }
    case SND_E_BankEvents:
    {
        const u64 ullEvents = u64(H->ulEventCount) * SND_C_ulBankEventSize;
        // An event array the record already holds is filled again rather than replaced, so it must
        // have room for this header's count.
        if (!D->pEvents && !bAllocate(reinterpret_cast<void**>(&D->pEvents), ullEvents)) return false;
        if (D->ulKeepCopy && !D->pEventCopies)
        {
            if (!bAllocate(reinterpret_cast<void**>(&D->pEventCopies), ullEvents)) return false;
            if (D->pEventCopies) std::memset(static_cast<void*>(D->pEventCopies), 0, size_t(ullEvents));
        }
        const u64 ullRequest = ullEvents + u64(H->ulResourceCount) * SND_C_ulBankRecordSize + H->ulDataSize +
                               u64(H->ulSubBlockCount) * SND_C_ulSubBlockEntrySize;
        // One request covers events, records, data block and sub-block table, which follow each
        // other in the file; the later states only name the destination of their part. The cast
        // loses nothing, because this sum was checked against the 32-bit file size.
        SND_fn_vRequestStreamAsyncSnd(pStream, ulFilePosition, u32(ullRequest));
        vSetUpTransfer(D->pEvents, u32(ullEvents));
        vSetState(SND_E_BankEventsWait);
        return true;
    }
    case SND_E_BankEventsWait:
        // The copy keeps the events as they came from the file, before linking works on them.
        if (D->ulKeepCopy && D->pEventCopies)
            std::memcpy(static_cast<void*>(D->pEventCopies), D->pEvents,
                        H->ulEventCount * SND_C_ulBankEventSize);
        vSetState(SND_E_BankRecords);
        return true;
    case SND_E_BankRecords:
    {
        // Without records no objects are allocated either, and pResources stays as it is.
        if (H->ulResourceCount < 1)
        {
            vSetState(SND_E_BankData);
            return true;
        }
        const u32 ulCount = H->ulResourceCount;
        SND_tdstAnyResource* pObjects = SND_fn_pAllocFor<SND_tdstAnyResource>(ulCount);
        if (!pObjects)
        {
            vFail(10, kBankAllocation);
            return false;
        }
        // Not ready: nothing of an object is valid before it is created.
        std::memset(static_cast<void*>(pObjects), 0, sizeof(SND_tdstAnyResource) * ulCount);
        // Stored before the records are read, so that an abort from here on finds the array and
        // frees it.
        D->pResources = &pObjects->stHead;
        const u64 ullRecords = u64(ulCount) * SND_C_ulBankRecordSize;
        if (!bAllocate(reinterpret_cast<void**>(&pRecords), ullRecords)) return false;
        if (D->ulKeepCopy)
        {
            // bAllocate would overwrite the pointer, so an earlier copy is released first.
            FreeHeld(D->pResourceCopies);
            if (!bAllocate(&D->pResourceCopies, ullRecords)) return false;
        }
        vSetUpTransfer(pRecords, u32(ullRecords));
        vSetState(SND_E_BankRecordsWait);
        return true;
    }
    case SND_E_BankRecordsWait:
        // Saved before the creation, like the other copies, so that it holds the records as read.
        if (D->ulKeepCopy && D->pResourceCopies)
            std::memcpy(D->pResourceCopies, pRecords, H->ulResourceCount * SND_C_ulBankRecordSize);
        vSetState(SND_E_BankData);
        return true;
    case SND_E_BankData:
        if (H->ulDataSize < 1)
        {
            vSetState(SND_E_BankTable);
            return true;
        }
        if (!bAllocate(&D->pDataBlock, H->ulDataSize)) return false;
        if (D->ulKeepCopy)
        {
            FreeHeld(D->pDataBlockCopy);
            if (!bAllocate(&D->pDataBlockCopy, H->ulDataSize)) return false;
        }
        vSetUpTransfer(D->pDataBlock, H->ulDataSize);
        vSetState(SND_E_BankDataWait);
        return true;
    case SND_E_BankDataWait:
        if (D->ulKeepCopy && D->pDataBlockCopy) std::memcpy(D->pDataBlockCopy, D->pDataBlock, H->ulDataSize);
        vSetState(SND_E_BankTable);
        return true;
    case SND_E_BankTable:
    {
        // With no sub-blocks the next state finds nothing to read either and goes straight on to
        // creating resources.
        if (H->ulSubBlockCount < 1)
        {
            vSetState(SND_E_BankNextSubBlock);
            return true;
        }
        const u64 ullTable = u64(H->ulSubBlockCount) * SND_C_ulSubBlockEntrySize;
        if (!bAllocate(&D->pSubBlocks, ullTable)) return false;
        std::memset(D->pSubBlocks, 0, size_t(ullTable));
        if (D->ulKeepCopy)
        {
            if (!D->pSubBlockCopies && !bAllocate(&D->pSubBlockCopies, ullTable)) return false;
            std::memset(D->pSubBlockCopies, 0, size_t(ullTable));
        }
        // The sizes need an array of their own, since one word in each table entry serves first as
        // size and later as address.
        pSubBlockSizes = SND_fn_pAllocFor<u32>(H->ulSubBlockCount);
        if (!pSubBlockSizes)
        {
            vFail(10, kBankAllocation);
            return false;
        }
        vSetUpTransfer(D->pSubBlocks, u32(ullTable));
        vSetState(SND_E_BankTableWait);
        return true;
    }
    case SND_E_BankTableWait:
    {
        // Copied before the loop below clears the words, so the copy still holds the sizes.
        if (D->ulKeepCopy && D->pSubBlockCopies)
            std::memcpy(D->pSubBlockCopies, D->pSubBlocks, H->ulSubBlockCount * SND_C_ulSubBlockEntrySize);
        // The sizes move out of the table, which takes the addresses.
        u64 ullTotal = 0;
        SND_tdstSubBlockEntry* pEntries = SND_fn_pBankSubBlocks(D);
        for (u32 k = 0; k < H->ulSubBlockCount; ++k)
        {
            pSubBlockSizes[k] = pEntries[k].ulSizeOrAddress;
            pEntries[k].ulSizeOrAddress = 0;
            ullTotal += pSubBlockSizes[k];
        }
        // Their sum is one read of the file: the sub-blocks must lie in it.
        if (ulFilePosition + ullTotal > ulFileBytes)
        {
            vSetState(SND_E_BankAbort);
            return false;
        }
        vSetState(SND_E_BankNextSubBlock);
        return true;
    }
    case SND_E_BankNextSubBlock:
    {
        // All sub-blocks are requested together, once, and then taken from the stream in turn. The
        // 32-bit sum cannot wrap, because the table state has checked it against the file size.
        if (ulNextSubBlock == 0 && H->ulSubBlockCount > 0)
        {
            u32 ulTotal = 0;
            for (u32 k = 0; k < H->ulSubBlockCount; ++k)
                ulTotal += pSubBlockSizes[k];
            SND_fn_vRequestStreamAsyncSnd(pStream, ulFilePosition, ulTotal);
        }
        a2_ulBufferLengths[0] = a2_ulBufferLengths[1] = 0;
        ulBytesRead = ulBytesTransferred = 0;
        // A sub-block begins with a read alone: there is nothing to transfer until the first
        // buffer is full.
        lReadBuffer = 0;
        lTransferBuffer = SND_C_lNoBankBuffer;
        // An empty sub-block would wait for ever for a transfer of 0 bytes:
        // it is skipped and keeps no memory.
        while (ulNextSubBlock < H->ulSubBlockCount && pSubBlockSizes[ulNextSubBlock] == 0)
            ++ulNextSubBlock;
        if (ulNextSubBlock >= H->ulSubBlockCount)
        {
            vSetState(SND_E_BankCreateResources);
            return true;
        }
        SND_tdstSubBlockEntry& Entry = SND_fn_pBankSubBlocks(D)[ulNextSubBlock];
        ulSubBlockSize = pSubBlockSizes[ulNextSubBlock];
        void* pMemory = SND_fn_pAllocTransferMemory(ulSubBlockSize, H->a2_ulAllocation[0], Entry.lKind);
        // The index has not moved yet and the entry's address is still 0, so the abort does not
        // try to free this sub-block.
        if (!pMemory)
        {
            vFailWithName(10, "Problem while Allocating memory for Bank %s.");
            return false;
        }
        // Through the core helper: the table holds 32-bit address words.
        Entry.ulSizeOrAddress = appPointerToWord(pMemory);
        // From here the sub-block being read is ulNextSubBlock - 1, and the abort, which frees the
        // entries below ulNextSubBlock, includes it.
        ++ulNextSubBlock;
        vSetState(SND_E_BankPieceStart);
        return true;
    }
    case SND_E_BankPieceStart:
        return bPieceStart();
    case SND_E_BankPieceWait:
        vPieceWait();
        // Runs on at once when the piece or the whole sub-block is done, and ends the step while a
        // read or transfer is still going.
        return lState != SND_E_BankPieceWait && lState != SND_E_BankAbort;
    case SND_E_BankCreateResources:
        vCreateResources();
        return lState != SND_E_BankCreateResources && lState != SND_E_BankAbort;
    case SND_E_BankLinkEvents:
    {
        // Null tells the linking that the bank has no data block. Otherwise it points at the
        // member that the next line fills in.
        SND_tdstBankBlock* pData = D->pDataBlock ? &stDataBlock : nullptr;
        stDataBlock = {static_cast<u8*>(D->pDataBlock), H->ulDataSize};
        for (u32 i = 0; D->pEvents && i < H->ulEventCount; ++i)
            SND_fn_bInitBinaryEvent(&D->pEvents[i], pData);
        vSetState(SND_E_BankFreeSecond);
        return true;
    }
    case SND_E_BankFreeSecond:
    {
        SND_tdstSubBlockEntry* pEntries = SND_fn_pBankSubBlocks(D);
        // Sub-blocks of the second kind are given up once the resources exist and the events are
        // linked. The address goes to 0 so the unloader does not free them again.
        for (u32 k = 0; pEntries && k < H->ulSubBlockCount; ++k)
            if (SND_fn_bIsSecondSubBlock(pEntries[k].lKind) && pEntries[k].ulSizeOrAddress)
            {
                SND_fn_vFreeTransferMemory(appWordToPointer(pEntries[k].ulSizeOrAddress), pEntries[k].lKind);
                pEntries[k].ulSizeOrAddress = 0;
            }
        vSetState(SND_E_BankFinished);
        return false;
    }
    case SND_E_BankAbort:
        // Returning false below limits the cleanup to one abort step for each vStep.
        vAbortStep();
        return false;
    default:
        return false;
    }
}

bool CBankLoader::bPieceStart()
{
    // Starts up to two operations at once: reading one buffer from the file while the other goes
    // to its destination. With buffer size B, a sub-block of 2.5 B takes four rounds: read 0; read
    // 1 and transfer 0; read 0 (half full) and transfer 1; transfer 0.
    if (lReadBuffer >= 0)
    {
        u8* pBuffer = a2_pBuffers[lReadBuffer];
        if (!pBuffer)
        {
            vFail(10, kBankAllocation);
            return false;
        }
        // The last piece may be shorter than a buffer.
        a2_ulBufferLengths[lReadBuffer] = std::min(ulSubBlockSize - ulBytesRead, SND_C_ulBankBufferSize);
        vSetUpTransfer(pBuffer, a2_ulBufferLengths[lReadBuffer]);
    }
    if (lTransferBuffer >= 0)
    {
        const SND_tdstSubBlockEntry& Entry = SND_fn_pBankSubBlocks(pDescriptor)[ulNextSubBlock - 1];
        u8* pMemory = appWordToPointer<u8>(Entry.ulSizeOrAddress);
        // Pieces land behind each other, each at the number of bytes already transferred.
        pTransfer = SND_fn_pCreateSoundTransfer(a2_pBuffers[lTransferBuffer], pMemory + ulBytesTransferred,
                                                a2_ulBufferLengths[lTransferBuffer], Entry.lKind);
        bMemoryDone = 0;
        if (!pTransfer)
        {
            // There is no transfer to wait for, so the abort must not try to finish one.
            bMemoryDone = 1;
            vFail(8, "Problem while transfering data to memory.");
            return false;
        }
    }
    vSetState(SND_E_BankPieceWait);
    return true;
}

void CBankLoader::vPieceWait()
{
    if (lReadBuffer >= 0 && !bFileComplete)
    {
        vPump();
        if (lState == SND_E_BankAbort) return;
        if (bFileComplete)
        {
            ulBytesRead += a2_ulBufferLengths[lReadBuffer];
            // Reading moves to the other buffer, or ends when the whole sub-block has been read.
            lReadBuffer = ulBytesRead < ulSubBlockSize ? 1 - lReadBuffer : SND_C_lNoBankBuffer;
            // Applies after the first read, when no transfer has been under way yet: buffer 0 is
            // the one just filled.
            if (lTransferBuffer == SND_C_lNoBankBuffer) lTransferBuffer = 0;
        }
    }
    if (lTransferBuffer >= 0 && !bMemoryDone)
    {
        const s32 lResult = SND_fn_lFinishSoundTransfer(pTransfer);
        // 3 means the bytes have arrived and 2 that the transfer is still running; any other
        // result aborts the load.
        if (lResult == 3)
        {
            ulBytesTransferred += a2_ulBufferLengths[lTransferBuffer];
            a2_ulBufferLengths[lTransferBuffer] = 0;
            bMemoryDone = 1;
            // A finished handle must not be used again.
            pTransfer = nullptr;
            lTransferBuffer = ulBytesTransferred < ulSubBlockSize ? 1 - lTransferBuffer : SND_C_lNoBankBuffer;
        }
        else if (lResult != 2)
        {
            pTransfer = nullptr;
            // The failed transfer is over, so the abort has nothing left to wait for.
            bMemoryDone = 1;
            vSetState(SND_E_BankAbort);
            return;
        }
    }
    // Both sides must be done before the next round. Otherwise a buffer could be filled again
    // while its old contents were still being transferred.
    if (bFileComplete && bMemoryDone)
    {
        const bool bSubBlockDone =
            lReadBuffer == SND_C_lNoBankBuffer && lTransferBuffer == SND_C_lNoBankBuffer;
        vSetState(bSubBlockDone ? SND_E_BankNextSubBlock : SND_E_BankPieceStart);
    }
}

// Before any resource is created: relocating a marker table rewrites it, so
// a marker name of one record that lies inside another record's table (or a
// table another record's table overlaps, which would be relocated twice)
// would be corrupted by a later creation. Such records are refused (they stay
// not ready); only the whole bank shows the overlap.
void CBankLoader::vCheckMarkerTables()
{
    const SND_tdstBankHeader* H = SND_fn_pBankHeader(pDescriptor);
    const u32 ulCount = H->ulResourceCount;
    pRefused = static_cast<u8*>(SND_fn_pAlloc(ulCount));
    if (!pRefused) return;
    std::memset(pRefused, 0, ulCount);
    MarkerTable* pTables = SND_fn_pAllocFor<MarkerTable>(ulCount);
    if (!pTables) return;
    u32 ulTables = 0;
    SND_tdstBankBlock* pBlocks = SND_fn_pAllocFor<SND_tdstBankBlock>(ulCount);
    if (!pBlocks)
    {
        SND_fn_vFreeFor(pTables);
        return;
    }
    // First pass: finds the block of each voiced, unstreamed record and collects the marker tables
    // that lie wholly inside it.
    for (u32 i = 0; i < ulCount; ++i)
    {
        const u8* pRecord = pRecords + i * SND_C_ulBankRecordSize;
        u32 ulMarkers = 0, ulOffset = 0;
        pBlocks[i] = {nullptr, 0};
        if (!MarkerWords(pRecord, &ulMarkers, &ulOffset) || SND_fn_bIsResourceStreamed(pRecord)) continue;
        const s32 lEncoding = SND_fn_lGetResourceEncoding(pRecord);
        const SND_tdstSubBlockEntry* pEntries = SND_fn_pBankSubBlocks(pDescriptor);
        // Takes the first entry of the matching kind, the same choice vCreateResources makes, so
        // both look at the same memory.
        for (u32 k = 0; pEntries && k < H->ulSubBlockCount; ++k)
            if (pEntries[k].lKind == lEncoding)
            {
                pBlocks[i] = {appWordToPointer<u8>(pEntries[k].ulSizeOrAddress), pSubBlockSizes[k]};
                break;
            }
        // Each marker takes 8 bytes, so 4 markers at 0x40 end at 0x60.
        const u64 ullEnd = u64(ulOffset) + u64(ulMarkers) * 8;
        if (!pBlocks[i].pBase || ulMarkers == 0 || ullEnd > pBlocks[i].ulSize) continue;
        // Tables overlap when each starts before the other ends. Against one at 0x40 to 0x60, a
        // table at 0x58 is refused and one starting at 0x60 is not. The earlier record keeps its
        // table.
        for (u32 t = 0; t < ulTables; ++t)
            if (pTables[t].pBlock == pBlocks[i].pBase && pTables[t].ulStart < ullEnd &&
                pTables[t].ullEnd > ulOffset)
                pRefused[i] = 1;
        // Only accepted tables are listed: a refused record is never created, so its table is not
        // relocated.
        if (!pRefused[i]) pTables[ulTables++] = {pBlocks[i].pBase, ulOffset, ullEnd, i};
    }
    // Second pass, over the names. It needs the full list, because a name can lie in the table of
    // a record that comes later.
    for (u32 i = 0; i < ulCount; ++i)
    {
        const u8* pRecord = pRecords + i * SND_C_ulBankRecordSize;
        u32 ulMarkers = 0, ulOffset = 0;
        if (pRefused[i] || !pBlocks[i].pBase || !MarkerWords(pRecord, &ulMarkers, &ulOffset)) continue;
        const SND_tdstBankBlock& B = pBlocks[i];
        if (u64(ulOffset) + u64(ulMarkers) * 8 > B.ulSize) continue;
        for (u32 m = 0; m < ulMarkers && !pRefused[i]; ++m)
        {
            // The first word of a marker is the offset of its name in the block.
            const u32 ulName = SND_fn_ulEntryWord(B.pBase + ulOffset, m * 8);
            if (ulName >= B.ulSize) continue;
            // The terminator counts as part of the name, so "kick" at 0x10 ends at 0x15. The
            // search stops at the end of the block if there is no terminator.
            const u64 ullNameEnd =
                ulName + strnlen(reinterpret_cast<const char*>(B.pBase + ulName), B.ulSize - ulName) + 1;
            for (u32 t = 0; t < ulTables; ++t)
                if (pTables[t].ulRecord != i && pTables[t].pBlock == B.pBase &&
                    pTables[t].ulStart < ullNameEnd && pTables[t].ullEnd > ulName)
                    pRefused[i] = 1;
        }
    }
    SND_fn_vFreeFor(pBlocks);
    SND_fn_vFreeFor(pTables);
}

void CBankLoader::vCreateResources()
{
    const SND_tdstBankHeader* H = SND_fn_pBankHeader(pDescriptor);
    if (H->ulResourceCount == 0)
    {
        vSetState(SND_E_BankLinkEvents);
        return;
    }
    // Runs only on the first entry, before any creation; later steps come back here with
    // ulNextResource above 0.
    if (ulNextResource == 0 && lPendingCreation == -1 && !pRefused) vCheckMarkerTables();
    if (lPendingCreation != -1)
    {
        // 2 means the creation is still running. The state stays the same, so the next vStep polls
        // it again.
        if (SND_fn_lPollPrepareResource(lPendingCreation) == 2) return;
        lPendingCreation = -1;
    }
    // This block and stSubBlockBlock are members, not locals, so the pointers handed to a creation
    // stay valid while it is pending.
    stDataBlock = {static_cast<u8*>(pDescriptor->pDataBlock), H->ulDataSize};
    SND_tdstAnyResource* pObjects = BankObjects(pDescriptor);
    const SND_tdstSubBlockEntry* pEntries = SND_fn_pBankSubBlocks(pDescriptor);
    while (ulNextResource < H->ulResourceCount)
    {
        // Counted before the creation starts, so a pending object is at ulNextResource - 1, where
        // the abort looks for it.
        const u32 i = ulNextResource++;
        const u8* pRecord = pRecords + i * SND_C_ulBankRecordSize;
        const s32 lType = s32(SND_fn_ulEntryWord(pRecord, 4));
        stSubBlockBlock = {nullptr, 0};
        if ((lType == SND_C_lTypeSample || lType == SND_C_lTypeMultitrack) &&
            !SND_fn_bIsResourceStreamed(pRecord))
        {
            const s32 lEncoding = SND_fn_lGetResourceEncoding(pRecord);
            for (u32 k = 0; pEntries && k < H->ulSubBlockCount; ++k)
                if (pEntries[k].lKind == lEncoding)
                {
                    stSubBlockBlock = {appWordToPointer<u8>(pEntries[k].ulSizeOrAddress), pSubBlockSizes[k]};
                    break;
                }
        }
        // The object stays zeroed, so its type is 0 and both the abort and the unloader skip it.
        if (pRefused && pRefused[i]) continue;
        const s32 lCreation = SND_fn_pBeginPrepareResource(pRecord, &pObjects[i].stHead,
                                                           stSubBlockBlock.pBase ? &stSubBlockBlock : nullptr,
                                                           stDataBlock.pBase ? &stDataBlock : nullptr);
        // One record that cannot be created does not fail the bank; the loop goes on with the
        // next.
        if (lCreation == -1) continue;
        // A creation that ends at once lets the loop continue, so one step can create many
        // resources.
        if (SND_fn_lPollPrepareResource(lCreation) == 2)
        {
            lPendingCreation = lCreation;
            return;
        }
    }
    vSetState(SND_E_BankLinkEvents);
}

void CBankLoader::vAbortStep()
{
    SND_tdstBankRecord* D = pDescriptor;
    const SND_tdstBankHeader* H = D ? SND_fn_pBankHeader(D) : nullptr;
    // The order matters: the stream is closed and the running transfer has ended before any memory
    // they use is freed, and resources go before the sub-blocks they were created from. The header
    // is freed near the end, since earlier steps take their counts from it.
    switch (lAbortStep)
    {
    case 0:
    case 1:
        lAbortStep = 1;
        if (pStream != SND_C_pNoStream)
        {
            // Only a piece still being read needs the reset before the close.
            if (!bFileComplete) SND_fn_vResetStreamSnd(pStream);
            SND_fn_vCloseStreamSnd(pStream);
            pStream = SND_C_pNoStream;
        }
        bFileComplete = 1;
        lAbortStep = 2;
        return;
    case 2:
        if (!bMemoryDone)
        {
            // While the result is 2 the step stays here, because the transfer may still be using a
            // buffer and its destination.
            if (SND_fn_lFinishSoundTransfer(pTransfer) != 2)
            {
                bMemoryDone = 1;
                pTransfer = nullptr;
            }
        }
        // With no descriptor there is nothing of a bank to release, so only the loader's own
        // blocks are left.
        if (bMemoryDone) lAbortStep = D ? 3 : 6;
        return;
    case 3:
        // Only the loaded flag is cleared here; the array itself goes in the last step.
        for (u32 i = 0; D->pEvents && H && i < H->ulEventCount; ++i)
            D->pEvents[i].ulFlags &= ~SND_C_ulEventLoaded;
        lAbortStep = 4;
        return;
    case 4:
    {
        SND_tdstAnyResource* pObjects = BankObjects(D);
        if (lPendingCreation != -1 && pObjects)
        {
            // The creation in flight ends with its object's release.
            SND_fn_vUnprepareResource(&pObjects[ulNextResource - 1].stHead);
            if (SND_fn_lPollPrepareResource(lPendingCreation) == 2) return;
            lPendingCreation = -1;
            return;
        }
        // One object for each call, which spreads the work over several steps. Only those below
        // ulNextResource can have been created.
        if (pObjects && ulReleasedResource < ulNextResource)
        {
            _SND_tdstResource* pObject = &pObjects[ulReleasedResource++].stHead;
            if (pObject->lType != 0) SND_fn_vUnprepareResource(pObject);
            return;
        }
        if (pObjects)
        {
            // pResources is cleared here, so the next call finds no objects and moves on to the
            // sub-blocks.
            SND_fn_vFreeFor(pObjects);
            D->pResources = nullptr;
            return;
        }
        lAbortStep = 5;
        return;
    }
    case 5:
    {
        SND_tdstSubBlockEntry* pEntries = SND_fn_pBankSubBlocks(D);
        // Entries without memory are passed over in the same call; the first one that is freed
        // ends it.
        while (pEntries && ulReleasedSubBlock < ulNextSubBlock)
        {
            SND_tdstSubBlockEntry& Entry = pEntries[ulReleasedSubBlock++];
            if (!Entry.ulSizeOrAddress) continue;
            SND_fn_vFreeTransferMemory(appWordToPointer(Entry.ulSizeOrAddress), Entry.lKind);
            Entry.ulSizeOrAddress = 0;
            return;
        }
        if (pEntries)
        {
            FreeHeld(D->pSubBlocks);
            return;
        }
        lAbortStep = 6;
        return;
    }
    default:
        vFreeBuffers();
        FreeHeld(pRecords);
        FreeHeld(pHeaderBuffer);
        FreeHeld(pSubBlockSizes);
        FreeHeld(pRefused);
        if (D)
        {
            FreeHeld(D->pHeader);
            FreeHeld(D->pDataBlock);
            // A failed load keeps nothing sized by its file: a later load of
            // the bank (a language change may bring another file) allocates
            // afresh.
            FreeHeld(D->pEvents);
            FreeHeld(D->pEventCopies);
            FreeHeld(D->pResourceCopies);
            FreeHeld(D->pDataBlockCopy);
            FreeHeld(D->pSubBlockCopies);
        }
        // Dropped before the state changes to failed, so nothing later reaches the bank through
        // the loader.
        pDescriptor = nullptr;
        ulNextSubBlock = ulNextResource = ulReleasedResource = ulReleasedSubBlock = 0;
        lPendingCreation = -1;
        lAbortStep = 7;
        vSetState(SND_E_BankFailed);
        return;
    }
}

void CBankLoader::vFinish()
{
    // Releases only what the loading itself needed. The header, events, objects, data block and
    // sub-block table stay with the record until the unloader takes them.
    vFreeBuffers();
    FreeHeld(pRecords);
    FreeHeld(pSubBlockSizes);
    FreeHeld(pRefused);
    if (pStream != SND_C_pNoStream) SND_fn_vCloseStreamSnd(pStream);
    pStream = SND_C_pNoStream;
    pDescriptor = nullptr;
}

// ===========================================================================
// Unloader

void CBankUnloader::vStart(SND_tdstBankRecord* pBank)
{
    bIdle = 0;
    // The states run from 0 to 5, at most one for each vStep, and 5 means everything is released.
    lState = 0;
    pDescriptor = pBank;
    ulResource = ulSubBlock = 0;
}

void CBankUnloader::vStep()
{
    if (bIdle || !pDescriptor) return;
    SND_tdstBankRecord* D = pDescriptor;
    const SND_tdstBankHeader* H = SND_fn_pBankHeader(D);
    switch (lState)
    {
    case 0:
        // Goes first because the loader takes a resident bank as already loaded and would finish
        // without reading it.
        D->ulResident = 0;
        lState = 1;
        return;
    case 1:
        for (u32 i = 0; D->pEvents && H && i < H->ulEventCount; ++i)
        {
            SND_fn_vUnloadEvent(&D->pEvents[i]);
            D->pEvents[i].ulFlags &= ~SND_C_ulEventLoaded;
        }
        // Runs after all events are unloaded and before the first resource is released in the next
        // state.
        SND_fn_vUpdateSnd();
        lState = 2;
        return;
    case 2:
    {
        SND_tdstAnyResource* pObjects = BankObjects(D);
        if (pObjects && H && ulResource < H->ulResourceCount)
        {
            _SND_tdstResource* pObject = &pObjects[ulResource++].stHead;
            // Type 0 marks an object that was never created, such as a refused record.
            if (pObject->lType != 0) SND_fn_vUnprepareResource(pObject);
            return;
        }
        SND_fn_vFreeFor(pObjects);
        D->pResources = nullptr;
        FreeHeld(D->pDataBlock);
        FreeHeld(D->pEvents);
        if (D->ulKeepCopy)
        {
            FreeHeld(D->pResourceCopies);
            FreeHeld(D->pDataBlockCopy);
            FreeHeld(D->pSubBlockCopies);
        }
        lState = 3;
        return;
    }
    case 3:
    {
        SND_tdstSubBlockEntry* pEntries = SND_fn_pBankSubBlocks(D);
        if (pEntries && H && ulSubBlock < H->ulSubBlockCount)
        {
            SND_tdstSubBlockEntry& Entry = pEntries[ulSubBlock++];
            // The loader has already freed the second kind and cleared its address, so only the
            // others are given back here.
            if (!SND_fn_bIsSecondSubBlock(Entry.lKind) && Entry.ulSizeOrAddress)
                SND_fn_vFreeTransferMemory(appWordToPointer(Entry.ulSizeOrAddress), Entry.lKind);
            Entry.ulSizeOrAddress = 0;
            return;
        }
        FreeHeld(D->pSubBlocks);
        lState = 4;
        return;
    }
    case 4:
        // Last, because the earlier states read their counts from the header. With pDescriptor
        // null, further vStep calls do nothing.
        FreeHeld(D->pHeader);
        pDescriptor = nullptr;
        lState = 5;
        return;
    default:
        return;
    }
}

s32 CBankUnloader::eGetStatus()
{
    if (bIdle) return SND_E_UnloaderIdle;
    if (lState == 5)
    {
        // As in the loader, the end is reported once and the next call answers idle.
        bIdle = 1;
        return SND_E_UnloaderDone;
    }
    return SND_E_UnloaderWorking;
}
