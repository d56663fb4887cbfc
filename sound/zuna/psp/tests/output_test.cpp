/*
 * Tests the output ring between the game thread, which mixes blocks from a root source, and the
 * audio thread, which plays them. SND_g_stOutput holds the state both share: the ring and two
 * running counts, blocks mixed and blocks played, whose difference is how far mixing is ahead.
 * Most tests attach a scripted source, call Update or MixBlocks to fill slots, let the audio
 * thread go on by Step, and then look at the slots or at the blocks the host's audio sink kept.
 * The last test lets both threads run freely. Tests that need a renderer of their own destroy the
 * fixture's first.
 */
#include "platform/host/media/psp_audio.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/media/psp_sas.h"
#include "sound/zuna/base/snd_platform.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "sound/zuna/psp/snd_output.h"
#include "sound/zuna/psp/snd_renderer.h"
#include "sound/zuna/psp/tests/support/renderer_fixture.h"
#include "sound/zuna/sources/tests/support/scripted_source.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Owns one renderer and at most one heap-allocated source, and gives short access to the ring's
// counts and slots.
class Output : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        Renderer = std::make_unique<ScopedTestRenderer>();
    }
    void TearDown() override
    {
        // The renderer goes before the source it may still have attached. Both steps also work
        // when a test left the pointer null.
        Renderer.reset();
        delete pSource;
        SoundTest::TearDown();
    }
    // A root source at the output format answering from the script.
    ScriptedSource& Attach(std::vector<ScriptedSource::Step> Script)
    {
        // The fixture owns the source through a plain pointer. A test that attaches a second one
        // must first detach and delete the old, or it leaks and the attach is refused. The format
        // is set before attaching because the renderer checks it there.
        pSource = new ScriptedSource(std::move(Script));
        pSource->bSetFormat(OutputFormat());
        EXPECT_EQ((*Renderer)->lAttachSource(pSource), 0);
        return *pSource;
    }
    static u32 W() { return SND_g_stOutput.ulMixedBlockCount.load(); }
    static u32 R() { return SND_g_stOutput.ulPlayedBlockCount.load(); }
    // Counts run on without wrapping to the ring, so block n lives in slot n modulo the ring's
    // size.
    static const u8* Slot(u32 ulBlock) { return SND_g_stOutput.a8_aRing[ulBlock % SND_C_ulRingBlocks]; }
    static u32 CountBytes(const u8* pBytes, u32 ulCount, u8 ucValue)
    {
        u32 n = 0;
        for (u32 i = 0; i < ulCount; ++i)
            n += pBytes[i] == ucValue;
        return n;
    }

    std::unique_ptr<ScopedTestRenderer> Renderer;
    ScriptedSource* pSource = nullptr;
};

TEST_F(Output, FactsOfTheConsoleRenderer)
{
    RPSP& R = **Renderer;
    EXPECT_EQ(R.lGetLatency(), 12124);
    EXPECT_EQ(R.lGetLatencyAlias(), 12124);
    EXPECT_EQ(R.lGetHardwareVoiceCount(), 32);
    const s32* pList = nullptr;
    s32 lCount = 0;
    R.vGetHardwareVoiceLimits(&pList, &lCount);
    ASSERT_EQ(lCount, 1);
    EXPECT_EQ(pList[0], 32);
    // Pairs of a type and the layout expected for it. The last two rows, 5 and -1, lie outside the
    // known types and must give 0.
    const s32 Layouts[][2] = {{0, 0}, {1, 3}, {2, 3}, {3, 4}, {4, 4}, {5, 0}, {-1, 0}};
    for (const auto& Row : Layouts)
        EXPECT_EQ(R.lGetLayoutForType(Row[0]), Row[1]) << Row[0];
    EXPECT_EQ(R.lGetAudioModeHW(), SND_E_STEREO);
    EXPECT_EQ(R.lGetTransferCount(), 0);
    EXPECT_EQ(SND_g_pRenderer, &R);
    // The audio thread above the game's main thread, the ring mutex by its name.
    EXPECT_EQ(host::KernelObjectName(SND_g_stOutput.lThread), "AudioWorkerThread");
    // On the PSP a lower number is a higher priority.
    EXPECT_EQ(host::ThreadPriority(SND_g_stOutput.lThread), 16);
    EXPECT_EQ(host::KernelObjectName(SND_g_stOutput.pRingMutex->lMutex), "SndCritSec");
}

