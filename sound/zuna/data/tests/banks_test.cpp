/*
 * Checks sound banks from the bytes of a bank file up to banks and bank sets requested by name.
 * The lower tests drive a CBankLoader by hand on a record the fixture owns; the upper ones go
 * through the bank layer's calls and its own records. Either way LoadBankProject must come first,
 * since it writes the bank files and loads the BANK project that names them. Loads move on only
 * when a test steps the loader or updates the layer and polls the streaming cache, so each helper
 * loop does both and has an upper bound. Failures are judged by status, by the record's pointers
 * and by the captured debug text.
 */
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/data/snd_banks.h"
#include "sound/zuna/data/snd_project.h"
#include "sound/zuna/data/tests/support/project_fixture.h"
#include "tools/sound_fixtures/snd_toc_block.h"
#include "sound/zuna/resources/snd_resources.h"
#include "tools/sound_fixtures/bank_builder.h"
#include "tools/sound_fixtures/bank_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace banks_test
{
using NamedBank = std::pair<std::string, std::vector<u8>>;

bool Says(const std::string& Text, const std::string& Message)
{
    return Text.find(Message) != std::string::npos;
}

// A loader that lists the states it passes through, and at each entry to
// state 15 the piece it reads and the piece it transfers {buffer, length}.
class TracingLoader : public CBankLoader
{
public:
    std::vector<s32> States;
    std::vector<std::pair<s32, u32>> Reads;
    std::vector<std::pair<s32, u32>> Transfers;

protected:
    // Records and does not forward to the base; the loader's own progress does not depend on this
    // hook, as the cancel test still sees lState reach the piece wait.
    void vEnterState(s32 lNewState) override
    {
        States.push_back(lNewState);
        if (lNewState != SND_E_BankPieceWait) return;
        // A buffer index below 0 means that no read is under way. The length is taken on entry,
        // before the buffer is used for another piece.
        if (lReadBuffer >= 0 && !bFileComplete)
            Reads.push_back({lReadBuffer, a2_ulBufferLengths[lReadBuffer]});
        if (lTransferBuffer >= 0 && !bMemoryDone)
            Transfers.push_back({lTransferBuffer, a2_ulBufferLengths[lTransferBuffer]});
    }
};

// One bank of an event and a silence, a data block and one sub-block.
BankSpec SmallBank(u32 ulFirstEvent = 0x5000)
{
    // The file built from this is 320 bytes: 28 of header, 2 x 72 of events, 84 of resource, 16 of
    // data, then 8 + 40 for the sub-block. The truncation tests count on the sub-block coming
    // last.
    BankSpec Spec;
    // The last argument is the index of the target resource in the bank. Index 5 is out of range
    // on purpose, as the bank has one resource.
    Spec.Events = {BankEvent(ulFirstEvent, 1, 0), BankEvent(ulFirstEvent + 1, 1, 5)};
    Spec.Records = {BankSilenceRecord(0x700, 0.5f)};
    Spec.Data = std::vector<u8>(16, 0xAB);
    Spec.SubBlocks = {{1, std::vector<u8>(40, 0x11)}};
    return Spec;
}

// Fixture for both levels. Tests of the loader alone use Record, Load and FreeRecordTables; tests
// of the layer use SettleLoad and SettleSets and leave the records to the layer.
class SoundBanks : public SoundProjectTest
{
protected:
    void SetUp() override
    {
        SoundProjectTest::SetUp();
        SND_fn_vClearReportMarks();
    }
    void TearDown() override
    {
        // Frees the record before the base tears the project down, because the unloader and the
        // heap are still needed. It also covers a test that left early on a failed assertion.
        if (pRecord) FreeRecordTables();
        SoundProjectTest::TearDown();
    }

    // Writes the banks ("<name>.SB5", listed in the name table) and loads a
    // BANK project with the sets.
    void LoadBankProject(const std::vector<NamedBank>& Banks, const std::vector<ProjectBankSet>& Sets = {})
    {
        ProjectSpec Spec = StandardProject();
        Spec.LoadMode = "BANK";
        std::vector<std::pair<std::string, bool>> Names;
        for (const NamedBank& Bank : Banks)
        {
            PutBytes(Bank.first + ".SB5", Bank.second);
            Names.push_back({Bank.first + ".SB5", false});
        }
        // The name table has to list every bank file written above, under the same name with its
        // extension.
        Spec.NameTable = BuildSndTocBlock(Names);
        Spec.BankSets = Sets;
        PutBytes("TESTPROJ.SP5", BuildProjectDescriptor(Spec));
        // A failed assertion here returns from this helper but not from the test that called it,
        // so the test goes on without a project.
        ASSERT_TRUE(SND_fn_bLoadProjectSnd("TESTPROJ"));
        SND_fn_vClearReportMarks();
        // Drops the text of the project load, so that later checks of Debug see what the test
        // itself caused.
        Debug.Clear();
    }

    // A bank record of the tests' own for a loader of their own.
    SND_tdstBankRecord* Record(const char* szName)
    {
        // The fixture tracks one record at a time. Call FreeRecordTables before asking for a
        // second one, or the first is lost.
        pRecord = SND_fn_pAllocFor<SND_tdstBankRecord>();
        // Zeroed so that the table pointers start as null and ulResident as 0; FreeRecordTables
        // reads pHeader to decide whether there is anything to unload.
        std::memset(static_cast<void*>(pRecord), 0, sizeof *pRecord);
        // The name has to fit the record's field with its terminator. It carries no extension: the
        // loader adds ".SB5".
        std::strcpy(pRecord->szName, szName);
        pRecord->lStatus = SND_E_BankUnloaded;
        return pRecord;
    }
    // Steps the loader (polling the cache) until it has an answer; the steps.
    static u32 Drive(CBankLoader* pLoader, s32* pStatus)
    {
        // Each round steps, reads the status and then polls, so a read completed by the poll is
        // seen by the next step. A load that never ends leaves SND_E_LoaderWorking in pStatus
        // after 100000 steps instead of hanging the test.
        u32 ulSteps = 0;
        do
        {
            pLoader->vStep();
            ++ulSteps;
            *pStatus = pLoader->eGetStatus();
            StreamingCache_Poll();
        } while (*pStatus == SND_E_LoaderWorking && ulSteps < 100000);
        return ulSteps;
    }
    // Starts the loader on the record and drives it to its answer.
    static s32 Load(CBankLoader* pLoader, SND_tdstBankRecord* pBank)
    {
        pLoader->vStart(pBank);
        // Needs no initial value: Drive steps at least once and writes the status each time.
        s32 lStatus;
        Drive(pLoader, &lStatus);
        return lStatus;
    }
    // Unloads what a loader of the tests' own loaded into the record.
    void FreeRecordTables()
    {
        // A null header means that the load failed, was cancelled or never read a file, so there
        // is nothing for the unloader to do.
        if (pRecord->pHeader)
        {
            CBankUnloader Unloader;
            Unloader.vStart(pRecord);
            for (int i = 0; i < 1000 && Unloader.eGetStatus() != SND_E_UnloaderDone; ++i)
                Unloader.vStep();
        }
        // The two event tables are released here, after the unloader is done, and before the
        // record that points to them.
        SND_fn_vFree(pRecord->pEvents);
        SND_fn_vFree(pRecord->pEventCopies);
        SND_fn_vFreeFor(pRecord);
        pRecord = nullptr;
    }
    // Updates and polls while the bank's load status is 2 (in progress).
    static s32 SettleLoad(SND_tdstBankRecord* pBank)
    {
        // Starts at 2 so that the loop is entered. The result is 3 for a loaded bank and 1 for a
        // failed one; 2 means that the bound was reached with the load still in progress.
        s32 lStatus = 2;
        for (int i = 0; i < 100000 && lStatus == 2; ++i)
        {
            SND_fn_vUpdateBanks();
            lStatus = SND_fn_eGetBankLoadStatus(pBank);
            StreamingCache_Poll();
        }
        return lStatus;
    }
    static void SettleSets()
    {
        // Runs all its rounds, as it is given no set whose status could end the loop early. The
        // banks of the sets advance through the same update, so SND_fn_vUpdateBanks is not called
        // as well.
        for (int i = 0; i < 100000; ++i)
        {
            SND_fn_vUpdateBankSets();
            StreamingCache_Poll();
        }
    }

    // Owned by the fixture; null when no record is out.
    SND_tdstBankRecord* pRecord = nullptr;
};
} // namespace banks_test
using namespace banks_test;

