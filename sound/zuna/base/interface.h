// The interface between the two halves of the sound engine: the upper half
// (public API, project, bank and map data, resources, events, the file layer
// and streaming cache, transfers) and the lower half (base library, voices,
// tools, sources, the output driver, the bank loader, settings, the object
// manager). Each half calls the other only through what is declared here, so
// either can be built and tested against doubles of the other.
//
// The records that cross the line are laid out here once. Records read from
// files are pointer-free: a reference that the loader turns from an index into
// an address keeps it in a 32-bit address word (core/base/address_word.h).
#pragma once

#include "core/base/address_word.h"
#include "core/base/core_types.h"

// Operations of parts of the engine that a program may not hold yet are bound
// late (a weak reference): the caller checks SND_M_IsLinked before the call.
// Subsystem libraries are linked whole, so a defined operation is always
// found.
#define SND_M_LateBound __attribute__((weak))
#define SND_M_IsLinked(Function) (&(Function) != nullptr)

// ===========================================================================
// Shared records
// ===========================================================================

// Resource types.
constexpr s32 SND_C_lTypeSample = 1;
constexpr s32 SND_C_lTypeSequence = 2;
constexpr s32 SND_C_lTypeSwitch = 3;
constexpr s32 SND_C_lTypeRandom = 4;
constexpr s32 SND_C_lTypeTheme = 5;
constexpr s32 SND_C_lTypeMultitrack = 6;
constexpr s32 SND_C_lTypeMultiLayer = 7;
constexpr s32 SND_C_lTypeSilence = 8;
constexpr s32 SND_C_lTypeSampleVariant = 9;

// Where the data of a sample or multitrack lies: six words.
struct DataLocation
{
    s32 lStreamed;       // non-zero: read from a stream file
    u32 ulMemoryAddress; // address word of the data (or of the stream's file name record)
    u32 ulFileOffset;
    s32 lDataRate; // bytes per second, -2 when not given
    u32 ulByteLength;
    u32 ulFrameLength;
};
static_assert(sizeof(DataLocation) == 24);

// A loaded block of a bank: the header (entries, names, tables) or the data.
struct SND_tdstBankBlock
{
    u8* pBase;
    u32 ulSize;
};

// A resource in memory; the head common to every type, its type data follows.
struct _SND_tdstResource
{
    u32 ulId;    // resource number in the low 16 bits, group in the high 16
    s32 lType;   // 0 once unprepared
    s32 lVolume; // 16.16 dB
    u32 ulFlags; // bit 0 loaded (ready), bit 1 the record's option bit 0
};
static_assert(sizeof(_SND_tdstResource) == 16);

// A track of a multitrack (52 bytes in the bank, read in place).
constexpr u32 SND_C_ulTrackNotSpatialised = 3;
struct SND_tdstTrackEntry
{
    u32 ulRate;
    u32 ulBits;
    u32 ulChannels;
    u32 ulCodec;
    s32 lVolume; // 16.16 dB
    u32 ulFrames;
    u32 ul3DMode; // 0 spatialised, 1 user bus, 2 per-track values, 3 not spatialised
    u32 ulLayout;
    u32 ulRollOffGiven;
    s32 a4_lRollOff[4]; // saturation, maximum, fade start, fade end (16.16)
};
static_assert(sizeof(SND_tdstTrackEntry) == 52);

struct SND_tdstWaveMarkerList
{
    void* pEntries;
    u32 ulCount;
};

struct SND_tdstTrackTable
{
    SND_tdstTrackEntry* pEntries;
    u32 ulCount;
};

// A multitrack resource as the voice layer binds it.
struct SND_tdstMultitrackResource : _SND_tdstResource
{
    u32 ulTrackFlags; // bits 0-2 options (bit 1 loops), bits 3-18 track count
    u32 ulKey;        // key of the track values and track fades
    DataLocation stLocation;
    SND_tdstWaveMarkerList stMarkers;
    SND_tdstTrackTable stTracks;
};

// A sample resource as the voice layer binds it.
constexpr u32 SND_C_ulSampleKeepsPan = 0x1; // a multichannel sample keeps the caller's pan
constexpr u32 SND_C_ulSampleLoops = 0x4;
constexpr u32 SND_C_ulSampleSoftwareMixed = 0x8; // played by a tool, not by a hardware voice
struct SND_tdstSampleResource : _SND_tdstResource
{
    u32 ulSampleFlags; // bits 5-8 codec kind, 9-12 channel count, 13-28 sample rate
    u32 ulWord;
    DataLocation stLocation;
    u32 ulLoopStartBytes;
    u32 ulLoopStartFrames;
    SND_tdstWaveMarkerList stMarkers;
};

