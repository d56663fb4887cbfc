/*
 * Plays the part of a movie demultiplexer and decoder over packets kept in memory the caller owns.
 * Packets enter through the ring's callback, each registered stream then walks them with its own
 * cursor, and a unit is copied into an access unit's buffer before a decode call turns it into
 * pixels or samples. The ring and its decoder point at each other, because the decoder's cursors
 * decide how much of the ring may be written again. A player initialises the library, constructs
 * the ring, creates the decoder on it and registers streams before it asks for units.
 */
#include "platform/host/media/psp_mpeg.h"

#include "platform/host/kernel/host_memory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>

struct SceMpegStream
{
    // Only a nonzero value lets this cursor hold packets back in the ring.
    int32_t Registered;
    int32_t Type;
    int32_t Channel;
    // Counts on the same scale as the ring's iWritten and is not wrapped; PacketAt turns it into a
    // slot.
    int32_t Position; // packets of the ring this stream has passed
};

namespace
{
constexpr uint32_t kDecoderMagic = 0x4D504547; // "MPEG"
// sceMpegQueryMemSize reports this size and sceMpegCreate insists on it, so FDecoder may grow only
// up to it.
constexpr int32_t kWorkAreaBytes = 64 * 1024;
constexpr uint32_t kEsBufferBytes = 4096;

// A decoder's state lies at the start of its work area.
struct FDecoder
{
    // Set on creation and zeroed on deletion, which is how DecoderOf tells a live handle from a
    // deleted one.
    uint32_t Magic;
    // Borrowed: the ring record has to stay at this address while the decoder is in use.
    SceMpegRingbuffer* Ring;
    // Indexed by stream type, so there is one video slot (0) and one audio slot (1).
    SceMpegStream Streams[2];
    int32_t EsBufferTaken;
    int32_t HeldPicture; // a picture waits in the decoder
    uint32_t HeldColor;
    // This alignment carries over to the whole struct and is the reason sceMpegCreate wants a work
    // area on a 64-byte boundary.
    alignas(64) uint8_t EsBuffer[kEsBufferBytes];
};
static_assert(sizeof(FDecoder) <= size_t(kWorkAreaBytes));

// One lock for every ring and decoder: the read thread puts while the
// decoding thread takes units.
std::recursive_mutex GMpegLock;
bool GInitialised = false;
// One entry per EMpegCall value: the calls still to fail here, the error they answer in the next
// array. A new enumerator needs both arrays made longer.
std::array<int32_t, 9> GFailures{};
std::array<int32_t, 9> GFailureErrors{};
std::function<void(int32_t)> GAfterVideoDecode;
int32_t GPictures = 0;
int32_t GAudioUnits = 0;
int32_t GDecoders = 0;
int32_t GStreamsRegistered = 0;

// Builds the value byte by byte, so P needs no alignment and the host's byte order does not
// matter. Bytes 48 4D 56 43 give 0x43564D48.
uint32_t ReadU32(const uint8_t* P)
{
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

// The scripted error of Call, once; 0 when none is due.
int32_t TakeFailure(host::EMpegCall Call)
{
    const size_t I = size_t(Call);
    // Callers hold GMpegLock, so the test and the countdown are one step. A count of 2 fails two
    // calls and lets the third through.
    if (GFailures[I] <= 0) return 0;
    --GFailures[I];
    return GFailureErrors[I];
}

// Null stands for a missing handle, an empty one and a deleted decoder alike, so callers need just
// one test.
FDecoder* DecoderOf(SceMpeg* Mpeg)
{
    if (!Mpeg || !*Mpeg) return nullptr;
    auto* Decoder = static_cast<FDecoder*>(*Mpeg);
    return Decoder->Magic == kDecoderMagic ? Decoder : nullptr;
}

// Packets no registered stream still needs: those before every cursor.
int32_t OldestNeeded(const SceMpegRingbuffer* Ring)
{
    // Starting from iWritten means that without a decoder or a registered stream nothing is held
    // back. With 10 written and cursors at 7 and 9 the answer is 7.
    int32_t Oldest = Ring->iWritten;
    if (auto* Decoder = static_cast<const FDecoder*>(Ring->pDecoder))
        for (const SceMpegStream& Stream : Decoder->Streams)
            if (Stream.Registered) Oldest = std::min(Oldest, Stream.Position);
    return Oldest;
}

// Packets from the oldest cursor up to iWritten are in use. In a ring of 8 with 10 written and the
// oldest cursor at 7, 3 are in use and 5 are free.
int32_t FreePackets(const SceMpegRingbuffer* Ring)
{
    return Ring->iPackets - (Ring->iWritten - OldestNeeded(Ring));
}

// The remainder matches iWriteSlot because both counts start at 0 and advance together. In a ring
// of 8, packet 10 lies in slot 2, at byte 4096.
const uint8_t* PacketAt(const SceMpegRingbuffer* Ring, int32_t Index)
{
    return Ring->pData + size_t(Index % Ring->iPackets) * kMoviePacketBytes;
}

// The channel matters for audio only. Audio of a channel that is not registered is unwanted by
// both streams and is simply passed over.
bool StreamWants(const SceMpegStream& Stream, const uint8_t* Packet)
{
    if (Stream.Type == PSMF_AVC_STREAM) return Packet[0] == kMovieVideoPacket;
    return Packet[0] == kMovieAudioPacket && Packet[1] == uint8_t(Stream.Channel);
}

// Shared by the video and audio calls, which differ in the scripted failure they use up. That
// failure is taken before the cursor moves, so a failed call loses no unit and the next one finds
// it.
int32_t GetAu(SceMpeg* Mpeg, SceMpegStream* Stream, SceMpegAu* Au, host::EMpegCall Call)
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    FDecoder* Decoder = DecoderOf(Mpeg);
    if (!Decoder || !Stream || !Stream->Registered || !Au || !Au->pEsBuffer) return kSceMpegErrorInvalidValue;
    if (const int32_t Error = TakeFailure(Call)) return Error;
    const SceMpegRingbuffer* Ring = Decoder->Ring;
    while (Stream->Position < Ring->iWritten)
    {
        // The cursor moves before the packet is judged, so unwanted packets count as passed too.
        // Otherwise padding or the other stream's packets would fill the ring for good.
        const uint8_t* Packet = PacketAt(Ring, Stream->Position++);
        if (!StreamWants(*Stream, Packet)) continue;
        // The unit must be copied out under the lock: its slot may be written again as soon as the
        // cursors are past it.
        std::memcpy(Au->pEsBuffer, Packet, kMovieUnitBytes);
        Au->iAuSize = kMovieUnitBytes;
        // Both stamps are the unit index times 3003, so index 2 gives 6006. Widening to 64 bits
        // first keeps a large index from overflowing.
        Au->iPts = Au->iDts = int64_t(ReadU32(Packet + kMovieUnitIndex)) * 3003;
        return 0;
    }
    return kSceMpegErrorNoData;
}

// Fills whole rows, so the buffer must hold FrameWidth x 272 pixels of 4 bytes: 557056 bytes at a
// width of 512.
void FillFrame(void* Buffer, int32_t FrameWidth, uint32_t Color)
{
    auto* Pixels = static_cast<uint32_t*>(Buffer);
    std::fill(Pixels, Pixels + size_t(FrameWidth) * kMpegFrameHeight, Color);
}
} // namespace