// ---------------------------------------------------------------------------
// The bank file builder

TEST(SoundBankBuilder, TheBankFileMatchesItsHandWrittenBytes)
{
    // Pins the builder to literal bytes, so that the other tests do not check the loader against a
    // builder that is wrong in the same way.
    BankSpec Spec;
    Spec.Events = {{0x21, 0x43}};
    Spec.Records = {{0x99}};
    Spec.Data = {1, 2, 3};
    Spec.SubBlocks = {{2, {0xEE, 0xFF}}};
    Spec.a2_ulAllocation[0] = 0x0A0B0C0D;
    // The header is seven little-endian words, 28 bytes. The version reads 0x00180007, and the
    // data size counts the 3 data bytes without the sub-blocks.
    std::vector<u8> Golden = {
        0x07, 0x00, 0x18, 0x00, // version
        0x01, 0x00, 0x00, 0x00, // events
        0x01, 0x00, 0x00, 0x00, // resources
        0x01, 0x00, 0x00, 0x00, // sub-blocks
        0x03, 0x00, 0x00, 0x00, // data size
        0x0D, 0x0C, 0x0B, 0x0A, // allocation words
        0x00, 0x00, 0x00, 0x00,
    };
    // Records given short are filled up with zeros, to 72 bytes for an event and 84 for a
    // resource.
    std::vector<u8> Event(72, 0);
    Event[0] = 0x21;
    Event[1] = 0x43;
    std::vector<u8> Resource(84, 0);
    Resource[0] = 0x99;
    Golden.insert(Golden.end(), Event.begin(), Event.end());
    Golden.insert(Golden.end(), Resource.begin(), Resource.end());
    Golden.insert(Golden.end(), {1, 2, 3});
    // A sub-block is its kind, its size and its bytes. Nothing is padded: this one starts at 28 +
    // 72 + 84 + 3 = 187, which is not a multiple of 4.
    Golden.insert(Golden.end(), {0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xEE, 0xFF});
    EXPECT_EQ(BuildBankFile(Spec), Golden);
}