inline u32 SND_fn_ulSampleChannels(const SND_tdstSampleResource* pSample)
{
    return (pSample->ulSampleFlags >> 9) & 0xF;
}

inline u32 SND_fn_ulSampleRate(const SND_tdstSampleResource* pSample)
{
    return (pSample->ulSampleFlags >> 13) & 0xFFFF;
}

// The little-endian word at a byte offset of a bank entry.
inline u32 SND_fn_ulEntryWord(const u8* pEntry, u32 ulOffset)
{
    return u32(pEntry[ulOffset]) | u32(pEntry[ulOffset + 1]) << 8 | u32(pEntry[ulOffset + 2]) << 16 |
           u32(pEntry[ulOffset + 3]) << 24;
}

// A part of a theme (16 bytes in the bank; the resource index becomes the
// address word of the part's resource when the theme is prepared).
struct SND_tdstThemePart
{
    u32 ulResource;
    u32 ulFlags; // bit 0 opens a section, bit 1 closes one
    u32 a2_ulCarried[2];
};
static_assert(sizeof(SND_tdstThemePart) == 16);

inline const _SND_tdstResource* SND_fn_pPartResource(const SND_tdstThemePart* pPart)
{
    return appWordToPointer<const _SND_tdstResource>(pPart->ulResource);
}

// A theme resource as the resource layer prepares it from the bank record
// (the record's word in brackets).
struct SND_tdstThemeResource : _SND_tdstResource
{
    s32 lLoopStart;              // [28] the start part
    s32 lLoopCount;              // [32] 0: the theme loops
    u32 ulThemeFlags;            // [68] bit 0: how tracks fade out at a transition
    s32 lTransitionMode;         // [40]
    s32 lFadeCurve;              // [56] curve of the first transition time
    u32 ulFadeOutTrackMask;      // [72]
    s32 lFadeIn;                 // [52] 16.16 seconds (the settings' default for -65536)
    s32 lFadeOut;                // [60] 16.16 seconds (the settings' second default for -65536)
    float fDuration;             // [36]
    SND_tdstThemePart* pEndPart; // [48] from the part table; null for -1
    SND_tdstThemePart* pParts;
    u32 ulPartCount;   // [44]
    s32 lFadeOutCurve; // [64]
    u32 ulCarried;     // [76]
};

// An event record: 72 bytes, loaded from banks and maps, sorted by id. The
// loader replaces references (resource indices, editor ids, table offsets) by
// address words in place.
constexpr u32 SND_C_ulEventStoppable = 0x001;
constexpr u32 SND_C_ulEventTracked = 0x002;
constexpr u32 SND_C_ulEventExtraParams = 0x004;
constexpr u32 SND_C_ulEventShareRank = 0x008;
constexpr u32 SND_C_ulEventDoppler = 0x010;
constexpr u32 SND_C_ulEventLoaded = 0x020; // linked: references resolved
constexpr u32 SND_C_ulEventPositioned = 0x040;
constexpr u32 SND_C_ulEventPassFlag = 0x100;

struct SND_tdstEvent
{
    u32 ulId;     // +0
    s32 lType;    // +4, 1..12
    u32 ulTarget; // +8: resource, event, preset, parameter index or table
    // +12..+48: type-dependent words:
    //  1       pitch variation, fade-in time, fade-in curve, pitch factor,
    //          own roll-off (4), -, -
    //  5, 6, 7 coefficient A, B, pitch variation, fade-in time, curve,
    //          own roll-off (4), -
    //  9       packed pitch, volume, pan, fade-in time, curve, own roll-off (4), -
    //  2, 3    fade time, curve
    //  4       event to play, fade time, curve, options
    //  10      target level, fade time, curve, output selector, one word
    //          (ulTarget holds the options)
    //  11      default event, table, count, options (ulTarget: parameter index)
    //  12      count (ulTarget: table)
    u32 a10_ulWords[10];
    u32 ulFlags;            // +52
    u32 ulFirstExtraMask;   // +56
    u32 ulLaterExtraMask;   // +60
    u32 ulMultiLayerValues; // +64
    u32 ulMultiLayerFlags;  // +68
};
static_assert(sizeof(SND_tdstEvent) == 72);
static_assert(offsetof(SND_tdstEvent, ulFlags) == 52);

// Word indices into a10_ulWords per event type.
constexpr u32 SND_C_ulPlayRollOffWord = 4;  // type 1: own roll-off at +28
constexpr u32 SND_C_ulExtraRollOffWord = 5; // types 5-7, 9: own roll-off at +32