// The config asks for disc mode 2 and for the modules to be loaded. Their ids must be nonzero
// while the renderer lives and zero once it is destroyed.
TEST_F(Output, ModulesLoadWhenAskedAndDiscMode2IsRecordedAfterThem)
{
    Renderer.reset();
    host::ConfigureAudioSink({});
    SndRenderer* pHolder = nullptr;
    const WaveFormat Format = OutputFormat();
    const SND_tdstRendererConfig Config = {2, 1, "SC_SASCORE.PRX", "AUDIOCODEC.PRX"};
    ASSERT_EQ(SND_fn_eCreateRenderer(&pHolder, &Format, &Config), 0);
    EXPECT_NE(SND_g_stOutput.a2_lModules[0], 0);
    EXPECT_NE(SND_g_stOutput.a2_lModules[1], 0);
    EXPECT_EQ(SND_fn_lGetUmdMode(), 2);
    SND_fn_vDestroyRenderer(&pHolder);
    EXPECT_EQ(SND_g_stOutput.a2_lModules[0], 0);
    EXPECT_EQ(SND_g_stOutput.a2_lModules[1], 0);
    // The disc mode is global state, so it is set to 1 before the fixture's next renderer is made.
    SND_fn_vSetUmdMode(1);
    Renderer = std::make_unique<ScopedTestRenderer>();
}

TEST_F(Output, OnlyStereoIsSupportedAndEveryRefusalIsPrinted)
{
    RPSP& R = **Renderer;
    EXPECT_TRUE(R.SetAudioModeHW(SND_E_STEREO));
    // Cleared after the accepted call, so the two lines counted below belong to the two refusals.
    // The same mode is refused twice to show that a repeated message is not suppressed.
    Debug.Clear();
    EXPECT_FALSE(R.SetAudioModeHW(2));
    EXPECT_FALSE(R.SetAudioModeHW(2));
    const std::vector<std::string> Lines = Debug.Lines();
    ASSERT_EQ(Lines.size(), 2u);
    for (const std::string& Line : Lines)
    {
        EXPECT_NE(Line.find("error while loading from script "), std::string::npos) << Line;
        EXPECT_NE(Line.find("RPSP::SetAudioModeHW() -> Only SND_E_STEREO mode supported on PSP"),
                  std::string::npos);
    }
    EXPECT_EQ(R.lGetAudioModeHW(), SND_E_STEREO);
}

// There is a single root slot, index 0. Attaching fails with -1 for a wrong format and also when
// the slot is taken, and detaching any other index fails without touching the root.
TEST_F(Output, SourcesAttachAtTheOutputFormatOnly)
{
    RPSP& R = **Renderer;
    ScriptedSource Other;
    Other.bSetFormat({SND_C_ulFormatPcm, 16, 2, 22050});
    EXPECT_EQ(R.lAttachSource(&Other), -1);
    Attach({});
    ScriptedSource Second;
    Second.bSetFormat(OutputFormat());
    EXPECT_EQ(R.lAttachSource(&Second), -1);
    EXPECT_FALSE(R.bDetachSource(1));
    EXPECT_EQ(R.pRootSource, pSource);
    // Replacing by a refused source keeps the old one.
    EXPECT_FALSE(R.bReplaceSource(&Other, 0));
    EXPECT_EQ(R.pRootSource, pSource);
    // The renderer only drops its pointer; the source itself is still deleted by TearDown.
    EXPECT_TRUE(R.bDetachSource(0));
    EXPECT_EQ(R.pRootSource, nullptr);
}