// ---------------------------------------------------------------------------
// The loader

TEST_F(SoundBanks, ABankAlreadyLoadedFinishesAtOnceWithoutItsFile)
{
    // The project lists no banks, so any attempt to open NOFILE would fail and show in the debug
    // text.
    LoadBankProject({});
    TracingLoader Loader;
    SND_tdstBankRecord* pBank = Record("NOFILE");
    // This flag alone makes the loader skip the file: the single step below goes straight to the
    // finished state.
    pBank->ulResident = 1;
    Loader.vStart(pBank);
    Loader.vStep();
    EXPECT_EQ(Loader.eGetStatus(), SND_E_LoaderDone);
    EXPECT_EQ(Loader.States, std::vector<s32>{SND_E_BankFinished});
    EXPECT_EQ(Loader.pGetDescriptor(), nullptr);
    EXPECT_FALSE(Says(Debug.Text(), "Problem while opening"));
}

TEST_F(SoundBanks, AnOlderVersionFailsWithTheVersionMessage)
{
    BankSpec Spec = SmallBank();
    // One below the 0x00180007 that the builder writes by default; the rest of the file is valid,
    // so the version is the sole reason to fail.
    Spec.ulVersion = 0x00180006;
    LoadBankProject({{"OLD", BuildBankFile(Spec)}});
    TracingLoader Loader;
    SND_tdstBankRecord* pBank = Record("OLD");
    const s32 lStatus = Load(&Loader, pBank);
    EXPECT_EQ(lStatus, SND_E_LoaderFailed);
    EXPECT_TRUE(Says(Debug.Text(), "The version of the bank OLD is incorrect.")) << Debug.Text();
    // 7 is the last abort step, so the failure ran its undo to the end before it was reported.
    EXPECT_EQ(Loader.lAbortStep, 7);
    EXPECT_EQ(pBank->pHeader, nullptr);
}

TEST_F(SoundBanks, AnEmptyBankRunsTheShortPath)
{
    LoadBankProject({{"EMPTY", BuildBankFile(BankSpec())}});
    TracingLoader Loader;
    SND_tdstBankRecord* pBank = Record("EMPTY");
    const s32 lStatus = Load(&Loader, pBank);
    ASSERT_EQ(lStatus, SND_E_LoaderDone);
    // States 8, 10, 12, 14 and 15 are missing because the counts and sizes are 0 and there is no
    // table, data or sub-block piece to read. The header is still read and kept.
    const std::vector<s32> Expected = {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 17, 18, 21};
    EXPECT_EQ(Loader.States, Expected);
    EXPECT_NE(pBank->pHeader, nullptr);
    EXPECT_EQ(pBank->pResources, nullptr);
}

TEST_F(SoundBanks, ALargeSubBlockMovesThroughTheTwoBuffersInTurn)
{
    BankSpec Spec;
    const std::string Bytes = Pattern(100000);
    Spec.SubBlocks = {{1, std::vector<u8>(Bytes.begin(), Bytes.end())}};
    LoadBankProject({{"BIG", BuildBankFile(Spec)}});
    TracingLoader Loader;
    SND_tdstBankRecord* pBank = Record("BIG");
    const s32 lStatus = Load(&Loader, pBank);
    ASSERT_EQ(lStatus, SND_E_LoaderDone);
    // 100000 = 3 x 32768 + 1696, so three full pieces and a rest, with buffers 0 and 1 taking
    // turns. Equal lists for reads and transfers show that no piece is skipped or moved twice.
    const std::vector<std::pair<s32, u32>> Pieces = {{0, 32768}, {1, 32768}, {0, 32768}, {1, 1696}};
    EXPECT_EQ(Loader.Reads, Pieces);
    EXPECT_EQ(Loader.Transfers, Pieces);
    // Once the bank is loaded, the entry's word holds the address of the sub-block; in the file it
    // held the size.
    const SND_tdstSubBlockEntry& Entry = SND_fn_pBankSubBlocks(pBank)[0];
    ASSERT_NE(Entry.ulSizeOrAddress, 0u);
    EXPECT_EQ(std::memcmp(appWordToPointer(Entry.ulSizeOrAddress), Bytes.data(), Bytes.size()), 0);
}

