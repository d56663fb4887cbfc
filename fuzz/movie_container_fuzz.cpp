// Fuzz target: a movie file in the host's container, through the MPEG
// library as the movie player drives it: the header queries, the ring buffer
// fed from the input, every unit of the video and two audio streams decoded.
#include "platform/host/kernel/host_memory.h"
#include "platform/host/media/psp_mpeg.h"
#include "core/base/launcher_services.h"

#include <algorithm>
#include <cstring>

namespace
{
// Plays one input as a movie through the MPEG library. Feed is the ring buffer's callback and
// hands over the input packet by packet, with FInput keeping the read position between calls. Each
// round of the loop tops up the ring, then takes and decodes at most one video and one audio unit.
// Streams are registered and played only if both header queries succeed, while the teardown after
// them runs either way.
struct FInput
{
    const uint8_t* Data;
    size_t Size;
    size_t At;
};

// Rounds down to whole packets, so a partial tail is not delivered: with two and a half packets
// left, a request for 8 returns 2 and the next returns 0.
int32_t Feed(void* Out, int32_t Packets, void* Param)
{
    auto* In = static_cast<FInput*>(Param);
    const size_t Bytes = std::min(size_t(Packets) * kMoviePacketBytes, In->Size - In->At);
    const int32_t Whole = int32_t(Bytes / kMoviePacketBytes);
    std::memcpy(Out, In->Data + In->At, size_t(Whole) * kMoviePacketBytes);
    In->At += size_t(Whole) * kMoviePacketBytes;
    return Whole;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    constexpr int32_t kPackets = 16;
    static const bool Ready = []
    {
        char Name[] = "movie_container_fuzz";
        char* Argv[] = {Name, nullptr};
        host::MemoryInit(1, Argv);
        return true;
    }();
    (void)Ready;
    // The header queries get Data without its length, and Data[16] is read below.
    if (Size < kMoviePacketBytes) return 0;
    qelVolatileRelease();
    host::Mpeg::Reset();
    sceMpegInit();
    auto* RingMemory = qelVolatileAllocAligned(uint32_t(sceMpegRingbufferQueryMemSize(kPackets)), 64, 1);
    auto* Work = qelVolatileAllocAligned(uint32_t(sceMpegQueryMemSize(0)), 64, 1);
    auto* Frame = qelVolatileAllocAligned(512 * kMpegFrameHeight * 4, 64, 1);
    // One block serves both audio needs: the undecoded unit first, the decoded samples from
    // kMpegAtracEsBytes on.
    auto* Audio =
        static_cast<uint8_t*>(qelVolatileAllocAligned(kMpegAtracEsBytes + kMpegAtracOutputBytes, 64, 1));
    FInput In{Data, Size, 0};
    SceMpegRingbuffer Ring{};
    SceMpeg Mpeg = nullptr;
    if (sceMpegRingbufferConstruct(&Ring, kPackets, RingMemory, sceMpegRingbufferQueryMemSize(kPackets), Feed,
                                   &In) < 0 ||
        sceMpegCreate(&Mpeg, Work, sceMpegQueryMemSize(0), &Ring, 512, 0, 0) < 0)
        __builtin_trap();
    int32_t Offset = 0, StreamSize = 0;
    if (sceMpegQueryStreamOffset(&Mpeg, Data, &Offset) >= 0 && sceMpegQueryStreamSize(Data, &StreamSize) >= 0)
    {
        SceMpegStream* Video = sceMpegRegistStream(&Mpeg, PSMF_AVC_STREAM, 0);
        // The low four bits keep the channel within 0 to 15; a byte of 0x23 picks channel 3.
        SceMpegStream* Sound = sceMpegRegistStream(&Mpeg, PSMF_ATRAC_STREAM, Data[16] & 15);
        SceMpegAu VideoAu{}, AudioAu{};
        sceMpegInitAu(&Mpeg, sceMpegMallocAvcEsBuf(&Mpeg), &VideoAu);
        sceMpegInitAu(&Mpeg, Audio, &AudioAu);
        for (int Round = 0; Round < 4096; ++Round)
        {
            const int32_t Put = sceMpegRingbufferPut(&Ring, 8, sceMpegRingbufferAvailableSize(&Ring));
            int32_t Picture = 0;
            void* Out = Frame;
            const bool GotVideo = sceMpegGetAvcAu(&Mpeg, Video, &VideoAu, nullptr) == 0;
            if (GotVideo) sceMpegAvcDecode(&Mpeg, &VideoAu, 512, &Out, &Picture);
            const bool GotAudio = sceMpegGetAtracAu(&Mpeg, Sound, &AudioAu, nullptr) == 0;
            if (GotAudio) sceMpegAtracDecode(&Mpeg, &AudioAu, Audio + kMpegAtracEsBytes, Round == 0);
            // An empty feed alone doesn't end playback, since the ring may still hold units to
            // decode.
            if (Put <= 0 && !GotVideo && !GotAudio) break;
        }
        SceMpegAvcStopStatus Status{};
        void* Out = Frame;
        sceMpegAvcDecodeStop(&Mpeg, 512, &Out, &Status);
        sceMpegFlushAllStream(&Mpeg);
        // After the flush all 16 packets must be free again, whatever the input held.
        if (sceMpegRingbufferAvailableSize(&Ring) != kPackets) __builtin_trap();
        sceMpegUnRegistStream(&Mpeg, Video);
        sceMpegUnRegistStream(&Mpeg, Sound);
    }
    sceMpegDelete(&Mpeg);
    sceMpegRingbufferDestruct(&Ring);
    sceMpegFinish();
    qelVolatileRelease();
    return 0;
}
