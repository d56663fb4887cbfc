// The bank loader and unloader: resumable state machines that bring a bank
// file ("<name>.SB5") into a bank record step by step, so that loading
// overlaps with the game, and take it out again.
//
// A bank file is little-endian, its sections without gaps: the 28-byte header
// (SND_tdstBankHeader), the events (72 bytes each), the resource records (84
// bytes each), the data block, the sub-block table (8-byte {memory kind,
// size} entries) and the sub-blocks' contents in table order. Three
// asynchronous requests read it through a stream file: the header, the tables
// and one covering all sub-blocks; the sub-blocks go to their memories
// through two 32 KB buffers that alternate, so that the next piece is read
// while the previous one is transferred. Once loaded, each sub-block entry's
// size word holds the address word of its memory.
//
// Every count and size of the file is checked in 64 bits against the file's
// size (taken when it opens) before anything is allocated or read; a transfer
// that ends before its bytes have arrived fails the load. Game thread only; the machines poll the stream
// files and the memory transfers, they never wait.
#pragma once

#include "sound/zuna/base/interface.h"
#include "sound/zuna/files/snd_stream_file.h"

constexpr u32 SND_C_ulBankVersion = 0x00180007; // (24 << 16) + 7, of "24.7.0"
constexpr u32 SND_C_ulBankHeaderSize = 28;
constexpr u32 SND_C_ulBankEventSize = 72;
constexpr u32 SND_C_ulBankRecordSize = 84;
constexpr u32 SND_C_ulSubBlockEntrySize = 8;
constexpr u32 SND_C_ulBankBufferSize = 0x8000;
constexpr u32 SND_C_ulBankFileNameSize = 38;
constexpr s32 SND_C_lNoBankBuffer = -2;

struct SND_tdstBankHeader
{
    u32 ulVersion;
    u32 ulEventCount;
    u32 ulResourceCount;
    u32 ulSubBlockCount;
    u32 ulDataSize;
    u32 a2_ulAllocation[2]; // passed on unread
};
static_assert(sizeof(SND_tdstBankHeader) == SND_C_ulBankHeaderSize);

// A sub-block entry: its size until its memory is allocated, then the
// memory's address word.
struct SND_tdstSubBlockEntry
{
    s32 lKind;
    u32 ulSizeOrAddress;
};
static_assert(sizeof(SND_tdstSubBlockEntry) == SND_C_ulSubBlockEntrySize);

// The tables of a bank record as the loader fills them.
inline const SND_tdstBankHeader* SND_fn_pBankHeader(const SND_tdstBankRecord* pBank)
{
    return static_cast<const SND_tdstBankHeader*>(pBank->pHeader);
}
inline SND_tdstSubBlockEntry* SND_fn_pBankSubBlocks(const SND_tdstBankRecord* pBank)
{
    return static_cast<SND_tdstSubBlockEntry*>(pBank->pSubBlocks);
}

// Load states.
enum : s32
{
    SND_E_BankStart = 0,
    SND_E_BankOpen = 1,
    SND_E_BankHeader = 2,
    SND_E_BankHeaderWait = 3,
    SND_E_BankCheckVersion = 4,
    SND_E_BankEvents = 5,
    SND_E_BankEventsWait = 6,
    SND_E_BankRecords = 7,
    SND_E_BankRecordsWait = 8,
    SND_E_BankData = 9,
    SND_E_BankDataWait = 10,
    SND_E_BankTable = 11,
    SND_E_BankTableWait = 12,
    SND_E_BankNextSubBlock = 13,
    SND_E_BankPieceStart = 14,
    SND_E_BankPieceWait = 15,
    SND_E_BankCreateResources = 16,
    SND_E_BankLinkEvents = 17,
    SND_E_BankFreeSecond = 18,
    SND_E_BankAbort = 19,
    SND_E_BankFailed = 20,
    SND_E_BankFinished = 21,
};

// Loader statuses.
enum : s32
{
    SND_E_LoaderIdle = 0,
    SND_E_LoaderWorking = 1,
    SND_E_LoaderFailed = 2,
    SND_E_LoaderDone = 3,
};