TEST_F(SoundBanks, ACancelWhileASubBlockMovesUndoesEverythingAStepAtATime)
{
    BankSpec Spec = SmallBank();
    const std::string Bytes = Pattern(100000);
    // 100000 bytes need four pieces, which leaves the loader in the middle of the sub-block when
    // it is cancelled.
    Spec.SubBlocks = {{1, std::vector<u8>(Bytes.begin(), Bytes.end())}};
    LoadBankProject({{"CANCEL", BuildBankFile(Spec)}});
    TracingLoader Loader;
    SND_tdstBankRecord* pBank = Record("CANCEL");
    Loader.vStart(pBank);
    for (int i = 0; i < 10000 && Loader.lState != SND_E_BankPieceWait; ++i)
    {
        Loader.vStep();
        StreamingCache_Poll();
    }
    ASSERT_EQ(Loader.lState, SND_E_BankPieceWait);
    // The cancel undoes nothing by itself; the steps that follow do, and they end in the same
    // failed status as a load error.
    Loader.vCancel();
    std::vector<s32> AbortSteps;
    s32 lStatus = SND_E_LoaderWorking;
    for (int i = 0; i < 100 && lStatus == SND_E_LoaderWorking; ++i)
    {
        Loader.vStep();
        AbortSteps.push_back(Loader.lAbortStep);
        lStatus = Loader.eGetStatus();
        if (i == 0)
        {
            // The stream is closed in the first step, before any memory that a read might still
            // fill is given back.
            EXPECT_EQ(Loader.pStream, SND_C_pNoStream);
        }
    }
    EXPECT_EQ(lStatus, SND_E_LoaderFailed);
    // Close, the transfer, the events, the object array (no object was
    // created yet), the one sub-block, the table, the rest.
    EXPECT_EQ(AbortSteps, (std::vector<s32>{2, 3, 4, 4, 5, 5, 5, 6, 7}));
    // The abort must leave null pointers, not just freed memory: FreeRecordTables would otherwise
    // start an unload on this record.
    EXPECT_EQ(pBank->pHeader, nullptr);
    EXPECT_EQ(pBank->pResources, nullptr);
    EXPECT_EQ(pBank->pSubBlocks, nullptr);
    EXPECT_EQ(pBank->pDataBlock, nullptr);
    EXPECT_EQ(Loader.a2_pBuffers[0], nullptr);
}

// Counts x record sizes past 32 bits, a truncated file, an empty sub-block
// and an unterminated name.
TEST_F(SoundBanks, FileCountsAndSizesAreCheckedBeforeUse)
{
    std::vector<u8> Huge = BuildBankFile(SmallBank());
    // The word at offset 4 is the event count. 0x04000000 x 72 is 0x120000000, which 32 bits would
    // cut to 0x20000000.
    PutFixtureWord(&Huge, 4, 0x04000000); // x 72 past 4 GB with the rest
    // The word at offset 8 is the resource count. 0x02000000 x 84 is 0xA8000000, which fits in 32
    // bits by itself but not when added to the events.
    PutFixtureWord(&Huge, 8, 0x02000000);
    std::vector<u8> Truncated = BuildBankFile(SmallBank());
    // Takes half of the last sub-block: its entry still announces 40 bytes, but 20 are left.
    Truncated.resize(Truncated.size() - 20);
    BankSpec EmptyFirst = SmallBank();
    // The empty sub-block comes first, so an error in passing over it would shift the bytes of the
    // second.
    EmptyFirst.SubBlocks = {{1, {}}, {1, std::vector<u8>(10, 0x22)}};
    LoadBankProject({{"HUGE", Huge}, {"CUT", Truncated}, {"HOLE", BuildBankFile(EmptyFirst)}});

    struct
    {
        const char* szName;
        s32 lStatus;
    } kCases[] = {{"HUGE", SND_E_LoaderFailed}, {"CUT", SND_E_LoaderFailed}, {"HOLE", SND_E_LoaderDone}};
    for (const auto& Case : kCases)
    {
        TracingLoader Loader;
        SND_tdstBankRecord* pBank = Record(Case.szName);
        const s32 lStatus = Load(&Loader, pBank);
        EXPECT_EQ(lStatus, Case.lStatus) << Case.szName;
        if (lStatus == SND_E_LoaderDone)
        {
            // The empty sub-block keeps no memory; the next one is read whole.
            EXPECT_EQ(SND_fn_pBankSubBlocks(pBank)[0].ulSizeOrAddress, 0u);
            // Index 9 is the last of the 10 bytes, so a short read would show.
            EXPECT_EQ(appWordToPointer<u8>(SND_fn_pBankSubBlocks(pBank)[1].ulSizeOrAddress)[9], 0x22);
        }
        // Needed in each round, since Record would overwrite the pointer to the previous record.
        FreeRecordTables();
    }
    // Nothing was asked of the heap for the counts of the huge bank.
    EXPECT_FALSE(Says(Debug.Text(), "Problem while Allocating memory.")) << Debug.Text();

    // A name that fills its record without a terminator is read no further
    // (the file name buffer bounds it), and the file is not found.
    TracingLoader Loader;
    // The short name is a placeholder; the next line fills the whole field and removes the
    // terminator.
    SND_tdstBankRecord* pBank = Record("X");
    std::memset(pBank->szName, 'N', sizeof pBank->szName);
    const s32 lStatus = Load(&Loader, pBank);
    EXPECT_EQ(lStatus, SND_E_LoaderFailed);
    EXPECT_TRUE(Says(Debug.Text(), std::string(33, 'N') + ".SB5")) << Debug.Text();
}