// A failed creation must leave nothing behind: no holder, no global renderer, no reserved channel
// and no thread.
TEST_F(Output, CreationRefusesAFormatThatIsNotPcmAndStopsWhatItStarted)
{
    Renderer.reset();
    host::ConfigureAudioSink({});
    SndRenderer* pHolder = nullptr;
    const WaveFormat Encoded = {SND_C_ulFormatEncoded, 16, 2, 44100};
    const SND_tdstRendererConfig Config = {0, 0, "SC_SASCORE.PRX", "AUDIOCODEC.PRX"};
    EXPECT_EQ(SND_fn_eCreateRenderer(&pHolder, &Encoded, &Config), -1);
    EXPECT_EQ(pHolder, nullptr);
    EXPECT_EQ(SND_g_pRenderer, nullptr);
    EXPECT_FALSE(host::AudioChannelReserved());
    EXPECT_EQ(SND_g_stOutput.lThread, 0);
    Renderer = std::make_unique<ScopedTestRenderer>();
}

// Slot 0 counts as mixed from the start, so W begins at 1 and R at 0. Update fills until four
// blocks are ahead, which takes three requests of 2048 frames and puts the first source block in
// slot 1.
TEST_F(Output, TheFirstUpdateMixesThreeBlocksAhead)
{
    EXPECT_EQ(W(), 1u);
    EXPECT_EQ(R(), 0u);
    ScriptedSource& Source =
        Attach({{C_OK, 2048, 0x11}, {C_OK, 2048, 0x22}, {C_OK, 2048, 0x33}, {C_OK, 2048, 0x44}});
    (*Renderer)->Update();
    EXPECT_EQ(W(), 4u);
    EXPECT_EQ(Source.Requests, (std::vector<u32>{2048, 2048, 2048}));
    EXPECT_EQ(Source.pLastConsumer, &**Renderer);
    EXPECT_EQ(CountBytes(Slot(1), SND_C_ulBlockBytes, 0x11), SND_C_ulBlockBytes);
    EXPECT_EQ(CountBytes(Slot(3), SND_C_ulBlockBytes, 0x33), SND_C_ulBlockBytes);
    // Four ahead: nothing more until the audio thread retires one.
    (*Renderer)->Update();
    EXPECT_EQ(W(), 4u);
    Renderer->Step();
    EXPECT_EQ(R(), 1u);
    (*Renderer)->Update();
    // The step moved R to 1, so only three blocks were ahead and exactly one more was mixed.
    EXPECT_EQ(W(), 5u);
}

TEST_F(Output, AnEndingSourceLeavesItsFramesAndZeros)
{
    // The slot holds old sound first, so the zeros are the clearing's.
    std::memset(SND_g_stOutput.a8_aRing[1], 0x77, SND_C_ulBlockBytes);
    Attach({{C_END_OF_STREAM, 1000, 0x5A}});
    (*Renderer)->MixBlocks(1);
    EXPECT_EQ(CountBytes(Slot(1), 4000, 0x5A), 4000u);
    // A frame is 4 bytes, so 1000 frames fill 4000 bytes and 8192 - 4000 = 4192 remain to be
    // cleared.
    EXPECT_EQ(CountBytes(Slot(1) + 4000, 4192, 0), 4192u);
}