// A bank of the bank layer: created on first request, freed at shutdown.
struct SND_tdstBankRecord
{
    u32 ulResident;
    s32 lPending;
    s32 lReferences;
    char szName[33]; // +12
    void* pHeader;   // second word: event count, third: resource count
    SND_tdstEvent* pEvents;
    _SND_tdstResource* pResources;
    void* pSubBlocks; // 8-byte {kind, size (then address)} pairs
    void* pDataBlock;
    SND_tdstEvent* pEventCopies;
    void* pResourceCopies;
    void* pSubBlockCopies;
    void* pDataBlockCopy;
    s32 lStatus; // 8 (unloaded) on creation
    u32 ulKeepCopy;
};
static_assert(offsetof(SND_tdstBankRecord, szName) == 12);

// The 324-byte project header; the settings copy from it. Tables are
// {address word, count} pairs once the loader has fixed them up.
struct SND_tdstTablePair
{
    u32 ulRecords;
    u32 ulCount;
};

struct SND_tdstProjectHeader
{
    u32 ulVersion;                          // +0
    u32 ulNameLength;                       // +4
    char szLoadMode[128];                   // +8
    u32 ulLocalised;                        // +136
    u32 ulWord140;                          // +140
    u32 ulStreamPrefetchLength;             // +144
    float fValue148;                        // +148
    u32 a6_ulWords152[6];                   // +152..+172
    u32 ulDataOffset;                       // +176
    u32 ulDataSize;                         // +180
    s32 lStreamLimit;                       // +184
    SND_tdstTablePair stReverbPresets;      // +188, 24-byte records
    SND_tdstTablePair stOcclusionMaterials; // +196, 8-byte records
    SND_tdstTablePair stTrackValues;        // +204, 260-byte records
    SND_tdstTablePair stRegisteredSounds;   // +212, 16-byte records
    SND_tdstTablePair stBankSets;           // +220
    u32 ulNameTableSize;                    // +228
    u32 ulNameTable;                        // +232
    u32 ulAtomicKind;                       // +236 (the renderer settings record)
    SND_tdstTablePair a2_stAtomicTables[2]; // +240
    u32 a12_ulPlainWords[12];               // +256..+300
    s32 a4_lRollOff[4];                     // +304..+316, 16.16, -1 none
    u32 ulEventTableSwitch;                 // +320
};
static_assert(sizeof(SND_tdstProjectHeader) == 324);
static_assert(offsetof(SND_tdstProjectHeader, fValue148) == 148);
static_assert(offsetof(SND_tdstProjectHeader, lStreamLimit) == 184);
static_assert(offsetof(SND_tdstProjectHeader, ulAtomicKind) == 236);
static_assert(offsetof(SND_tdstProjectHeader, a12_ulPlainWords) == 256);
static_assert(offsetof(SND_tdstProjectHeader, ulEventTableSwitch) == 320);

// A registered sound kept for the engine adapter.
struct SND_tdstRegisteredSound
{
    s32 lWord;
    u32 ulEditorId;
    SND_tdstEvent* pEvent; // null until resolved
    float a2_fValues[2];
};

// An occlusion material of the settings: {material id, attenuation in dB}.
struct SND_tdstOcclusionMaterial
{
    u32 ulId;
    float fFactor;
};
static_assert(sizeof(SND_tdstOcclusionMaterial) == 8);

// Roll-off distances in 16.16 (-1 disabled, -2 the field's default) and the
// occlusion of a sound.
struct SND_tdstRollOff
{
    s32 DistSatur;
    s32 BackGround;
    s32 TransitLinear;
    s32 DistInaudible;
};
static_assert(sizeof(SND_tdstRollOff) == 16);

// Occlusion of a sound as the object callbacks describe it, and its level.
constexpr u32 SND_C_ulMaxObstacles = 2;
constexpr u32 SND_C_ulMaxObstacleMaterials = 5;

struct SND_tdstObstacleMaterial
{
    u32 ulMaterialId; // 0: empty
    float fAmount;
};

struct SND_tdstObstacle
{
    float fWeight;
    u32 ulMaterialCount;
    SND_tdstObstacleMaterial a5_stMaterials[SND_C_ulMaxObstacleMaterials];
};
static_assert(sizeof(SND_tdstObstacle) == 48);

struct SND_tdstOcclusion
{
    u32 ulObstacleCount;
    SND_tdstObstacle a2_stObstacles[SND_C_ulMaxObstacles];
    float fOpenFraction; // 0.0 fully open
};
static_assert(sizeof(SND_tdstOcclusion) == 104);