// A marker name of one multitrack lying in the marker table of another
// would lose its terminator when that table is relocated: the bank is checked
// whole before any resource is created, and such a record stays not ready.
TEST_F(SoundBanks, AMarkerNameInsideAnotherRecordsMarkerTableIsRefused)
{
    for (bool bOverlap : {false, true})
    {
        // Sub-block (kind 1, the multitracks' encoding): A's table at 0 (one
        // marker), B's table at 16 (one marker); names at 32 and 48, or B's
        // name at 4 (A's table).
        std::vector<u8> Block(64, 0);
        // The first word of a marker is the offset of its name from the start of the sub-block, so
        // A's marker points at "alpha" in both runs.
        PutWord(&Block, 0, 32);
        // Offset 4 lies inside A's table, which starts at 0; offset 48 is the separate "beta".
        // This one word is the difference between the two runs.
        PutWord(&Block, 16, bOverlap ? 4 : 48);
        std::memcpy(&Block[32], "alpha", 6);
        std::memcpy(&Block[48], "beta", 5);
        BankSpec Spec;
        BankMultitrack A;
        A.ulMarkerCount = 1;
        A.ulMarkerOffset = 0;
        BankMultitrack B = A;
        B.ulMarkerOffset = 16;
        std::vector<u8> RecordA = MakeMultitrackEntry(A), RecordB = MakeMultitrackEntry(B);
        // The first word of a resource record is its id; the two are kept distinct.
        PutWord(&RecordA, 0, 0xA1);
        PutWord(&RecordB, 0, 0xB1);
        Spec.Records = {RecordA, RecordB};
        Spec.SubBlocks = {{1, Block}};
        LoadBankProject({{"MARKERS", BuildBankFile(Spec)}});
        TracingLoader Loader;
        SND_tdstBankRecord* pBank = Record("MARKERS");
        const s32 lStatus = Load(&Loader, pBank);
        // The load succeeds in both runs: a bad marker name costs the one record and not the bank.
        ASSERT_EQ(lStatus, SND_E_LoaderDone) << bOverlap;
        const auto* pObjects = reinterpret_cast<const SND_tdstAnyResource*>(pBank->pResources);
        // Bit 0 of the flags marks a resource as ready. A stays usable even when B's name points
        // into its table.
        EXPECT_EQ(pObjects[0].stHead.ulFlags & 1, 1u);
        EXPECT_EQ(pObjects[1].stHead.ulFlags & 1, bOverlap ? 0u : 1u) << bOverlap;
        FreeRecordTables();
        // The loop loads a project in each round, so this one has to go first.
        SND_fn_bUnloadProjectSnd();
    }
}

// ---------------------------------------------------------------------------
// The bank layer

TEST_F(SoundBanks, ALoadedBankLinksItsEventsAndResolvesById)
{
    LoadBankProject({{"SMALL", BuildBankFile(SmallBank())}});
    // Lower case on purpose: the bank is listed as SMALL, and the look-up by name ignores case.
    SND_tdstBankRecord* pBank = SND_fn_pLoadBank("small", 0);
    ASSERT_NE(pBank, nullptr);
    EXPECT_EQ(SettleLoad(pBank), 3);
    EXPECT_EQ(pBank->ulResident, 1u);
    _SND_tdstResource* pSilence = SND_fn_pResolveResourceById(0x700);
    ASSERT_NE(pSilence, nullptr);
    EXPECT_EQ(pSilence->ulFlags & 1, 1u);
    SND_tdstEvent* pEvent = nullptr;
    EXPECT_EQ(SND_fn_lResolveEventByEditorId(&pEvent, 0x5000), 1);
    ASSERT_NE(pEvent, nullptr);
    // Linking replaced the index 0 from the file with the address word of the resource.
    EXPECT_EQ(pEvent->ulTarget, appPointerToWord(pSilence));
    // The second event names resource 5 of a bank of one: no resource.
    EXPECT_EQ(SND_fn_lResolveEventByEditorId(&pEvent, 0x5001), 1);
    EXPECT_EQ(pEvent->ulTarget, 0u);
    EXPECT_TRUE(SND_fn_bUnloadBankSync("SMALL"));
    EXPECT_EQ(SND_fn_pResolveResourceById(0x700), nullptr);
    // The record itself outlives the unload, so pBank can still be read; its tables are gone and
    // the id no longer resolves.
    EXPECT_EQ(pBank->pHeader, nullptr);
    EXPECT_EQ(pBank->lStatus, SND_E_BankUnloaded);
}