int32_t sceMpegInit()
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    // A scripted error leaves GInitialised as it was, so a retry can succeed.
    if (const int32_t Error = TakeFailure(host::EMpegCall::Init)) return Error;
    if (GInitialised) return kSceMpegErrorAlreadyInitialised;
    GInitialised = true;
    return 0;
}

int32_t sceMpegFinish()
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    if (!GInitialised) return kSceMpegErrorNotInitialised;
    // Only the flag changes. A later sceMpegCreate is refused, while a decoder that already exists
    // is left as it is.
    GInitialised = false;
    return 0;
}

int32_t sceMpegRingbufferQueryMemSize(int32_t Packets)
{
    return Packets > 0 ? Packets * int32_t(kMoviePacketBytes) : kSceMpegErrorInvalidValue;
}

int32_t sceMpegRingbufferConstruct(SceMpegRingbuffer* Ring, int32_t Packets, void* Data, int32_t Size,
                                   sceMpegRingbufferCB Callback, void* Param)
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    if (const int32_t Error = TakeFailure(host::EMpegCall::RingbufferConstruct)) return Error;
    // Packets is tested before the size query, so the comparison does not meet the query's error
    // answer. The ring keeps Data as a borrowed pointer and starts with zero counts and no
    // decoder.
    if (!Ring || Packets <= 0 || !Data || !Callback || Size < sceMpegRingbufferQueryMemSize(Packets))
        return kSceMpegErrorInvalidValue;
    *Ring = SceMpegRingbuffer{
        Packets, 0, 0, int32_t(kMoviePacketBytes), static_cast<uint8_t*>(Data), Callback, Param, nullptr};
    return 0;
}

