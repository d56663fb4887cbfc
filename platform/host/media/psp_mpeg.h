// The console's MPEG library (movie streams with one video and several audio
// channels) over the project's own movie container, which tests and the sample
// disc use instead of the console's stream files.
//
// The container is a run of 2048-byte packets, little-endian:
//   packet 0, the header: "HMVC", version 1, stream offset (where the first
//   unit packet lies: a multiple of 2048, at least 2048), stream size (bytes of
//   the whole multiplexed stream from the file's start, header included: a
//   multiple of 2048, above the offset), video frame count, width, height;
//   unit packets: kind (0xE0 video, 0xBD audio, anything else is padding the
//   demultiplexer skips), audio channel, 2 reserved bytes, unit index, value
//   (video: the picture's colour 0xAABBGGRR; audio: the first sample of a
//   rising 16-bit ramp), flags (video: kMovieHoldPicture keeps the picture in
//   the decoder until the next decode, from which on every picture comes out
//   one decode late, the last one at the stop).
//
// The ring buffer takes whole packets through the player's read callback;
// every registered stream reads it with a cursor of its own, and a packet is
// free again once every registered stream has passed it. Decoding makes
// synthetic output: a video unit fills the 512-wide 32-bit frame with its
// colour, an audio unit writes 2048 stereo samples of its ramp. Tests script
// failures of the library's calls and watch the decodes through host::Mpeg.
// Costs: a packet copy per put, a frame fill per picture.
#pragma once

#include "platform/host/kernel/psp_types.h"

#include <functional>

constexpr uint32_t kMoviePacketBytes = 2048;
constexpr uint32_t kMovieHeaderMagic = 0x43564D48; // "HMVC"
constexpr uint32_t kMovieVersion = 1;
constexpr uint8_t kMovieVideoPacket = 0xE0;
constexpr uint8_t kMovieAudioPacket = 0xBD;
constexpr uint32_t kMovieHoldPicture = 1;
// Header fields (byte offsets) and unit-packet fields.
constexpr uint32_t kMovieHeaderStreamOffset = 8;
constexpr uint32_t kMovieHeaderStreamSize = 12;
constexpr uint32_t kMovieHeaderFrames = 16;
constexpr uint32_t kMovieHeaderWidth = 20;
constexpr uint32_t kMovieHeaderHeight = 24;
constexpr uint32_t kMovieUnitIndex = 4;
constexpr uint32_t kMovieUnitValue = 8;
constexpr uint32_t kMovieUnitFlags = 12;
// Bytes of a unit that reach the elementary-stream buffer.
constexpr uint32_t kMovieUnitBytes = 16;

// Decoded audio: 2048 stereo 16-bit samples a unit.
constexpr int32_t kMpegAtracSamples = 2048;
constexpr int32_t kMpegAtracOutputBytes = kMpegAtracSamples * 4;
constexpr int32_t kMpegAtracEsBytes = 2112;
constexpr int32_t kMpegFrameHeight = 272;

// Stream types.
constexpr int32_t PSMF_AVC_STREAM = 0;
constexpr int32_t PSMF_ATRAC_STREAM = 1;

// The library's answers.
constexpr int32_t kSceMpegErrorNoData = int32_t(0x80618001); // the stream has no unit in the ring yet
constexpr int32_t kSceMpegErrorInvalidValue = int32_t(0x806101FE);
constexpr int32_t kSceMpegErrorAlreadyInitialised = int32_t(0x80618005);
constexpr int32_t kSceMpegErrorNotInitialised = int32_t(0x80618006);

// Reads Count whole packets to Data; the packet count read or an error.
typedef int32_t (*sceMpegRingbufferCB)(void* Data, int32_t Count, void* Param);

typedef void* SceMpeg;
struct SceMpegStream;

struct SceMpegRingbuffer
{
    int32_t iPackets;   // capacity
    int32_t iWritten;   // packets put since construction
    int32_t iWriteSlot; // where the next packet goes
    int32_t iPacketSize;
    uint8_t* pData;
    sceMpegRingbufferCB Callback;
    void* pCBparam;
    void* pDecoder; // the decoder reading this ring, once created
};

// An access unit: time stamps, its elementary-stream buffer and size.
struct SceMpegAu
{
    int64_t iPts;
    int64_t iDts;
    void* pEsBuffer;
    uint32_t iAuSize;
};

// Output of a video decode stop.
struct SceMpegAvcStopStatus
{
    int32_t iPictures;
};