TEST_F(SoundBanks, RequestsMoveTheBankStatusAlongItsTable)
{
    LoadBankProject({{"SMALL", BuildBankFile(SmallBank())}});
    SND_tdstBankRecord* pBank = SND_fn_pLoadBank("SMALL", 0);
    ASSERT_NE(pBank, nullptr);
    EXPECT_EQ(pBank->lStatus, SND_E_BankLoadRequested);
    // A second request for a queued bank is refused with null and a warning, yet its wish for a
    // kept copy is taken over, as ulKeepCopy shows below.
    EXPECT_EQ(SND_fn_pLoadBank("SMALL", 1), nullptr);
    EXPECT_TRUE(Says(Debug.Text(), "Warning: Bank is already loaded or is being loaded."));
    EXPECT_EQ(pBank->ulKeepCopy, 1u);
    EXPECT_EQ(SND_fn_pUnloadBank("SMALL"), pBank);
    // The load had not started, so the unload request just withdraws it and the status goes back
    // without any update.
    EXPECT_EQ(pBank->lStatus, SND_E_BankUnloaded);
    EXPECT_EQ(SND_fn_eGetBankUnloadStatus(pBank), 2);
    EXPECT_EQ(SND_fn_pLoadBank("SMALL", 0), pBank);
    EXPECT_EQ(pBank->lStatus, SND_E_BankLoadRequested);
    // The withdrawn request and the new one do not add up: the bank stands in the queue once.
    EXPECT_EQ(SND_fn_lQueuedBankRequests(), 1);
    EXPECT_EQ(SettleLoad(pBank), 3);

    // Unloading while the unloader works, then loading again.
    ASSERT_EQ(SND_fn_pUnloadBank("SMALL"), pBank);
    // One update hands the bank to the unloader but does not finish the unload, which the next
    // requests rely on.
    SND_fn_vUpdateBanks();
    ASSERT_EQ(pBank->lStatus, SND_E_BankUnloading);
    SND_fn_vClearReportMarks();
    EXPECT_EQ(SND_fn_pUnloadBank("SMALL"), nullptr);
    EXPECT_TRUE(Says(Debug.Text(), "Warning: Bank is already unloaded or is being unloaded."));
    // A load is accepted while the unload is running. It waits as a reload request, since the old
    // tables must be gone before new ones are read.
    EXPECT_EQ(SND_fn_pLoadBank("SMALL", 0), pBank);
    EXPECT_EQ(pBank->lStatus, SND_E_BankReloadRequested);
    for (int i = 0; i < 20 && pBank->lStatus == SND_E_BankReloadRequested; ++i)
        SND_fn_vUpdateBanks();
    // The unload finished (7 became 1) and the queued load followed in the
    // same update.
    EXPECT_EQ(pBank->lStatus, SND_E_BankLoading);
    EXPECT_EQ(SND_fn_lQueuedBankRequests(), 1);
    EXPECT_EQ(SettleLoad(pBank), 3);
    EXPECT_EQ(SND_fn_pUnloadBank("NEVER"), nullptr);
}

TEST_F(SoundBanks, ATruncatedBankFailsInsteadOfLoading)
{
    std::vector<u8> File = BuildBankFile(SmallBank());
    // Leaves 32 of the sub-block's 40 bytes. The header and the tables are whole, so the load
    // fails late, after they could be read.
    File.resize(File.size() - 8);
    LoadBankProject({{"CUT", File}});
    EXPECT_FALSE(SND_fn_bLoadBankSync("CUT", 0));
    // The failed bank keeps its record, so its status can be asked for afterwards.
    SND_tdstBankRecord* pBank = SND_fn_pFindBank("CUT");
    ASSERT_NE(pBank, nullptr);
    EXPECT_EQ(pBank->lStatus, SND_E_BankLoadFailed);
    EXPECT_EQ(SND_fn_eGetBankLoadStatus(pBank), 1);
    EXPECT_EQ(pBank->ulResident, 0u);
    EXPECT_EQ(SND_fn_pResolveResourceById(0x700), nullptr);
}

TEST_F(SoundBanks, ABlockingLoadWhoseReadNeverCompletesGivesUp)
{
    LoadBankProject({{"SMALL", BuildBankFile(SmallBank())}});
    // Makes a read need more polls than the blocking load will wait for.
    host::AsyncIo::SetPollsUntilDone(0xFFFFFFFFu);
    EXPECT_FALSE(SND_fn_bLoadBankSync("SMALL", 0));
    // Giving up is not a failed load: the bank is still in progress when the blocking call returns
    // false.
    EXPECT_EQ(SND_fn_eGetBankLoadStatus(SND_fn_pFindBank("SMALL")), 2);
    // The setting belongs to the host's file access and not to the fixture, so it is put back
    // before tear-down.
    host::AsyncIo::SetPollsUntilDone(0);
}