// Each row gives a source result and the slot expected from it. Every result commits one block,
// even an error, which leaves the old bytes in place. C_FINISHED with 10 frames keeps 10 * 4 = 40
// bytes of sound and clears 8152, while C_SILENCE clears the whole slot although it reports 2048
// frames.
TEST_F(Output, ResultsDecideWhatIsClearedAndCommitted)
{
    struct Case
    {
        s32 lResult;
        u32 ulFrames;
        u32 ulSoundBytes;       // bytes of the source's fill at the start
        u32 ulZeroBytes;        // zero bytes after them; the rest keeps the old 0x77
        u32 ulSilentBlocks = 0; // silent blocks in a row before this one
    };
    const Case Cases[] = {
        {C_OK, 2048, 8192, 0},
        {C_NEAR_END, 2048, 8192, 0},
        {C_PAUSED, 0, 0, 8192},
        {C_FINISHED, 10, 40, 8152},
        {C_STARVING, 0, 0, 8192},
        {C_SILENCE, 2048, 0, 8192},
        {C_SILENT_END, 0, 0, 8192},
        {C_SILENT_NEAR_END, 0, 0, 8192},
        {C_ERROR, 0, 0, 0},
        // After eight silent blocks the ring is already zero: no clearing.
        {C_SILENCE, 2048, 0, 0, 8},
        // More frames than asked for: the clearing stays inside the slot.
        {C_STARVING, 4096, 8192, 0},
    };
    for (const Case& C : Cases)
    {
        // The pattern 0x77 differs from both the source's fill and zero, so untouched, filled and
        // cleared bytes can be told apart.
        std::memset(SND_g_stOutput.a8_aRing, 0x77, sizeof(SND_g_stOutput.a8_aRing));
        SND_g_stOutput.ulSilentBlocks = C.ulSilentBlocks;
        (*Renderer)->bDetachSource(0);
        // Safe only after the detach above. In the first round pSource is null and the delete does
        // nothing.
        delete pSource;
        Attach({{C.lResult, C.ulFrames, 0x5A}});
        const u32 ulBlock = W();
        (*Renderer)->MixBlocks(1);
        EXPECT_EQ(W(), ulBlock + 1) << C.lResult;
        const u8* pSlot = Slot(ulBlock);
        EXPECT_EQ(CountBytes(pSlot, C.ulSoundBytes, 0x5A), C.ulSoundBytes) << C.lResult;
        EXPECT_EQ(CountBytes(pSlot + C.ulSoundBytes, C.ulZeroBytes, 0), C.ulZeroBytes) << C.lResult;
        // Bytes from here to the end of the slot must still hold the old pattern: none for most
        // rows, the whole slot for the error and for the ring that is already silent.
        const u32 ulOld = C.ulSoundBytes + C.ulZeroBytes;
        EXPECT_EQ(CountBytes(pSlot + ulOld, SND_C_ulBlockBytes - ulOld, 0x77), SND_C_ulBlockBytes - ulOld)
            << C.lResult;
        // The audio thread retires a block, so the ring never fills.
        Renderer->Step();
    }
}

// With W left at 1 the audio thread never has a newer block to move to, so R stays at 0 and slot 0
// plays over and over.
TEST_F(Output, WithoutARootSourceNothingIsMixedAndTheSlotIsReplayed)
{
    std::memset(SND_g_stOutput.a8_aRing[0], 0x21, SND_C_ulBlockBytes);
    (*Renderer)->Update();
    EXPECT_EQ(W(), 1u);
    Renderer->Step(2);
    EXPECT_EQ(R(), 0u);
    // The blocks output after the first all come from slot 0.
    const std::vector<std::vector<int16_t>> Blocks = host::AudioKeptBlocks();
    ASSERT_GE(Blocks.size(), 3u);
    for (size_t b = 1; b < Blocks.size(); ++b)
        EXPECT_EQ(Blocks[b][0], int16_t(0x2121)) << b;
}

// W is 4 after the update. The first step moves R from 0 to 1 with four ahead, the second to 2
// with three ahead; the third finds two ahead and stays. The output is therefore slot 0, 1, 2 and
// 2 again.
TEST_F(Output, AStarvedRingReplaysItsCurrentBlock)
{
    Attach({{C_OK, 2048, 0x11}, {C_OK, 2048, 0x22}, {C_OK, 2048, 0x33}});
    (*Renderer)->Update();
    Renderer->Step(3);
    // Three ahead let R move on twice; with fewer, slot 2 plays again.
    EXPECT_EQ(R(), 2u);
    const std::vector<std::vector<int16_t>> Blocks = host::AudioKeptBlocks();
    ASSERT_EQ(Blocks.size(), 4u);
    EXPECT_EQ(Blocks[1][0], int16_t(0x1111));
    EXPECT_EQ(Blocks[2][0], int16_t(0x2222));
    EXPECT_EQ(Blocks[3][0], int16_t(0x2222));
}

