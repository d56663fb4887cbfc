// Sources: the nodes of the pull graph that produces sound data. Sample
// sources deliver 16-bit PCM frames through eRender; byte streams deliver raw
// resource bytes through eRead and feed the decoders. A consumer fills a
// buffer request, asks its input and reads the result code.
#pragma once

#include "core/base/core_types.h"
#include "sound/zuna/base/interface.h"

#include <cstddef>

class SndString;
class SByteStream;

// A source's output format (four words).
struct WaveFormat
{
    u32 tag; // 1 16-bit PCM frames, 2 encoded bytes, 0 not set
    u32 bitsPerSample;
    u32 channels;
    u32 sampleRate;
};
static_assert(sizeof(WaveFormat) == 16);

// Tag set, 16 bits, one or two channels: the rule of sources and renderers.
bool SND_fn_bIsFormatValid(const WaveFormat& Format);

constexpr u32 SND_C_ulFormatNone = 0;
constexpr u32 SND_C_ulFormatPcm = 1;
constexpr u32 SND_C_ulFormatEncoded = 2;

// What a consumer asks for: frames (eRender) or bytes (eRead) into its buffer.
struct SND_tdstBufferRequest
{
    u32 count;
    void* buffer;
};

// Play states.
constexpr s32 SND_C_lSourceRunning = 0;
constexpr s32 SND_C_lSourcePaused = 1;
constexpr s32 SND_C_lSourceFinished = 2;

// Result codes of eRender and eRead.
enum SND_eSourceResult : s32
{
    C_ERROR = -1,
    C_OK = 0,
    C_PAUSED = 1,
    C_FINISHED = 2,
    C_SILENCE = 3,         // the frames count as silence and were not written
    C_END_OF_STREAM = 4,   // the reported units are the last ones
    C_NEAR_END = 5,        // as C_OK; the end is near (signalled once)
    C_STARVING = 6,        // data not ready yet; ask again later
    C_SILENT_END = 7,      // as C_END_OF_STREAM, frames not written
    C_SILENT_NEAR_END = 8, // as C_NEAR_END, frames not written
};

// Byte position answer of a source that keeps none, and of a finished stream.
constexpr s32 SND_C_lNoBytePosition = -0x10000;
constexpr s32 SND_C_lFinishedBytePosition = -0x20000;

class SSource
{
public:
    SSource();
    SSource(const SSource&) = delete;
    SSource& operator=(const SSource&) = delete;

    // Sources live in sound memory; a failed allocation yields null.
    static void* operator new(size_t Size) noexcept;
    static void operator delete(void* pBlock) noexcept;

    // Inputs: key of the new input or -1; replace and detach by key.
    virtual s32 lAttachInput(SSource* pInput) = 0;
    virtual bool bReplaceInput(SSource* pInput, s32 lKey) = 0;
    virtual bool bDetachInput(s32 lKey) = 0;
    virtual bool bAcceptsInputFormat(const WaveFormat& Format) = 0;
    // Tag set, 16 bits, one or two channels.
    virtual bool bIsFormatValid(const WaveFormat& Format);
    // Validates through bIsFormatValid, then takes the format; a refused
    // format leaves the current one in place.
    virtual bool bSetFormat(const WaveFormat& Format);
    virtual void vSetVolume(s32 lVolume);
    virtual void vSeekBytes(u32 ulPosition);
    // The bytes delivered to the reader (a source serving several readers
    // tells them apart by it).
    virtual s32 lTellBytes(const void* pReader = nullptr);
    virtual void vSetPlayPosition(s32 lTime16);
    // Seconds; -1 when the source keeps no time, -2 when finished.
    virtual float fGetPlayPosition();
    virtual s32 lNotifyPassThrough();
    virtual void vPause();
    virtual void vResume();
    virtual bool bIsFinished();
    virtual s32 eRead(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer, s32 lMustDeliver);
    virtual s32 eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer);
    virtual void vReset();
    virtual ~SSource();

    void GetFormat(WaveFormat* pFormat) const;

    void* pOwner = nullptr;
    s32 lState = SND_C_lSourceRunning;
    s32 lInputCount = 0;
    WaveFormat stFormat = {};
};

// The answer of a source that is not running: true with the count cleared and
// *pResult set (C_PAUSED, C_FINISHED or C_ERROR); false when it runs.
bool SND_fn_bAnswerIdleSource(const SSource* pSource, u32* pCount, s32* pResult);