// Clears the record without freeing the packet memory, which stays the caller's. With pData null,
// later puts and size queries are refused.
int32_t sceMpegRingbufferDestruct(SceMpegRingbuffer* Ring)
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    if (!Ring) return kSceMpegErrorInvalidValue;
    *Ring = SceMpegRingbuffer{};
    return 0;
}

int32_t sceMpegRingbufferAvailableSize(SceMpegRingbuffer* Ring)
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    if (!Ring || !Ring->pData) return kSceMpegErrorInvalidValue;
    return FreePackets(Ring);
}

int32_t sceMpegRingbufferPut(SceMpegRingbuffer* Ring, int32_t Packets, int32_t Available)
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    if (!Ring || !Ring->pData) return kSceMpegErrorInvalidValue;
    // The lock stays held through the callbacks, so no other thread can put into the ring or move
    // a cursor while this limit is in use.
    int32_t Left = std::min({Packets, Available, FreePackets(Ring)});
    int32_t Put = 0;
    // The callback fills contiguous slots: up to the ring's end, then from its start.
    while (Left > 0)
    {
        const int32_t Slot = Ring->iWriteSlot;
        // In a ring of 8 with the write slot at 6 and 5 packets left, the first run is 2 and the
        // second is 3 from slot 0.
        const int32_t Run = std::min(Left, Ring->iPackets - Slot);
        const int32_t Read =
            Ring->Callback(Ring->pData + size_t(Slot) * kMoviePacketBytes, Run, Ring->pCBparam);
        // The error takes the place of the count; packets from an earlier run stay in the ring.
        if (Read < 0) return Read;
        // A callback that claims more than it was asked for is held to Run, so iWritten cannot run
        // ahead of the slots offered.
        const int32_t Taken = std::min(Read, Run);
        Ring->iWriteSlot = (Slot + Taken) % Ring->iPackets;
        Ring->iWritten += Taken;
        Put += Taken;
        Left -= Taken;
        // A short read means the source has no more for now. It also ends the loop when the
        // callback reads 0, which would otherwise leave Left unchanged forever.
        if (Taken < Run) break;
    }
    return Put;
}

int32_t sceMpegQueryMemSize(int32_t)
{
    return kWorkAreaBytes;
}

int32_t sceMpegCreate(SceMpeg* Mpeg, void* Work, int32_t WorkSize, SceMpegRingbuffer* Ring,
                      int32_t FrameWidth, int32_t, int32_t)
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    if (const int32_t Error = TakeFailure(host::EMpegCall::Create)) return Error;
    if (!GInitialised) return kSceMpegErrorNotInitialised;
    // FrameWidth is only checked here and not kept; the decode calls bring their own.
    if (!Mpeg || !Work || WorkSize < kWorkAreaBytes || !Ring || !Ring->pData || FrameWidth < 480 ||
        (reinterpret_cast<uintptr_t>(Work) & 63) != 0)
        return kSceMpegErrorInvalidValue;
    // Builds the zeroed state inside the caller's memory, so there is nothing to free on deletion.
    auto* Decoder = new (Work) FDecoder{};
    Decoder->Magic = kDecoderMagic;
    Decoder->Ring = Ring;
    // From here on the ring's free space depends on this decoder's cursors.
    Ring->pDecoder = Decoder;
    *Mpeg = Decoder;
    ++GDecoders;
    return 0;
}