// The description last computed and its level (16.16 dB).
struct SND_tdstOcclusionCache
{
    SND_tdstOcclusion stDescription;
    s32 lLevel;
};

// A value list {values, count}: the track values of a resource.
struct SND_tdstValueList
{
    s32* pValues;
    u32 ulCount;
};

// The play record: the parameters of one voice or one track, owned by the
// caller of the voice operations and copied whole by the voice. Its head is the
// upper half's voice parameter record, read here with the voice layer's names.
constexpr u32 SND_C_ulRecord2D = 0x1; // not spatialised: pitch, volume and pan as they stand
constexpr u32 SND_C_ulRecordNoDoppler = 0x2;
constexpr u32 SND_C_ulRecordOwnRollOff = 0x4; // the record's roll-off distances apply
constexpr u32 SND_C_ulRecordMicrophones = 1;  // room for microphone entries
constexpr u32 SND_C_ulMaxTrackOverrides = 11; // the largest track count of a multitrack

// A microphone that hears the record (enabled non-zero).
struct SND_tdstMicrophoneEntry
{
    void* pMicrophone;
    s32 lEnabled;
};

struct SND_tdstPositionOverride
{
    float a3_fPosition[3];
    u32 ulTrack;
};

struct SND_tdstOcclusionOverride
{
    SND_tdstOcclusion stOcclusion;
    u32 ulTrack;
};

struct SND_tdstRollOffOverride
{
    u32 ulTrack;
    SND_tdstRollOff stRollOff;
};

struct SND_tdstPlayRecord
{
    s32 lPitch;  // 16.16 ratio
    s32 lVolume; // 16.16 dB
    u32 ulPan;   // a byte, 64 centre
    float a3_fPosition[3];
    float a3_fVelocity[3];
    u32 ulFlags;
    u32 ulMicrophoneCount;
    SND_tdstOcclusion stOcclusion;
    SND_tdstMicrophoneEntry a1_stMicrophones[SND_C_ulRecordMicrophones];
    SND_tdstRollOff stRollOff;
    s32 lThemePartIndex; // the theme part a theme starts from (4095: none)
    u32 ulPositionOverrideCount;
    SND_tdstPositionOverride a11_stPositionOverrides[SND_C_ulMaxTrackOverrides];
    u32 ulOcclusionOverrideCount;
    SND_tdstOcclusionOverride a11_stOcclusionOverrides[SND_C_ulMaxTrackOverrides];
    u32 ulRollOffOverrideCount;
    SND_tdstRollOffOverride a11_stRollOffOverrides[SND_C_ulMaxTrackOverrides];
    s32 lMarkerValue;
    s32 lMarkerKey; // -1: no wave-marker reporting
};

// Load modes.
enum SND_eLoadMode : s32
{
    SND_E_LoadModeNone = -1,
    SND_E_LoadModeBank = 0,
    SND_E_LoadModeMap = 1,
    SND_E_LoadModeAtomic = 2,
};

// Records owned by one half and passed through the other.
struct SND_tdstVoiceParams;
struct SND_tdstEventContext;
struct SND_tdstPlayRecord;
struct SND_tdstMultiLayerParams;
struct MixParams;
struct SND_tdstSoundTransfer;
struct SND_tdstMemoryTransfer;
class CTypeObjectInfos;
class CBankLoader;
class CBankUnloader;
class CEventNameConverter;

// ===========================================================================
// Upper half, called by the lower half
// ===========================================================================

// Start-up, update and data loading.
bool SND_fn_bInitSnd(const void* pConfiguration);
void SND_fn_vUpdateSnd();
// The resource layer's step after each voice update: it ticks the theme
// players.
void SND_fn_vUpdatePendingReleases();
void SND_fn_vGetVersionSnd(s32* pMajor, s32* pMinor, s32* pPatch);
bool SND_fn_bGetFormatDigit(char* pDigit);
s32 SND_fn_lGetProjectDataLoadMode();
s32 SND_fn_lResolveEventByEditorId(SND_tdstEvent** ppEvent, u32 ulEditorId);
// The resource or event an index of the data being loaded names (null for
// none), by load mode.
void* SND_fn_pGetBinaryResource(u32 ulIndex);
void* SND_fn_pGetBinaryEvent(u32 ulIndex);
// The upper half's notification before the object manager unloads an object
// (nothing to do in this configuration).
void SND_fn_vNotifyObjectUnload(u32 ulObjectId);
// Whether a project is loaded, and its unload at shutdown.
bool SND_fn_bIsProjectLoaded();
bool SND_fn_bUnloadProjectSnd();
// Reloads the loaded project's localised data after a language change.
bool SND_fn_bReloadLocalisedData();