// A source with at most one input, under key 0.
class SSingleInputSource : public SSource
{
public:
    // Refused when an input is attached or its format is not accepted.
    s32 lAttachInput(SSource* pInput) override;
    // Detaches the current input and attaches the new one; on refusal the old
    // input is attached again.
    bool bReplaceInput(SSource* pInput, s32 lKey) override;
    // Only key 0 with an input attached.
    bool bDetachInput(s32 lKey) override;

    SSource* pInput = nullptr;
};

// The decoders' base: a single-input source turning a byte stream into PCM.
class TDecoder : public SSingleInputSource
{
public:
    // Destroys the decoder held in *ppHolder and clears the holder.
    typedef void (*tdfnRelease)(TDecoder** ppHolder);

    tdfnRelease pfnRelease = nullptr;
};

// Decoder types.
constexpr s32 SND_C_lDecoderPcm = 1;
constexpr s32 SND_C_lDecoderImaAdpcm = 3;

// ---------------------------------------------------------------------------
// Creation and release of the graph's nodes. A creation answers 0 with the
// node in the holder, or -1 with nothing left allocated and the holder
// untouched. An owner record is any record whose first word is the resource
// the node plays (a tool, or a voice's resource reference); the node takes
// that word as its owner.

// The resource an owner record names: its first word (null for no record).
void* SND_fn_pOwnerOf(const void* pOwnerRecord);

// Sets up the byte-stream layer (the file streams' stream files).
bool SND_fn_bInitSources();
void SND_fn_vDesInitSources();

// A file stream for a streamed location, else a memory stream over the block.
s32 SND_fn_eCreateByteStream(SByteStream** ppHolder, const DataLocation* pLocation, const void* pOwnerRecord);
// Through the stream's own release function; the holder ends up cleared.
void SND_fn_vReleaseByteStream(SByteStream** ppHolder);

// Type 1 PCM, type 3 IMA-ADPCM (with its first input buffer); another type is
// reported (code 24). The byte stream is attached afterwards.
s32 SND_fn_eCreateDecoder(TDecoder** ppHolder, const WaveFormat* pFormat, s32 lType,
                          const void* pOwnerRecord);
void SND_fn_vReleaseDecoder(TDecoder** ppHolder);

// Each refuses a format its source does not take.
s32 SND_fn_eCreateResampler(SSource** ppHolder, const WaveFormat* pFormat);
s32 SND_fn_eCreateMixer(SSource** ppHolder, const WaveFormat* pFormat);
s32 SND_fn_eCreateSequencer(SSource** ppHolder, const WaveFormat* pFormat);
s32 SND_fn_eCreateGain(SSource** ppHolder, const WaveFormat* pFormat);
// Destroy the node when there is one and clear the holder.
void SND_fn_vReleaseResampler(SSource** ppHolder);
void SND_fn_vReleaseMixer(SSource** ppHolder);
void SND_fn_vReleaseSequencer(SSource** ppHolder);
void SND_fn_vReleaseGain(SSource** ppHolder);

// The file name of a streamed location: the name text its address word holds
// (empty when it holds none). Stream files open under that name.
void SND_fn_vGetStreamFileName(const DataLocation* pLocation, SndString* pName);

// The renderer's output latency in seconds, as the voice manager reports it
// (0 while it is not initialised).
float SND_fn_fGetLatency();
// The same in 16.16 seconds.
s32 SND_fn_lGetOutputLatency();

// The sources of later layers, bound late. The constructors answer a new
// object in sound memory, or null.
// File streams: create and open (0, or -1 with nothing left), and the layer's
// start and end.
SND_M_LateBound s32 SND_fn_lCreateFileStream(SByteStream** ppHolder, const DataLocation* pLocation,
                                             const void* pOwnerRecord);
SND_M_LateBound void SND_fn_vInitFileStreams();
SND_M_LateBound void SND_fn_vDesInitFileStreams();
SND_M_LateBound TDecoder* SND_fn_pNewPcmDecoder();
SND_M_LateBound TDecoder* SND_fn_pNewImaAdpcmDecoder();
// The IMA-ADPCM decoder's first input buffer, sized from its format.
SND_M_LateBound bool SND_fn_bAllocDecoderInput(TDecoder* pDecoder);
SND_M_LateBound SSource* SND_fn_pNewResampler();
// The mixer, sequencer and gain constructors are linked with the source
// layer; their definitions stay weak so that a test program can put doubles
// in their place.
SSource* SND_fn_pNewMixer();
SSource* SND_fn_pNewSequencer();
SSource* SND_fn_pNewGain();