void sceMpegDelete(SceMpeg* Mpeg)
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    FDecoder* Decoder = DecoderOf(Mpeg);
    if (!Decoder) return;
    // The ring has to let go first: FreePackets would otherwise go on reading cursors in a work
    // area the caller may reuse.
    if (Decoder->Ring) Decoder->Ring->pDecoder = nullptr;
    Decoder->Magic = 0;
    *Mpeg = nullptr;
    --GDecoders;
}

int32_t sceMpegQueryStreamOffset(SceMpeg* Mpeg, const void* Header, int32_t* Offset)
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    if (!DecoderOf(Mpeg) || !Header || !Offset) return kSceMpegErrorInvalidValue;
    // Arguments are checked first, so a bad call does not use up a scripted failure.
    if (const int32_t Error = TakeFailure(host::EMpegCall::QueryStreamOffset)) return Error;
    const auto* Bytes = static_cast<const uint8_t*>(Header);
    const uint32_t First = ReadU32(Bytes + kMovieHeaderStreamOffset);
    const uint32_t Size = ReadU32(Bytes + kMovieHeaderStreamSize);
    if (ReadU32(Bytes) != kMovieHeaderMagic || ReadU32(Bytes + 4) != kMovieVersion)
        return kSceMpegErrorInvalidValue;
    // Units must start on a packet boundary, after the header and before the stream's end. An
    // offset of 2048 passes with a size of 4096 but not with 2048.
    if (First < kMoviePacketBytes || First % kMoviePacketBytes != 0 || First >= Size)
        return kSceMpegErrorInvalidValue;
    *Offset = int32_t(First);
    return 0;
}

// Takes no lock, since it reads the caller's header and no shared state.
int32_t sceMpegQueryStreamSize(const void* Header, int32_t* Size)
{
    if (!Header || !Size) return kSceMpegErrorInvalidValue;
    const auto* Bytes = static_cast<const uint8_t*>(Header);
    const uint32_t Value = ReadU32(Bytes + kMovieHeaderStreamSize);
    // The upper bound keeps the size positive once it becomes an int32_t.
    if (ReadU32(Bytes) != kMovieHeaderMagic || Value == 0 || Value % kMoviePacketBytes != 0 ||
        Value > 0x7FFFF800u)
        return kSceMpegErrorInvalidValue;
    *Size = int32_t(Value);
    return 0;
}

SceMpegStream* sceMpegRegistStream(SceMpeg* Mpeg, int32_t Type, int32_t Channel)
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    FDecoder* Decoder = DecoderOf(Mpeg);
    // The type check also guards the index into Streams just below.
    if (!Decoder || (Type != PSMF_AVC_STREAM && Type != PSMF_ATRAC_STREAM) || Channel < 0 || Channel > 15)
        return nullptr;
    if (TakeFailure(host::EMpegCall::RegistStream)) return nullptr;
    SceMpegStream& Stream = Decoder->Streams[Type];
    // One stream per type at a time: another audio channel needs the present one unregistered
    // first.
    if (Stream.Registered) return nullptr;
    // A new stream starts at the oldest packet the ring still holds for the other one.
    const int32_t First = OldestNeeded(Decoder->Ring);
    // The start was worked out while this slot was still unregistered, so its stale cursor took no
    // part. With 10 packets written it is 7 if the other stream stands at 7, and 10 if there is
    // none.
    Stream = SceMpegStream{1, Type, Channel, First};
    ++GStreamsRegistered;
    // Points into the work area, so it is of no use once that memory is given up.
    return &Stream;
}