TEST_F(SoundBanks, AnIdOutsideEveryBanksRangeIsNotSearchedFor)
{
    // Unsorted on purpose: the middle record holds the id, so any probe of
    // the middle would find it.
    BankSpec Spec;
    // The range comes from the first and last records, here 5 to 7, so 100 counts as outside
    // although the bank holds it.
    Spec.Events = {BankEvent(5, 3, 0), BankEvent(100, 3, 0), BankEvent(7, 3, 0)};
    BankSpec Sorted;
    Sorted.Events = {BankEvent(10, 3, 0), BankEvent(20, 3, 0), BankEvent(30, 3, 0), BankEvent(40, 3, 0)};
    LoadBankProject({{"ODD", BuildBankFile(Spec)}, {"SORTED", BuildBankFile(Sorted)}});
    ASSERT_TRUE(SND_fn_bLoadBankSync("ODD", 0));
    ASSERT_TRUE(SND_fn_bLoadBankSync("SORTED", 0));
    // A non-null start value shows that the call writes null for an id it does not find.
    SND_tdstEvent* pEvent = reinterpret_cast<SND_tdstEvent*>(1);
    SND_fn_vResolveBankEventByEditorId(&pEvent, 100);
    EXPECT_EQ(pEvent, nullptr);
    SND_fn_vResolveBankEventByEditorId(&pEvent, 1);
    EXPECT_EQ(pEvent, nullptr);
    // Covers both ends of the range as well as the inside, where a binary search is easily off by
    // one.
    for (u32 ulId : {10u, 20u, 30u, 40u})
    {
        SND_fn_vResolveBankEventByEditorId(&pEvent, ulId);
        ASSERT_NE(pEvent, nullptr);
        EXPECT_EQ(pEvent->ulId, ulId);
    }
    // 25 lies within 10 to 40 but belongs to no event, so the search runs and has to end with
    // nothing.
    SND_fn_vResolveBankEventByEditorId(&pEvent, 25);
    EXPECT_EQ(pEvent, nullptr);
}

TEST_F(SoundBanks, TwoSetsSharingABankHoldItWithTwoReferences)
{
    // The event ids differ from bank to bank, while the silence has the id 0x700 in all three.
    LoadBankProject({{"A", BuildBankFile(SmallBank(0x100))},
                     {"SHARED", BuildBankFile(SmallBank(0x200))},
                     {"C", BuildBankFile(SmallBank(0x300))}},
                    {{"FIRST", {"A", "SHARED"}}, {"SECOND", {"SHARED", "C"}}});
    EXPECT_EQ(SND_fn_lGetBankManagementMode(), 2);
    SND_tdstBankSet* pFirst = SND_fn_pLoadBankSet("FIRST", 1);
    SND_tdstBankSet* pSecond = SND_fn_pLoadBankSet("second", 0);
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    SND_tdstBankRecord* pShared = SND_fn_pFindBank("SHARED");
    ASSERT_NE(pShared, nullptr);
    // References are counted when a set is requested, before any bank has been read.
    EXPECT_EQ(pShared->lReferences, 2);
    EXPECT_EQ(SND_fn_lQueuedBankRequests(), 3); // each bank once
    SettleSets();
    EXPECT_EQ(SND_fn_eGetBankSetLoadStatus(pFirst), 3);
    EXPECT_EQ(SND_fn_eGetBankSetLoadStatus(pSecond), 3);
    EXPECT_EQ(pShared->ulResident, 1u);

    EXPECT_TRUE(SND_fn_bUnloadBankSetSync("FIRST"));
    // Unloading FIRST gives up one of the two references, so SHARED stays, while A has no other
    // holder and goes.
    EXPECT_EQ(pShared->lReferences, 1);
    EXPECT_EQ(pShared->ulResident, 1u);
    EXPECT_EQ(SND_fn_pFindBank("A")->ulResident, 0u);
    EXPECT_TRUE(SND_fn_bUnloadBankSetSync("SECOND"));
    EXPECT_EQ(pShared->lReferences, 0);
    EXPECT_EQ(pShared->ulResident, 0u);
    // After the last reference is gone, the set can be loaded again from the start.
    EXPECT_TRUE(SND_fn_bLoadBankSetSync("SECOND"));
    EXPECT_EQ(SND_fn_pLoadBankSet("NONE", 0), nullptr);
    EXPECT_TRUE(Says(Debug.Text(), "BankSet not found."));
}

TEST_F(SoundBanks, ASetWithAFailingBankUnloadsWhatItHeldAlone)
{
    // MISSING has neither a file nor an entry in the name table, so its load fails while GOOD
    // loads normally.
    LoadBankProject({{"GOOD", BuildBankFile(SmallBank())}}, {{"BROKEN", {"GOOD", "MISSING"}}});
    EXPECT_FALSE(SND_fn_bLoadBankSetSync("BROKEN"));
    EXPECT_TRUE(Says(Debug.Text(), "Invalid load status for BankSet BROKEN.")) << Debug.Text();
    // Lets work that was still under way when the blocking load failed come to its end before the
    // set is unloaded.
    SettleSets();
    SND_tdstBankSet* pSet = SND_fn_pUnloadBankSet("BROKEN", 1);
    ASSERT_NE(pSet, nullptr);
    EXPECT_EQ(pSet->lStatus, SND_E_SetUnloaded);
    EXPECT_EQ(SND_fn_pFindBank("GOOD")->ulResident, 0u);
    EXPECT_EQ(SND_fn_pFindBank("GOOD")->lReferences, 0);
}