// Banks, events and resources.
// Links a loaded event: its references become address words; the resource
// block (an SND_tdstBankBlock, or null) holds its switch and list tables.
bool SND_fn_bInitBinaryEvent(SND_tdstEvent* pEvent, void* pResourceBlock);
void SND_fn_vUnloadEvent(SND_tdstEvent* pEvent);
bool SND_fn_bIsResourceStreamed(const void* pBinaryRecord);
s32 SND_fn_pBeginPrepareResource(const void* pBinaryRecord, _SND_tdstResource* pResource, void* pLoadContext,
                                 void* pDataBase);
s32 SND_fn_lPollPrepareResource(s32 lRequest);
void SND_fn_vUnprepareResource(_SND_tdstResource* pResource);
float SND_fn_fGetResourceDuration(const _SND_tdstResource* pResource);
s32 SND_fn_lPlayResource(_SND_tdstResource* pResource, s32 lRank, SND_tdstVoiceParams* pParams,
                         u32 ulEventWord, u32 ulEventFlag, SND_tdstMultiLayerParams* pMultiLayer,
                         void* pTypeData);
void SND_fn_vPauseResourceInstance(s32 lInstance);
void SND_fn_vResumeResourceInstance(s32 lInstance);
void SND_fn_vStopResourceInstance(s32 lInstance);
bool SND_fn_bUpdateResourceInstance(s32 lInstance, SND_tdstVoiceParams* pParams,
                                    SND_tdstMultiLayerParams* pMultiLayer, void* pTypeData);
bool SND_fn_bUpdateInactiveResourceInstance(s32 lInstance, const void* pObjectPair);
float SND_fn_fGetInstancePosition(s32 lInstance);
s32 SND_fn_lGetInstanceWaveMarkers(s32 lInstance, void* pOut);

// Levels and 3D (the lower half's curve interpolation, decibel conversion,
// pan law, angle gains and roll-off).
s32 SND_fn_lFadeLevel(s32 lPosition, s32 lCurve, s32 lFromLevel, s32 lToLevel);
s32 SND_fn_lDbToAmplitude16(s32 lLevel);
void SND_fn_vPanLevels(s32 lLevel, s32 lPan, s32* pLeft, s32* pRight);
float SND_fn_fSinHalfDegree(s32 lIndex);
float SND_fn_fCosHalfDegree(s32 lIndex);
s32 SND_fn_lStepAngle(s32 lAngle, s32 lTarget);
s32 SND_fn_lRollOffAttenuation(const SND_tdstRollOff* pRollOff, float fDistance);
s32 SND_fn_lDefaultRollOffAttenuation(float fDistance);
float SND_fn_fDopplerRatio(const float* pPositionA, const float* pVelocityA, const float* pPositionB,
                           const float* pVelocityB);
u8 SND_fn_ucPanFromAxis(const float* pPositionA, const float* pPositionB, const float* pIgnored,
                        const float* pAxis);
u8 SND_fn_ucPanFromAxisInverted(const float* pPositionA, const float* pPositionB, const float* pAxis);
void SND_fn_vApplyOcclusion(SND_tdstOcclusionCache* pCache, u32 ulFlags, const SND_tdstOcclusion* pOcclusion,
                            s32* pLevel);

// The lower half's names for the same operations.
inline constexpr auto& SND_fn_lDecibelToLinear = SND_fn_lDbToAmplitude16;
inline constexpr auto& SND_fn_vPanLaw = SND_fn_vPanLevels;
inline constexpr auto& SND_fn_fGetFirstAngleGain = SND_fn_fSinHalfDegree;
inline constexpr auto& SND_fn_fGetSecondAngleGain = SND_fn_fCosHalfDegree;
inline constexpr auto& SND_fn_lSmoothPanAngle = SND_fn_lStepAngle;
inline constexpr auto& SND_fn_lInterpolateCurve = SND_fn_lFadeLevel;
inline constexpr auto& SND_fn_lRollOff = SND_fn_lRollOffAttenuation;
inline constexpr auto& SND_fn_lRollOffByDistance = SND_fn_lDefaultRollOffAttenuation;
inline constexpr auto& SND_fn_fDopplerFactor = SND_fn_fDopplerRatio; // speed of sound as set, not a fixed 340
inline constexpr auto& SND_fn_ucStereoPan = SND_fn_ucPanFromAxis;
inline constexpr auto& SND_fn_ucFrontBackPan = SND_fn_ucPanFromAxisInverted;
float SND_fn_fApproxLength3(const float* pVector);
inline constexpr auto& SND_fn_fVectorLength = SND_fn_fApproxLength3;
// 1 mono, 2 stereo (samples, multitracks and sample variants by their channel
// count), 3 anything else, a null resource included.
s32 SND_fn_lGetResourceChannelLayout(const _SND_tdstResource* pResource);