void sceMpegUnRegistStream(SceMpeg* Mpeg, SceMpegStream* Stream)
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    if (!DecoderOf(Mpeg) || !Stream || !Stream->Registered) return;
    // The cursor stops holding packets at once, so the ring may gain free space. The test above
    // keeps a repeated call from lowering the count twice.
    Stream->Registered = 0;
    --GStreamsRegistered;
}

void* sceMpegMallocAvcEsBuf(SceMpeg* Mpeg)
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    FDecoder* Decoder = DecoderOf(Mpeg);
    // There is a single buffer; a second request gets null until the first is given back.
    if (!Decoder || Decoder->EsBufferTaken) return nullptr;
    Decoder->EsBufferTaken = 1;
    return Decoder->EsBuffer;
}

void sceMpegFreeAvcEsBuf(SceMpeg* Mpeg, void* EsBuffer)
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    FDecoder* Decoder = DecoderOf(Mpeg);
    if (Decoder && EsBuffer == Decoder->EsBuffer) Decoder->EsBufferTaken = 0;
}

int32_t sceMpegInitAu(SceMpeg* Mpeg, void* EsBuffer, SceMpegAu* Au)
{
    // The size of 0 set below makes both decode calls refuse this unit until GetAu has filled it.
    if (!DecoderOf(Mpeg) || !EsBuffer || !Au) return kSceMpegErrorInvalidValue;
    *Au = SceMpegAu{-1, -1, EsBuffer, 0};
    return 0;
}

int32_t sceMpegQueryAtracEsSize(SceMpeg* Mpeg, int32_t* EsSize, int32_t* OutSize)
{
    if (!DecoderOf(Mpeg) || !EsSize || !OutSize) return kSceMpegErrorInvalidValue;
    *EsSize = kMpegAtracEsBytes;
    *OutSize = kMpegAtracOutputBytes;
    return 0;
}

int32_t sceMpegGetAvcAu(SceMpeg* Mpeg, SceMpegStream* Stream, SceMpegAu* Au, int32_t* Attribute)
{
    // Cleared even when the call then fails.
    if (Attribute) *Attribute = 0;
    return GetAu(Mpeg, Stream, Au, host::EMpegCall::GetAvcAu);
}

int32_t sceMpegGetAtracAu(SceMpeg* Mpeg, SceMpegStream* Stream, SceMpegAu* Au, void*)
{
    return GetAu(Mpeg, Stream, Au, host::EMpegCall::GetAtracAu);
}

int32_t sceMpegAvcDecode(SceMpeg* Mpeg, SceMpegAu* Au, int32_t FrameWidth, void** Buffer, int32_t* Picture)
{
    // Declared outside the locked block so that the hook can run after the lock is released,
    // without holding up the reading thread.
    std::function<void(int32_t)> Hook;
    int32_t Pictures = 0;
    {
        std::lock_guard<std::recursive_mutex> Held(GMpegLock);
        FDecoder* Decoder = DecoderOf(Mpeg);
        if (!Decoder || !Au || !Au->pEsBuffer || Au->iAuSize < kMovieUnitBytes || !Buffer || !*Buffer ||
            !Picture || FrameWidth < 480)
            return kSceMpegErrorInvalidValue;
        if (const int32_t Error = TakeFailure(host::EMpegCall::AvcDecode)) return Error;
        const auto* Unit = static_cast<const uint8_t*>(Au->pEsBuffer);
        const uint32_t Color = ReadU32(Unit + kMovieUnitValue);
        *Picture = 0;
        // Once a picture is held, the flags of later units are no longer read. Units A (held), B
        // and C give nothing, A and B, and the stop gives C.
        if (Decoder->HeldPicture)
        {
            // The held picture comes out now, and this one waits behind it.
            FillFrame(*Buffer, FrameWidth, Decoder->HeldColor);
            *Picture = 1;
            Decoder->HeldColor = Color;
        }
        else if (ReadU32(Unit + kMovieUnitFlags) & kMovieHoldPicture)
        {
            Decoder->HeldPicture = 1;
            Decoder->HeldColor = Color;
        }
        else
        {
            FillFrame(*Buffer, FrameWidth, Color);
            *Picture = 1;
        }
        GPictures += *Picture;
        Pictures = GPictures;
        Hook = GAfterVideoDecode;
    }
    // Runs after a decode that only held its picture too, with the count unchanged; a refused or
    // failed decode does not reach it.
    if (Hook) Hook(Pictures);
    return 0;
}