// Muting clears slots that were already mixed, so no queued sound is heard after it. After
// unmuting, the step frees one place and the next update mixes block 4 with the script's fourth
// fill.
TEST_F(Output, MutingZeroesTheRingAtOnceAndUnmutingResumes)
{
    Attach({{C_OK, 2048, 0x11}, {C_OK, 2048, 0x22}, {C_OK, 2048, 0x33}, {C_OK, 2048, 0x44}});
    (*Renderer)->Update();
    SND_fn_vSetOutputMuted(1);
    EXPECT_TRUE(SND_fn_bIsOutputMuted());
    for (u32 b = 0; b < SND_C_ulRingBlocks; ++b)
        EXPECT_EQ(CountBytes(Slot(b), SND_C_ulBlockBytes, 0), SND_C_ulBlockBytes) << b;
    SND_fn_vSetOutputMuted(0);
    Renderer->Step();
    (*Renderer)->Update();
    EXPECT_EQ(CountBytes(Slot(4), SND_C_ulBlockBytes, 0x44), SND_C_ulBlockBytes);
}

// The worker handles a block in four quarters. After four steps the quarter is back at 0 and the
// half has flipped to 1. In place of the blocking output, which normally paces the thread, it
// waits one block's time, or a muted thread would spin.
TEST_F(Output, AMutedBlockWaitsOneBlockPeriodWithoutOutput)
{
    // The audio thread is held in its output; this thread plays a block itself.
    SND_fn_vSetOutputMuted(1);
    const u32 ulBlocks = host::AudioBlocksOutput();
    const u64 ullStart = Renderer->Clock().NowMicroseconds();
    SND_tdstWorkerState State;
    for (u32 q = 0; q < 4; ++q)
        SND_fn_vAudioWorkerStep(&State);
    EXPECT_EQ(State.ulQuarter, 0u);
    EXPECT_EQ(State.ulHalf, 1u);
    EXPECT_EQ(host::AudioBlocksOutput(), ulBlocks);
    EXPECT_EQ(Renderer->Clock().NowMicroseconds() - ullStart, u64(SND_C_ulBlockMicroseconds));
}

TEST_F(Output, TheRelaunchStopsTheThreadAndTheChannel)
{
    // The audio thread is held in an output: the stop lets it go, it ends
    // and is deleted (its host thread joined), so nothing of it outlives the
    // stop into the program's end.
    SND_fn_vStopAudioOutput();
    EXPECT_FALSE(host::AudioChannelReserved());
    EXPECT_EQ(SND_g_stOutput.lRunning.load(), 0);
    // The id is kept in lThread after the thread is deleted, so an empty name and the
    // unknown-thread error show that the kernel object is gone. TearDown then destroys a renderer
    // whose output has already stopped.
    EXPECT_EQ(host::KernelObjectName(SND_g_stOutput.lThread), "");
    EXPECT_EQ(sceKernelWaitThreadEnd(SND_g_stOutput.lThread, nullptr), kSceErrorUnknownThread);
}

// The locals start at 0, so the check for 0x8000 cannot pass unless the host reports the restored
// volumes.
TEST_F(Output, ShutdownRestoresTheWaveVolumesAndReleasesEverything)
{
    Renderer.reset();
    s32 lLeft = 0;
    s32 lRight = 0;
    host::AudioWaveVolume(1, &lLeft, &lRight);
    EXPECT_EQ(lLeft, 0x8000);
    EXPECT_EQ(lRight, 0x8000);
    EXPECT_FALSE(host::AudioChannelReserved());
    EXPECT_FALSE(host::SasInitialised());
    EXPECT_EQ(SND_g_stOutput.pRingMutex, nullptr);
    EXPECT_EQ(SND_g_pRenderer, nullptr);
    Renderer = std::make_unique<ScopedTestRenderer>();
}