// Files, paths and strings.
s32 StreamingCache_Init();
void StreamingCache_CloseAll();
s32 StreamingCache_OpenFile(const char* szName, u32 ulKey);
s32 StreamingCache_QueueRead(s32 lHandle, s32 lOffset, s32 lSize, void* pBuffer, u32 ulKey);
s32 StreamingCache_GetReadResult(u32 ulKey, s32* pBytes);
void StreamingCache_CloseFile(s32 lHandle, u32 ulKey);
void StreamingCache_Poll();
void SND_fn_vActivateDisc();
void SND_fn_vResolveSoundFile(const char* szName, char* szOut, u32 ulOutSize);
s32 SND_fn_lOpenSoundFile(const char* szPath);
s32 SND_fn_lReadSoundFile(s32 lHandle, u32 ulSize, void* pBuffer);
s32 SND_fn_lSeekSoundFile(s32 lHandle, s32 lOffset, s32 lOrigin);
void SND_fn_vCloseSoundFile(s32 lHandle);
s32 SND_fn_lStriCmp(const char* szA, const char* szB);
void SND_fn_vCopyString(char* szDestination, const char* szSource, u32 ulCapacity);
void SND_fn_vAppendString(char* szDestination, const char* szSource, u32 ulCapacity);

// Memory transfers (kind 1 main memory; 0, 2, 3 the platform's).
void* SND_fn_pAllocTransferMemory(u32 ulSize, u32 ulTag, s32 lKind);
void SND_fn_vFreeTransferMemory(void* pBlock, s32 lKind);
SND_tdstSoundTransfer* SND_fn_pCreateSoundTransfer(const void* pSource, void* pDestination, u32 ulSize,
                                                   s32 lKind);
s32 SND_fn_lFinishSoundTransfer(SND_tdstSoundTransfer* pTransfer);
s32 SND_fn_lReadIntoTransferMemory(s32 lFile, u32 ulSize, void* pDestination, s32 lKind);

// ===========================================================================
// Lower half, called by the upper half
// ===========================================================================

// Base library.
u32 SND_fn_bInitMemory();
void* SND_fn_pAlloc(u32 ulSize);
void SND_fn_vFree(void* pBlock);
void* SND_fn_pRealloc(void* pBlock, u32 ulSize);
void SND_fn_vFillMemory(void* pDestination, u8 ucValue, u32 ulCount);
void SND_fn_vPrintError(u32 ulCode, const char* szDetail);
void SND_fn_vReportError(u32 ulCode, const char* szDetail, s32 lLevel);

// Lock and timing hooks (empty on this platform).
void SND_fn_vEnterApi();
void SND_fn_vLeaveApi();
void SND_fn_vUpdateTimers();

// Fixed point, random numbers and stopwatches.
s32 SND_fn_lMul16(s32 lA, s32 lB);
s32 SND_fn_lRatio16(s32 lA, s32 lB);
s32 SND_fn_lRandom16(s32 lLimit);
void SND_fn_vSeedRandom();
void* SND_fn_pCreateStopwatch();
s32 SND_fn_lGetStopwatch16(void* pStopwatch);
void SND_fn_vPauseStopwatch(void* pStopwatch);
void SND_fn_vResumeStopwatch(void* pStopwatch);
s32 SND_fn_lDestroyStopwatch(void* pStopwatch);

// Voice layer life cycle and 3D.
bool SND_fn_bInitVoices(const void* pConfiguration);
void SND_fn_vDesInitVoices();
void SND_fn_vUpdateVoices();
// The output driver's mute (clears the output ring when set).
SND_M_LateBound void SND_fn_vSetOutputMuted(s32 lMuted);
// Microphones are opaque to the upper half; a description is its listener
// frame {position, velocity, front axis, side axis}. Each entry also tells the
// renderer; adding answers null while the voice layer is not initialised.
void* SND_fn_pAddMicrophone(const void* pDescription = nullptr);
void SND_fn_vRemoveMicrophone(void* pMicrophone);
void SND_fn_vUpdateMicrophone(void* pMicrophone, const void* pFrame);
// Splits an Extra All coefficient word into the 16.16 coefficients A (low
// half) and B (high half), each half a signed 8.8 value.
void SND_fn_vUnpackCoefficients(u32 ulPacked, s32* pA, s32* pB);
// The mix parameters of a record; the resource (may be null) and the channel
// (-1 for single-output tools) can force stereo pan mode and a centred pan.
void SND_fn_vComputeMixParams(const SND_tdstPlayRecord* pRecord, s32 lPanMode, MixParams* pOut,
                              const _SND_tdstResource* pResource, s32 lChannel);