int32_t sceMpegAvcDecodeStop(SceMpeg* Mpeg, int32_t FrameWidth, void** Buffer, SceMpegAvcStopStatus* Status)
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    FDecoder* Decoder = DecoderOf(Mpeg);
    if (!Decoder || !Buffer || !*Buffer || !Status || FrameWidth < 480) return kSceMpegErrorInvalidValue;
    // HeldPicture is 0 or 1 and serves as the count. With 0 the frame buffer is left untouched.
    Status->iPictures = Decoder->HeldPicture;
    if (Decoder->HeldPicture) FillFrame(*Buffer, FrameWidth, Decoder->HeldColor);
    GPictures += Decoder->HeldPicture;
    Decoder->HeldPicture = 0;
    return 0;
}

int32_t sceMpegAtracDecode(SceMpeg* Mpeg, SceMpegAu* Au, void* Output, int32_t)
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    if (!DecoderOf(Mpeg) || !Au || !Au->pEsBuffer || Au->iAuSize < kMovieUnitBytes || !Output)
        return kSceMpegErrorInvalidValue;
    if (const int32_t Error = TakeFailure(host::EMpegCall::AtracDecode)) return Error;
    const uint32_t First = ReadU32(static_cast<const uint8_t*>(Au->pEsBuffer) + kMovieUnitValue);
    auto* Samples = static_cast<int16_t*>(Output);
    // Left and right get the same sample. The ramp wraps in 16 bits, so 32767 is followed by
    // -32768. Output must hold 8192 bytes.
    for (int32_t I = 0; I < kMpegAtracSamples; ++I)
        Samples[2 * I] = Samples[2 * I + 1] = int16_t(uint16_t(First + uint32_t(I)));
    ++GAudioUnits;
    return 0;
}

int32_t sceMpegFlushAllStream(SceMpeg* Mpeg)
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    FDecoder* Decoder = DecoderOf(Mpeg);
    if (!Decoder) return kSceMpegErrorInvalidValue;
    // Moves the cursors up to iWritten and leaves the ring's own counts alone, so slots and packet
    // numbers stay in step. Slots not registered are moved too, which does no harm.
    for (SceMpegStream& Stream : Decoder->Streams)
        Stream.Position = Decoder->Ring->iWritten;
    Decoder->HeldPicture = 0;
    return 0;
}

void host::Mpeg::Reset()
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    GInitialised = false;
    // The error codes may stay, as they are read only while a count is above 0.
    GFailures.fill(0);
    GAfterVideoDecode = nullptr;
    GPictures = GAudioUnits = GDecoders = GStreamsRegistered = 0;
}

void host::Mpeg::Fail(EMpegCall Call, int32_t Error, int32_t Count)
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    // Replaces what was scripted for this call before; counts do not add up.
    GFailures[size_t(Call)] = Count;
    GFailureErrors[size_t(Call)] = Error;
}

void host::Mpeg::SetAfterVideoDecode(std::function<void(int32_t)> Hook)
{
    host::SystemAllocationScope System;
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    GAfterVideoDecode = std::move(Hook);
}

bool host::Mpeg::Initialised()
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    return GInitialised;
}

// A held picture is counted when it comes out, not when its unit is decoded.
int32_t host::Mpeg::Pictures()
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    return GPictures;
}

int32_t host::Mpeg::AudioUnits()
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    return GAudioUnits;
}

int32_t host::Mpeg::Decoders()
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    return GDecoders;
}

int32_t host::Mpeg::StreamsRegistered()
{
    std::lock_guard<std::recursive_mutex> Held(GMpegLock);
    return GStreamsRegistered;
}