class CBankLoader
{
public:
    CBankLoader();
    virtual ~CBankLoader();
    CBankLoader(const CBankLoader&) = delete;
    CBankLoader& operator=(const CBankLoader&) = delete;

    // Every field to its start value; with buffers wanted, allocates each
    // missing 32 KB buffer (a failure reports and aborts).
    void vReset(bool bWithoutBuffers);
    void vStart(SND_tdstBankRecord* pDescriptor);
    // One step: the current state's handler, and the states it moves on to
    // while their data is ready; the finish step when state 21 is reached.
    void vStep();
    // 0 idle, 1 in progress, 2 failed, 3 loaded; 2 and 3 set idle.
    s32 eGetStatus();
    void vCancel();
    SND_tdstBankRecord* pGetDescriptor() const { return pDescriptor; }

    u32 bIdle = 1;
    s32 lState = SND_E_BankStart;
    s32 lAbortStep = 0;
    SND_tdstBankRecord* pDescriptor = nullptr;
    u8* pRecords = nullptr; // the 84-byte resource records
    SND_tdstBankHeader* pHeaderBuffer = nullptr;
    SndStrmFile* pStream = SND_C_pNoStream;
    u32 ulFileBytes = 0; // the file's size, which every size of the file is checked against
    // The file transfer.
    u32 bFileComplete = 1;
    u32 ulFilePosition = 0;
    u32 ulFileSize = 0;
    u32 ulFileDone = 0;
    u8* pFileDestination = nullptr;
    u8* pFileStart = nullptr;
    // The memory transfer and the two buffers.
    u32 bMemoryDone = 1;
    s32 lReadBuffer = SND_C_lNoBankBuffer;
    s32 lTransferBuffer = SND_C_lNoBankBuffer;
    u32 ulSubBlockSize = 0;
    u8* a2_pBuffers[2] = {nullptr, nullptr};
    u32 a2_ulBufferLengths[2] = {0, 0};
    u32 ulBytesRead = 0;
    u32 ulBytesTransferred = 0;
    SND_tdstSoundTransfer* pTransfer = nullptr;
    // Counters.
    u32 ulNextSubBlock = 0;
    u32 ulNextResource = 0;
    u32 ulReleasedResource = 0;
    u32 ulReleasedSubBlock = 0;
    s32 lPendingCreation = -1;
    // The sub-blocks' sizes and the blocks the resources are created over
    // (the table keeps only the addresses), and the records refused by the
    // whole-bank check of their marker tables.
    u32* pSubBlockSizes = nullptr;
    u8* pRefused = nullptr;
    SND_tdstBankBlock stSubBlockBlock = {nullptr, 0};
    SND_tdstBankBlock stDataBlock = {nullptr, 0};

protected:
    // Each change of state, in order (a derived loader may watch them).
    virtual void vEnterState(s32) {}

private:
    void vSetState(s32 lNewState);
    // Runs the current state's handler; true when the next one runs at once.
    bool bRunState();
    void vPump();
    void vSetUpTransfer(void* pDestination, u32 ulSize);
    void vFail(u32 ulCode, const char* szText);
    void vFailWithName(u32 ulCode, const char* szFormat);
    bool bAllocate(void** ppBlock, u64 ullSize);
    void vFreeBuffers();
    void vAbortStep();
    void vFinish();
    bool bPieceStart();
    void vPieceWait();
    void vCreateResources();
    void vCheckMarkerTables();
};

// Unloader statuses.
enum : s32
{
    SND_E_UnloaderIdle = 0,
    SND_E_UnloaderWorking = 1,
    SND_E_UnloaderDone = 2,
};

class CBankUnloader
{
public:
    CBankUnloader() = default;
    void vStart(SND_tdstBankRecord* pBank);
    // One state per call.
    void vStep();
    // 0 idle, 1 in progress, 2 done (sets idle).
    s32 eGetStatus();
    SND_tdstBankRecord* pGetDescriptor() const { return pDescriptor; }

    u32 bIdle = 1;
    s32 lState = 0;
    SND_tdstBankRecord* pDescriptor = nullptr;
    u32 ulResource = 0;
    u32 ulSubBlock = 0;
};