// Answers 1: the wave-marker update of resources without markers.
bool SND_fn_bNoWaveMarkers(s32 lVoice, void* pMarkers);

// The resource handler table: for resource types 1 to 9 the seven operations
// the resource layer calls with an instance's voice (the 32-bit address word
// of the voice; the marker argument points at {marker key, marker value}).
struct SND_tdstResourceHandlerRow
{
    void (*pfnPause)(s32 lVoice);
    void (*pfnResume)(s32 lVoice);
    bool (*pfnSetParams)(s32 lVoice, const SND_tdstPlayRecord* pRecord, s32 lArgument);
    void (*pfnStop)(s32 lVoice);
    float (*pfnGetPosition)(s32 lVoice);
    bool (*pfnUpdate)(s32 lVoice, void* pMarkers);
    bool (*pfnUpdateWaveMarkers)(s32 lVoice, void* pMarkers);
};
constexpr s32 SND_C_lResourceTypeCount = 9;
// The row of a resource type (1 to 9), null for other types.
const SND_tdstResourceHandlerRow* SND_fn_pGetResourceHandlerRow(s32 lType);
// Rows 2-5 (the resource layer's composite resources) are given while the
// resource layer runs; a row not given (or taken back with null) answers
// failure. Row 7 is the MultiLayer player's own.
void SND_fn_vSetResourceHandlerRow(s32 lType, const SND_tdstResourceHandlerRow* pRow);
// Row 7: the MultiLayer player's operations on a MultiLayer instance. Its
// SetParams reads the record it is given as the resource layer's parameter
// record (SND_tdstVoiceParams, whose head the play record shares), since the
// layers' own instances take that record again, and the parameters as last
// fetched (SND_g_MultiLayerParams). The resource layer's own row 7 hands the
// MultiLayer its parameter record directly (SND_fn_bSetMultiLayerParams).
extern const SND_tdstResourceHandlerRow SND_g_stMultiLayerRow;

// MultiLayers (type 7; players/snd_multilayer.h): the load-time fix-up of a
// bank record inside its data block (false: the record is refused), play with
// the resource layer's parameter record, the event's word and flag (owner and
// argument), the multilayer parameter values and the sound object type's
// voice-layer data (the instance's address word or -1), and the length (the
// one layer's, else -1). The resource layer prepares, plays and measures its
// MultiLayers through these.
bool SND_fn_bRelocateMultiLayer(const void* pRecord, _SND_tdstResource* pResource, u8* pDataBlock,
                                u32 ulDataSize);
s32 SND_fn_lPlayMultiLayer(_SND_tdstResource* pResource, SND_tdstVoiceParams* pRecord, u32 ulOwner,
                           u32 ulArgument, SND_tdstMultiLayerParams* pValues, void* pUserData);
float SND_fn_fGetMultiLayerLength(const _SND_tdstResource* pResource);
// Voice creation for samples, multitracks and silences: the voice's address
// word, or -1.
s32 SND_fn_lCreateVoice(const void* pResourceReference, const SND_tdstPlayRecord* pRecord, s32 lArgument1,
                        s32 lArgument2, s32 lArgument3);
// The operations of transition voices, in the order of a row.
const SND_tdstResourceHandlerRow* SND_fn_pGetTransitionHandlerRow();
// Theme voices (transition voices): the voice's address word, or -1.
s32 SND_fn_lPlayTransitionVoice(const void* pThemeReference, const void* pFirstPartReference,
                                const void* pNextPartReference, const SND_tdstPlayRecord* pRecord,
                                s32 lArgument, void* pCallbackArgument);
bool SND_fn_bSetNextTransition(s32 lVoice, const void* pNextPartReference);

// Voice manager entries of the settings: value lists, and the pass-through to
// the renderer's bOnSettingsLoaded.
void SND_fn_vInitValueList(SND_tdstValueList* pList);
void SND_fn_vFreeValueList(SND_tdstValueList* pList);
bool SND_fn_bOnSettingsLoaded(const void* pSettingsRecord);