extern "C"
{
    int32_t sceMpegInit();
    int32_t sceMpegFinish();
    // Bytes of ring memory for Packets packets.
    int32_t sceMpegRingbufferQueryMemSize(int32_t Packets);
    int32_t sceMpegRingbufferConstruct(SceMpegRingbuffer* Ring, int32_t Packets, void* Data, int32_t Size,
                                       sceMpegRingbufferCB Callback, void* Param);
    int32_t sceMpegRingbufferDestruct(SceMpegRingbuffer* Ring);
    // Free packets.
    int32_t sceMpegRingbufferAvailableSize(SceMpegRingbuffer* Ring);
    // Reads up to Packets packets through the callback (at most Available);
    // the packets put, or the callback's error.
    int32_t sceMpegRingbufferPut(SceMpegRingbuffer* Ring, int32_t Packets, int32_t Available);
    // Bytes of work area a decoder needs.
    int32_t sceMpegQueryMemSize(int32_t Mode);
    int32_t sceMpegCreate(SceMpeg* Mpeg, void* Work, int32_t WorkSize, SceMpegRingbuffer* Ring,
                          int32_t FrameWidth, int32_t Mode, int32_t DdrTop);
    void sceMpegDelete(SceMpeg* Mpeg);
    // From the header packet (2048 bytes).
    int32_t sceMpegQueryStreamOffset(SceMpeg* Mpeg, const void* Header, int32_t* Offset);
    int32_t sceMpegQueryStreamSize(const void* Header, int32_t* Size);
    // Null when the stream cannot be registered.
    SceMpegStream* sceMpegRegistStream(SceMpeg* Mpeg, int32_t Type, int32_t Channel);
    void sceMpegUnRegistStream(SceMpeg* Mpeg, SceMpegStream* Stream);
    void* sceMpegMallocAvcEsBuf(SceMpeg* Mpeg);
    void sceMpegFreeAvcEsBuf(SceMpeg* Mpeg, void* EsBuffer);
    int32_t sceMpegInitAu(SceMpeg* Mpeg, void* EsBuffer, SceMpegAu* Au);
    int32_t sceMpegQueryAtracEsSize(SceMpeg* Mpeg, int32_t* EsSize, int32_t* OutSize);
    // The stream's next unit into its access unit; kSceMpegErrorNoData when
    // the ring holds none.
    int32_t sceMpegGetAvcAu(SceMpeg* Mpeg, SceMpegStream* Stream, SceMpegAu* Au, int32_t* Attribute);
    int32_t sceMpegGetAtracAu(SceMpeg* Mpeg, SceMpegStream* Stream, SceMpegAu* Au, void* Attribute);
    // Decodes into *Buffer (FrameWidth x 272 32-bit pixels); *Picture is 1
    // when a picture came out.
    int32_t sceMpegAvcDecode(SceMpeg* Mpeg, SceMpegAu* Au, int32_t FrameWidth, void** Buffer,
                             int32_t* Picture);
    // Gives a picture still held in the decoder (Status->iPictures 1) and stops it.
    int32_t sceMpegAvcDecodeStop(SceMpeg* Mpeg, int32_t FrameWidth, void** Buffer,
                                 SceMpegAvcStopStatus* Status);
    // Decodes kMpegAtracSamples stereo samples into Output; Init for the first unit.
    int32_t sceMpegAtracDecode(SceMpeg* Mpeg, SceMpegAu* Au, void* Output, int32_t Init);
    // Forgets every unit of every stream: the ring is empty again.
    int32_t sceMpegFlushAllStream(SceMpeg* Mpeg);
}

namespace host
{
// The library's calls that tests can make fail, once each, in order.
enum class EMpegCall
{
    Init,
    RingbufferConstruct,
    Create,
    QueryStreamOffset,
    RegistStream,
    GetAvcAu,
    GetAtracAu,
    AvcDecode,
    AtracDecode,
};

class Mpeg
{
public:
    // Library not initialised, no scripted failures, counters and hook cleared.
    static void Reset();
    // The next Count calls of Call answer Error (RegistStream: null).
    static void Fail(EMpegCall Call, int32_t Error, int32_t Count = 1);
    // Called on the decoding thread after every video decode, with the
    // number of pictures decoded so far (tests script events during a movie).
    static void SetAfterVideoDecode(std::function<void(int32_t Pictures)> Hook);
    static bool Initialised();
    static int32_t Pictures();   // pictures decoded since the reset
    static int32_t AudioUnits(); // audio units decoded since the reset
    static int32_t Decoders();   // decoders alive
    static int32_t StreamsRegistered();
};
} // namespace host