TEST_F(SoundBanks, ALanguageChangeReloadsTheResidentBanks)
{
    LoadBankProject({{"SMALL", BuildBankFile(SmallBank())}});
    ASSERT_TRUE(SND_fn_bLoadBankSync("SMALL", 0));
    SND_tdstBankRecord* pBank = SND_fn_pFindBank("SMALL");
    SND_fn_vReloadLocalisedBanks();
    // No update or poll stands in between: the reload has finished when the call returns, and the
    // record is the same one.
    EXPECT_EQ(pBank->lStatus, SND_E_BankLoaded);
    EXPECT_NE(pBank->pHeader, nullptr);
    EXPECT_NE(SND_fn_pResolveResourceById(0x700), nullptr);
    EXPECT_TRUE(SND_fn_bUnloadProjectSnd());
    // Unloading the project has already shut the bank layer down, so a second shut-down is refused
    // and reported.
    EXPECT_FALSE(SND_fn_bUnloadBankLayer());
    EXPECT_TRUE(Says(Debug.Text(), "ERROR: Cannot unload project, project has not been initialized yet."));
}

TEST_F(SoundBanks, AKeptCopyHoldsTheTablesAsTheFileGaveThem)
{
    LoadBankProject({{"SMALL", BuildBankFile(SmallBank())}});
    ASSERT_TRUE(SND_fn_bLoadBankSync("SMALL", 1));
    SND_tdstBankRecord* pBank = SND_fn_pFindBank("SMALL");
    ASSERT_NE(pBank->pEventCopies, nullptr);
    // The events were linked after the copy: the copy keeps the index.
    EXPECT_EQ(pBank->pEventCopies[0].ulId, 0x5000u);
    // 0 is the index of the first resource as the file gave it, not a sign of a missing target;
    // the live event below holds an address instead.
    EXPECT_EQ(pBank->pEventCopies[0].ulTarget, 0u);
    EXPECT_NE(pBank->pEvents[0].ulTarget, 0u);
    ASSERT_NE(pBank->pResourceCopies, nullptr);
    // The id 0x700 is stored low byte first, so the copy begins with 0x00, 0x07.
    EXPECT_EQ(static_cast<const u8*>(pBank->pResourceCopies)[0], 0x00);
    EXPECT_EQ(static_cast<const u8*>(pBank->pResourceCopies)[1], 0x07);
    ASSERT_NE(pBank->pDataBlockCopy, nullptr);
    EXPECT_EQ(static_cast<const u8*>(pBank->pDataBlockCopy)[15], 0xAB);
    ASSERT_NE(pBank->pSubBlockCopies, nullptr);
    const auto* pTableCopy = static_cast<const SND_tdstSubBlockEntry*>(pBank->pSubBlockCopies);
    EXPECT_EQ(pTableCopy[0].lKind, 1);
    // The copy keeps the size of 40 from the file, where the live entry now has an address.
    EXPECT_EQ(pTableCopy[0].ulSizeOrAddress, 40u);
    EXPECT_TRUE(SND_fn_bUnloadBankSync("SMALL"));
    EXPECT_EQ(pBank->pResourceCopies, nullptr);
    EXPECT_EQ(pBank->pDataBlockCopy, nullptr);
    EXPECT_EQ(pBank->pSubBlockCopies, nullptr);
    EXPECT_NE(pBank->pEventCopies, nullptr); // kept until the layer shuts down
}

// A second sub-block (kind 2) serves only while the bank loads: it is freed
// at the end of the load, and the unload frees only the others.
TEST_F(SoundBanks, ASecondSubBlockIsFreedOnceTheBankIsLoaded)
{
    BankSpec Spec = SmallBank();
    // The temporary sub-block comes before the lasting one, so the second entry shows that freeing
    // the first leaves its neighbour alone.
    Spec.SubBlocks = {{2, std::vector<u8>(24, 0x33)}, {1, std::vector<u8>(12, 0x44)}};
    LoadBankProject({{"TWO", BuildBankFile(Spec)}});
    ASSERT_TRUE(SND_fn_bLoadBankSync("TWO", 0));
    SND_tdstBankRecord* pBank = SND_fn_pFindBank("TWO");
    const SND_tdstSubBlockEntry* pEntries = SND_fn_pBankSubBlocks(pBank);
    // Cleared as well as freed, so that the unload does not free it a second time.
    EXPECT_EQ(pEntries[0].ulSizeOrAddress, 0u);
    ASSERT_NE(pEntries[1].ulSizeOrAddress, 0u);
    EXPECT_EQ(appWordToPointer<u8>(pEntries[1].ulSizeOrAddress)[11], 0x44);
    EXPECT_TRUE(SND_fn_bUnloadBankSync("TWO"));
    EXPECT_EQ(pBank->pSubBlocks, nullptr);
}