// The voice manager's deferred call queue: the pair is called after the
// block being mixed (callbacks that must not run inside the mixing).
typedef void (*SND_tdfnDeferredCall)(void* pArgument);
void SND_fn_vPostDeferredCall(SND_tdfnDeferredCall pfnCall, void* pArgument);
// Theme callbacks handed to the theme tool, which posts them with the
// theme's callback argument (initialised voice layer only).
void SND_fn_vSetThemeTransitionCallback(SND_tdfnDeferredCall pfnCallback);
void SND_fn_vSetThemeEndCallback(SND_tdfnDeferredCall pfnCallback);

// Track values and track fades of multitracks, per resource key: the fade
// (level, duration, curve, track, resource key) of the tracks themselves or of
// their outputs, and the value last set for a track.
void SND_fn_vSetTrackFade(s32 lValue, s32 lSecond, s32 lThird, s32 lTrack, u32 ulResource);
s32 SND_fn_lGetTrackValue(s32 lTrack, u32 ulResource);
s32 SND_fn_lApplyTrackFadeOutput(s32 lValue, s32 lSecond, s32 lThird, s32 lTrack, u32 ulResource);

// Resource descriptors released by the object manager.
void SND_fn_vNotifyTransfer(_SND_tdstResource* pResource);
void SND_fn_vUnbindResource(_SND_tdstResource* pResource);

// The voice manager's resource-data entries: binding a bank entry of the
// types the voice layer plays into its descriptor, the sample's transfer to
// the output driver and its poll (3 complete), unbinding, and the queries.
// Binding refuses entries whose tables or data lie outside their blocks.
s32 SND_fn_lVoiceBeginSampleTransfer(u8* pEntry, SND_tdstSampleResource* pDescriptor,
                                     const SND_tdstBankBlock& Data, const SND_tdstBankBlock& Header);
s32 SND_fn_lVoicePollSampleTransfer(const _SND_tdstResource* pDescriptor);
bool SND_fn_bVoiceBindMultitrack(u8* pEntry, SND_tdstMultitrackResource* pDescriptor,
                                 const SND_tdstBankBlock& Data, const SND_tdstBankBlock& Header);
bool SND_fn_bVoiceBindSilence(const u8* pEntry, _SND_tdstResource* pDescriptor);
void SND_fn_vVoiceUnbindResource(_SND_tdstResource* pDescriptor);
// Seconds; -1 from the sample query for another type and from the multitrack
// query for a multitrack without tracks.
float SND_fn_fVoiceSampleDuration(const _SND_tdstResource* pResource);
float SND_fn_fVoiceMultitrackDuration(const _SND_tdstResource* pResource);
float SND_fn_fVoiceSilenceDuration(const _SND_tdstResource* pResource);
// A sample's channels, a multitrack's largest track channel count, else 0.
s32 SND_fn_lVoiceChannelCount(const _SND_tdstResource* pResource);
// The stream flags of the data block a sample or multitrack entry refers to.
bool SND_fn_bVoiceSampleBlockFlagged(const u8* pBlock);
bool SND_fn_bVoiceMultitrackBlockFlagged(const u8* pBlock);

// The voice manager's two empty entries: the second start stage the resource
// layer runs at its start, and the step it runs first in each update.
void SND_fn_vStartVoiceTools();
void SND_fn_vStartVoiceFrame();

// The 3D defaults and the reverb preset, handed on to the renderer: the
// default roll-off distances and the sound-speed scale (16.16).
void SND_fn_vVoiceLayerSetRollOff(const SND_tdstRollOff* pRollOff);
void SND_fn_vVoiceLayerSetSoundSpeed(s32 lScale);
void SND_fn_vSetReverbPreset(s32 lPresetId);

// Settings.
void SND_fn_vInitSettings();
void SND_fn_vDesInitSettings();
bool SND_fn_bIsLocalised();
SND_tdstOcclusionMaterial* SND_fn_pFindOcclusionMaterial(u32 ulMaterialId);
void SND_fn_vResolveRegisteredSounds();

// Atomic store (refused in this configuration) and the object manager.
bool SND_fn_bInitAtomicDataLoad();
bool SND_fn_bDesInitAtomicDataLoad();
void SND_fn_vResolveEventByEditorIdAtomic(SND_tdstEvent** ppEvent, u32 ulEditorId);

// Resource checks of the loaders.
s32 SND_fn_lGetResourceEncoding(const void* pBinaryRecord);
bool SND_fn_bIsSecondSubBlock(s32 lSubBlock);