TEST_F(Output, LoadingFlagsAreKept)
{
    SND_fn_vSetExternalLoadingFlag();
    EXPECT_TRUE(SND_fn_bIsExternalLoading());
    SND_fn_vClearExternalLoadingFlag();
    EXPECT_FALSE(SND_fn_bIsExternalLoading());
}

// A source numbering its blocks: every frame of block n holds n.
class CountingSource : public ScriptedSource
{
public:
    // The number is raised before the fill, so the first block holds 1 and 0 remains free to mean
    // that nothing was mixed yet. Each frame has two samples, hence count * 2.
    s32 eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void*) override
    {
        int16_t* pFrames = static_cast<int16_t*>(pRequest->buffer);
        ++lNext;
        for (u32 i = 0; i < pRequest->count * 2; ++i)
            pFrames[i] = int16_t(lNext);
        *pCount = pRequest->count;
        return C_OK;
    }
    s32 lNext = 0;
};

// Numbered blocks make a lost, repeated or reordered block visible in the first sample of every
// block played. Samples are 16-bit, so the run must stay below 32768 blocks for the numbers to
// remain distinct and rising.
TEST_F(Output, TheTwoThreadsLoseAndRepeatNoBlock)
{
    Renderer.reset();
    host::AudioSinkOptions Options;
    Options.KeepFirstSamples = true;
    host::ConfigureAudioSink(Options);
    SndRenderer* pHolder = nullptr;
    const WaveFormat Format = OutputFormat();
    const SND_tdstRendererConfig Config = {0, 0, "SC_SASCORE.PRX", "AUDIOCODEC.PRX"};
    ASSERT_EQ(SND_fn_eCreateRenderer(&pHolder, &Format, &Config), 0);
    CountingSource Source;
    Source.bSetFormat(OutputFormat());
    ASSERT_EQ(pHolder->lAttachSource(&Source), 0);
    // The audio thread runs freely; the game thread keeps the ring full.
    constexpr s32 kBlocks = 10000;
    while (Source.lNext < kBlocks)
    {
        if (W() - R() == SND_C_ulBlocksAhead) std::this_thread::yield(); // the audio thread's turn
        pHolder->Update();
        const u32 ulAhead = W() - R();
        // The ring's invariant while both threads run: R never catches up with W, and W never gets
        // more than four ahead, so the game thread does not write over the block being played.
        ASSERT_GE(ulAhead, 1u);
        ASSERT_LE(ulAhead, 4u);
    }
    const u32 ulMixed = W();
    // The audio thread has to end before its samples are read. The source is a local object, so it
    // is detached before the renderer is destroyed.
    SND_fn_vStopAudioOutput();
    const std::vector<int16_t> Firsts = host::AudioKeptFirstSamples();
    pHolder->bDetachSource(0);
    SND_fn_vDestroyRenderer(&pHolder);
    host::ConfigureAudioSink({});
    // Block numbers rise one at a time; a number comes again only right after
    // itself (the current block replayed while the game thread was behind).
    s32 lLast = 0;
    for (int16_t First : Firsts)
    {
        if (First == 0 && lLast == 0) continue; // the slot played before the first mix
        ASSERT_TRUE(First == lLast || First == lLast + 1) << lLast << " then " << First;
        lLast = First;
    }
    // W started at 1 for the slot that held no source block, so it is one above the number of
    // blocks rendered.
    EXPECT_EQ(ulMixed, u32(Source.lNext) + 1);
    // R is at most four behind W, so the block it stands at is numbered at most three below lNext;
    // the bound leaves room for one more that was not yet output when the thread stopped.
    EXPECT_GE(lLast, Source.lNext - 4);
    EXPECT_LE(lLast, Source.lNext);
}
} // namespace
