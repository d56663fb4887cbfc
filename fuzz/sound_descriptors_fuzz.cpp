// Fuzz target: binding the voiced resource entries of a bank (samples with
// their marker lists and the output driver's fill, multitracks with their
// tracks, data or file name, silences) and the queries that read the bound
// descriptors. The first byte picks the entry
// kind, the next 84 bytes are the entry, the rest is the bank's header block;
// the data block is a fixed 4 KB.
#include "core/base/address_word.h"
#include "fuzz/support/fuzz_support.h"
#include "sound/zuna/sources/snd_descriptors.h"
#include "sound/zuna/voices/snd_voice_manager.h"
#include "platform/host/media/psp_audio.h"
#include "sound/zuna/psp/snd_renderer.h"
#include "sound/zuna/base/snd_memory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr u32 kEntrySize = 84;
SndRenderer* GRenderer = nullptr;

void ReadMarkers(const SND_tdstWaveMarkerList& List)
{
    const SND_tdstWaveMarkerEntry* pEntries = static_cast<const SND_tdstWaveMarkerEntry*>(List.pEntries);
    for (u32 i = 0; i < List.ulCount; ++i)
        if (std::strlen(appWordToPointer<const char>(pEntries[i].ulName)) > 0xFFFFFF) __builtin_trap();
}

void Query(_SND_tdstResource* pResource)
{
    SND_tdstResourceFormat Format;
    vGetResourceFormat(pResource, &Format);
    SND_fn_lGetChannelCount(pResource);
    SND_fn_bIsLooping(pResource);
    CVoice Voice = {};
    Voice.pResource = pResource;
    lGetLoopStart(&Voice);
    pGetDataLocation(pResource);
    bIsManagedResource(pResource);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static const bool Ready = []
    {
        FuzzStartEngineHeap("sound_descriptors_fuzz");
        SND_fn_bInitMemory();
        // The console renderer fills sample descriptors; its audio thread plays
        // at the output rate until the program ends.
        host::AudioSinkOptions Sink;
        Sink.RealTime = true;
        host::ConfigureAudioSink(Sink);
        const WaveFormat Format = {SND_C_ulFormatPcm, 16, 2, 44100};
        const SND_tdstRendererConfig Config = {0, 0, "SC_SASCORE.PRX", "AUDIOCODEC.PRX"};
        SND_fn_eCreateRenderer(&GRenderer, &Format, &Config);
        std::atexit([] { SND_fn_vDestroyRenderer(&GRenderer); });
        return true;
    }();
    (void)Ready;
    if (Size < 1 || Size > 65536) return 0;
    static u8 a_ucData[4096];
    u8 a_ucEntry[kEntrySize] = {};
    const u8 ucKind = Data[0];
    std::memcpy(a_ucEntry, Data + 1, Size - 1 < kEntrySize ? Size - 1 : kEntrySize);
    const u32 ulHeaderSize = Size - 1 > kEntrySize ? u32(Size - 1 - kEntrySize) : 0;
    u8* pHeader = static_cast<u8*>(SND_fn_pAlloc(ulHeaderSize ? ulHeaderSize : 1));
    if (ulHeaderSize) std::memcpy(pHeader, Data + 1 + kEntrySize, ulHeaderSize);
    const SND_tdstBankBlock Header = {pHeader, ulHeaderSize};
    const SND_tdstBankBlock Block = {a_ucData, sizeof(a_ucData)};

    switch (ucKind % 3)
    {
    case 0:
    {
        SND_tdstSampleResource Sample = {};
        Sample.lType = SND_C_lTypeSample;
        // The bank loader binds only entries of the sample type on this path,
        // and the driver's fill takes the type from the entry: other types
        // would test paths the game never takes.
        const u32 ulType = u32(SND_C_lTypeSample);
        for (s32 i = 0; i < 4; ++i)
            a_ucEntry[4 + i] = u8(ulType >> (8 * i));
        // The output driver's fill: its data or stream name must lie in its block.
        const bool bBound = SND_fn_lBeginSampleTransfer(a_ucEntry, &Sample, Block, Header) == 0;
        ReadMarkers(Sample.stMarkers);
        if (bBound)
        {
            Query(&Sample);
            SND_fn_fGetSampleDuration(&Sample);
            const DataLocation& Location = Sample.stLocation;
            if (Location.lStreamed)
            {
                if (std::strlen(appWordToPointer<const char>(Location.ulMemoryAddress)) > 0xFFFFFF)
                    __builtin_trap();
            }
            else if (Location.ulByteLength)
            {
                const u8* pData = appWordToPointer<const u8>(Location.ulMemoryAddress);
                volatile u8 ucLast = pData[Location.ulByteLength - 1];
                (void)ucLast;
            }
        }
        break;
    }
    case 1:
    {
        SND_tdstMultitrackResource Multi = {};
        Multi.lType = SND_C_lTypeMultitrack;
        if (SND_fn_bBindMultitrack(a_ucEntry, &Multi, Block, Header))
        {
            ReadMarkers(Multi.stMarkers);
            if (Multi.stLocation.lStreamed)
            {
                // The length is used, so the compiler keeps the read of the whole name.
                if (std::strlen(appWordToPointer<const char>(Multi.stLocation.ulMemoryAddress)) > 0xFFFFFF)
                    __builtin_trap();
            }
            else if (Multi.stLocation.ulByteLength)
            {
                const u8* pData = appWordToPointer<const u8>(Multi.stLocation.ulMemoryAddress);
                volatile u8 ucLast = pData[Multi.stLocation.ulByteLength - 1];
                (void)ucLast;
            }
            Query(&Multi);
            SND_fn_fGetMultitrackDuration(&Multi);
        }
        break;
    }
    default:
    {
        SND_tdstSilenceResource Silence = {};
        Silence.lType = SND_C_lTypeSilence;
        SND_fn_bBindSilence(a_ucEntry, &Silence);
        SND_fn_fGetSilenceDuration(&Silence);
        Query(&Silence);
        break;
    }
    }
    SND_fn_vFree(pHeader);
    return 0;
}
