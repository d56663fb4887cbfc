// Sound banks: loading a 2 MB bank (one 2 MB sub-block and a few events and
// resources) with the bank loader through the streaming cache over the
// scripted host I/O (every asynchronous call done at its first poll), one
// cache poll per loader step as a frame would give. The figures are the wall
// time per load and the vStep calls it takes. The baseline reads the same
// file whole with the synchronous sound file layer in one call (the raw cost
// of the bytes, without stepping or transfers).
#include "bench/engine_heap_setup.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/files/psp_umd.h"
#include "platform/host/test_support/test_support.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/data/snd_banks.h"
#include "sound/zuna/data/snd_project.h"
#include "sound/zuna/files/snd_file.h"
#include "tools/sound_fixtures/bank_builder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr u32 kBankBytes = 2u << 20;

struct BankOnDisc
{
    host::ScopedFileRoot Root;
    host::ScopedManualClock Clock;
    u32 ulFileSize = 0;

    BankOnDisc()
    {
        BankSpec Spec;
        for (u32 i = 0; i < 16; ++i)
        {
            Spec.Events.push_back(BankEvent(0x1000 + i, 3, 0));
            Spec.Records.push_back(BankSilenceRecord(0x700 + i, 1.0f));
        }
        std::vector<u8> Block(kBankBytes);
        for (u32 i = 0; i < kBankBytes; ++i)
            Block[i] = u8(i * 7);
        Spec.SubBlocks.push_back({1, Block});
        const std::vector<u8> File = BuildBankFile(Spec);
        ulFileSize = u32(File.size());
        Root.Put("disc0/PSP_GAME/USRDIR/DATAPSP/SOUNDS/BENCH.SB5", std::string(File.begin(), File.end()));
        sceUmdActivate(1, "disc0:");
        host::AsyncIo::SetPollsUntilDone(0);
        StreamingCache_Init();
        GProjectLoadMode = SND_E_LoadModeBank;
    }
    ~BankOnDisc()
    {
        StreamingCache_CloseAll();
        GProjectLoadMode = SND_E_LoadModeNone;
    }
};

void FreeLoadedBank(SND_tdstBankRecord* pBank)
{
    CBankUnloader Unloader;
    Unloader.vStart(pBank);
    while (Unloader.eGetStatus() != SND_E_UnloaderDone)
        Unloader.vStep();
    pBank->ulResident = 0;
}

void BM_LoadTwoMegabyteBank(benchmark::State& State)
{
    BankOnDisc Disc;
    SND_tdstBankRecord Bank = {};
    std::strcpy(Bank.szName, "BENCH");
    u64 Steps = 0;
    u64 Loaded = 0;
    for (auto _ : State)
    {
        CBankLoader Loader;
        Loader.vStart(&Bank);
        s32 lStatus;
        do
        {
            Loader.vStep();
            ++Steps;
            lStatus = Loader.eGetStatus();
            StreamingCache_Poll();
        } while (lStatus == SND_E_LoaderWorking);
        Loaded += lStatus == SND_E_LoaderDone;
        State.PauseTiming();
        FreeLoadedBank(&Bank);
        SND_fn_vFree(Bank.pEvents);
        Bank.pEvents = nullptr;
        State.ResumeTiming();
    }
    State.SetBytesProcessed(State.iterations() * int64_t(Disc.ulFileSize));
    State.counters["vstep_calls"] = double(Steps) / double(State.iterations());
    State.counters["loaded"] = double(Loaded) / double(State.iterations());
}
BENCHMARK(BM_LoadTwoMegabyteBank)->Unit(benchmark::kMillisecond);

void BM_ReadWholeFileBaseline(benchmark::State& State)
{
    BankOnDisc Disc;
    std::vector<u8> Buffer(Disc.ulFileSize);
    for (auto _ : State)
    {
        char szPath[SND_C_ulSoundPathSize];
        SND_fn_vResolveSoundFile("BENCH.SB5", szPath, sizeof szPath);
        const s32 lFile = SND_fn_lOpenSoundFile(szPath);
        benchmark::DoNotOptimize(SND_fn_lReadSoundFile(lFile, Disc.ulFileSize, Buffer.data()));
        SND_fn_vCloseSoundFile(lFile);
    }
    State.SetBytesProcessed(State.iterations() * int64_t(Disc.ulFileSize));
}
BENCHMARK(BM_ReadWholeFileBaseline)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunOnEngineHeap(argc, argv, "SoundBench", [] { SND_fn_bInitMemory(); });
}
