/*
 * Creates, drives and frees voices, which share the manager's list, mixer, renderer and hardware
 * binding. An unmanaged voice is handed whole to the binding; a managed one gets a tool as its
 * source and a software or direct choice for each track. With no direct tracks, the tool's outputs
 * are attached to the mixer at once, otherwise the binding is asked for a hardware voice and later
 * calls go through its number. Updating a voice also detects its end, reports the remaining
 * markers and frees it, so a voice must not be used after an update finds it over. The hook table
 * at the end offers the same operations by hardware voice number and voice.
 */
#include "sound/zuna/voices/snd_voice.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_math.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/objects/snd_levels.h"
#include "sound/zuna/objects/snd_mix_params.h"
#include "sound/zuna/sources/snd_descriptors.h"
#include "sound/zuna/sources/snd_stream_tool.h"
#include "sound/zuna/sources/snd_theme_tool.h"
#include "sound/zuna/sources/snd_tool.h"

#include <cstring>

namespace
{

CVoiceManager& M()
{
    return SND_g_oVoiceManager;
}

bool Up()
{
    return M().ulInitialised != 0;
}

// A sample is managed when its software-mixed flag is set; a type not listed here is left to the
// hardware binding.
bool IsManaged(const _SND_tdstResource* pResource)
{
    switch (pResource->lType)
    {
    case SND_C_lTypeSample:
        return (static_cast<const SND_tdstSampleResource*>(pResource)->ulSampleFlags &
                SND_C_ulSampleSoftwareMixed) != 0;
    case SND_C_lTypeTheme:
    case SND_C_lTypeMultitrack:
    case SND_C_lTypeSilence:
    case SND_C_lTypeSampleVariant:
        return true;
    default:
        return false;
    }
}

const _SND_tdstResource* FirstPart(const _SND_tdstResource* pResource)
{
    if (pResource->lType != SND_C_lTypeTheme) return pResource;
    const auto* pTheme = static_cast<const SND_tdstThemeResource*>(pResource);
    return pTheme->ulPartCount ? SND_fn_pPartResource(&pTheme->pParts[0]) : nullptr;
}

// A resource without 3D tracks counts as one track however many channels it has. For a 3D
// multitrack the count is held in the flags from bit 3 up: 0x34 shifted right by 3 gives 6 tracks.
// A missing or different first part gives 0.
u32 TrackCountOf(const _SND_tdstResource* pResource)
{
    if (!SND_fn_bHas3DTracks(pResource)) return 1;
    const _SND_tdstResource* pPart = FirstPart(pResource);
    if (!pPart || pPart->lType != SND_C_lTypeMultitrack) return 0;
    return (static_cast<const SND_tdstMultitrackResource*>(pPart)->ulTrackFlags >> 3) & 0xFFFF;
}

// Whether a sample, or a multitrack whose tracks are all mono, may play as a
// direct voice of the renderer.
bool QualifiesDirect(SndRenderer* pRenderer, const _SND_tdstResource* pResource)
{
    if (!pResource) return false;
    if (pResource->lType == SND_C_lTypeSample)
        return pRenderer->bAcceptsDirectVoice(
            static_cast<const SND_tdstSampleResource*>(pResource)->ulSampleFlags);
    if (pResource->lType == SND_C_lTypeMultitrack)
    {
        const auto* pMulti = static_cast<const SND_tdstMultitrackResource*>(pResource);
        if (!(pMulti->ulTrackFlags & 0x4)) return false;
        for (u32 i = 0; i < pMulti->stTracks.ulCount; ++i)
            if (pMulti->stTracks.pEntries[i].ulChannels != 1) return false;
        return true;
    }
    // A theme qualifies when each of its parts does, since the same voice plays them all; one part
    // that does not qualify rules out the whole theme.
    if (pResource->lType == SND_C_lTypeTheme)
    {
        const auto* pTheme = static_cast<const SND_tdstThemeResource*>(pResource);
        for (u32 i = 0; i < pTheme->ulPartCount; ++i)
            if (!QualifiesDirect(pRenderer, SND_fn_pPartResource(&pTheme->pParts[i]))) return false;
        return true;
    }
    return false;
}

// In a 3D multitrack this is decided track by track, so one voice can have both software and
// direct tracks. Other resources have a single track and are judged as a whole. A record flagged
// 2D keeps its tracks in software.
bool TrackIsDirect(const CVoice* pVoice, const SND_tdstPlayRecord* pRecord, u32 ulTrack)
{
    SndRenderer* pRenderer = M().pRenderer;
    if (!pRenderer->bHasDirectVoices() || (pRecord->ulFlags & SND_C_ulRecord2D)) return false;
    const _SND_tdstResource* pResource = pVoice->pResource;
    if (SND_fn_bHas3DTracks(pResource))
    {
        const SND_tdstTrackEntry* pTrack = pTrackOf(pResource, ulTrack);
        const auto* pMulti = static_cast<const SND_tdstMultitrackResource*>(FirstPart(pResource));
        // pTrack is tested first because a non-null entry also proves that the first part is a
        // multitrack, which makes reading pMulti valid.
        return pTrack && (pMulti->ulTrackFlags & 0x4) && pTrack->ulChannels == 1 &&
               pTrack->ul3DMode != SND_C_ulTrackNotSpatialised;
    }
    return QualifiesDirect(pRenderer, pResource);
}

void DefaultRecord(SND_tdstPlayRecord* pRecord)
{
    pRecord->lPitch = 0x10000;
    pRecord->lVolume = 0;
    pRecord->ulPan = 64;
}

// The volume is passed by address so that occlusion can alter it in the record, so call this
// before the record is handed to the tool.
void UpdateOcclusion(SND_tdstTrack3DState* pState, SND_tdstPlayRecord* pRecord)
{
    SND_fn_vApplyOcclusion(pState, pRecord->ulFlags, &pRecord->stOcclusion, &pRecord->lVolume);
}

// Works for tool modes 0 and 1. On success the voice owns the tool; the format and record arrays
// are scratch memory and are freed on either outcome.
bool CreateVoiceTool(CVoice* pVoice, SND_tdResourceReference pReference, SND_tdstPlayRecord* pRecords)
{
    const u32 ulCount = pVoice->ulTrackCount;
    WaveFormat* pFormats = SND_fn_pAllocFor<WaveFormat>(ulCount ? ulCount : 1);
    SND_tdstPlayRecord* pCopies = SND_fn_pAllocFor<SND_tdstPlayRecord>(ulCount ? ulCount : 1);
    bool bMade = false;
    if (pFormats && pCopies)
    {
        SND_tdstResourceFormat Own = {};
        vGetResourceFormat(pVoice->pResource, &Own);
        for (u32 i = 0; i < ulCount; ++i)
        {
            if (pVoice->pTracks[i].lSoftware)
            {
                pFormats[i] = M().stOutputFormat;
                UpdateOcclusion(&pVoice->pTrack3D[i], &pRecords[i]);
            }
            else
            {
                // A track entry exists only for 3D multitracks; otherwise the format of the whole
                // resource is used.
                const SND_tdstTrackEntry* pTrack = pTrackOf(pVoice->pResource, i);
                pFormats[i] = pTrack ? WaveFormat{1, pTrack->ulBits, pTrack->ulChannels, pTrack->ulRate}
                                     : WaveFormat{1, Own.ulBits, Own.ulChannels, Own.ulRate};
                DefaultRecord(&pRecords[i]);
            }
            // The tool gets copies because direct tracks are marked 2D for it, while the caller's
            // records must keep their own flags: bStartDirectTracks sends those on to the hardware
            // voice.
            pCopies[i] = pRecords[i];
            if (!pVoice->pTracks[i].lSoftware) pCopies[i].ulFlags |= SND_C_ulRecord2D;
        }
        TTool* pTool = nullptr;
        // Modes 2 and 3 match neither branch below, so the result stays -1 and creation fails.
        // Theme voices get their tool from bCreateThemeTool instead.
        s32 lResult = -1;
        if (pVoice->lToolMode == 0)
            lResult = SND_fn_lCreateTool(&pTool, SND_fn_stDataLocationOf(pVoice->pResource), pFormats,
                                         pReference, pCopies);
        else if (pVoice->lToolMode == 1)
            lResult = SND_fn_bHas3DTracks(pVoice->pResource)
                          ? TStreamMultiTrack3DTool::lCreate(&pTool, pFormats, pReference, pCopies)
                          : TStreamTool::lCreate(&pTool, pFormats, pReference, pCopies);
        if (lResult == 0 && pTool)
        {
            pVoice->pTool = pTool;
            bMade = true;
        }
        else
            delete pTool;
    }
    SND_fn_vFreeFor(pFormats);
    SND_fn_vFreeFor(pCopies);
    return bMade;
}

// pRecords is packed: it holds one record per direct track, in track order, and ulDirect steps
// through it separately from j. With tracks software, direct, direct, track 1 uses record 0 and
// track 2 uses record 1. A failure returns with the earlier tracks still bound, and bStartManaged
// cleans up.
bool BindTracks(CVoice* pVoice, SND_tdResourceReference pReference, const SND_tdstPlayRecord* pRecords)
{
    if (pVoice->lDirectTrackCount > 0 && !pRecords) return false;
    u32 ulDirect = 0;
    for (u32 j = 0; j < pVoice->ulTrackCount; ++j)
    {
        SSource* pOutput = pVoice->pTool->pGetOutput(s32(j));
        if (!pOutput) return false;
        SND_tdstVoiceTrack& Track = pVoice->pTracks[j];
        if (Track.lSoftware)
        {
            Track.lHandle = M().pMixer->lAttachInput(pOutput);
            if (Track.lHandle == -1) return false;
        }
        else
        {
            Track.lHandle = M().pRenderer->lCreateDirectVoice(*pReference, &pRecords[ulDirect]);
            if (Track.lHandle == -1) return false;
            M().pRenderer->lUpdateDirectVoice(Track.lHandle, &pRecords[ulDirect++]);
        }
    }
    return true;
}

bool UnbindTracks(CVoice* pVoice)
{
    bool bOk = true;
    for (u32 j = 0; j < pVoice->ulTrackCount; ++j)
    {
        SND_tdstVoiceTrack& Track = pVoice->pTracks[j];
        if (bOk && Track.lHandle != -1)
        {
            if (Track.lSoftware)
                bOk = M().pMixer->bDetachInput(Track.lHandle);
            else
                bOk = M().pRenderer->lStopDirectVoice(Track.lHandle) != -1;
        }
        // Clearing the handle makes a second call pass over this track.
        Track.lHandle = -1;
    }
    return bOk;
}

bool ApplyTrackRecord(CVoice* pVoice, SND_tdstPlayRecord* pRecord, u32 ulTrack)
{
    // bUpdateManaged deletes the tool of a voice that has ended, so this test must come before any
    // use of pTool.
    const bool bAlive = bUpdateManaged(pVoice);
    if (!bAlive) return false;
    SND_tdstVoiceTrack& Track = pVoice->pTracks[ulTrack];
    if (!Track.lSoftware)
        M().pRenderer->lUpdateDirectVoice(Track.lHandle, pRecord);
    else
    {
        UpdateOcclusion(&pVoice->pTrack3D[ulTrack], pRecord);
        pVoice->pTool->vSetParams(*pRecord, s32(ulTrack));
    }
    return true;
}

// One direct track is enough to have the voice paused, stopped, measured and polled through its
// hardware voice number rather than through the tool.
bool UsesHardwareVoice(const CVoice* pVoice)
{
    return !pVoice->bManaged || pVoice->lDirectTrackCount > 0;
}

// Reports the markers up to the voice's position (alive) or to the end.
void ReportMarkers(CVoice* pVoice, const SND_tdstWaveMarkerPair& Pair, bool bAlive)
{
    const SND_tdstWaveMarkerList* pList = Pair.lKey != -1 ? pGetWaveMarkerList(pVoice) : nullptr;
    bReportMarkersUpTo(pVoice, Pair, pList, bAlive ? fGetVoicePosition(pVoice) : -2.0f);
}
} // namespace

// Null means that the track has no settings of its own, which callers take as a cue to use the
// resource's values. It also covers an index past the end and a theme without parts.
const SND_tdstTrackEntry* pTrackOf(const _SND_tdstResource* pResource, u32 ulTrack)
{
    if (!pResource || !SND_fn_bHas3DTracks(pResource)) return nullptr;
    const _SND_tdstResource* pPart = FirstPart(pResource);
    if (!pPart || pPart->lType != SND_C_lTypeMultitrack) return nullptr;
    const auto* pMulti = static_cast<const SND_tdstMultitrackResource*>(pPart);
    return ulTrack < pMulti->stTracks.ulCount ? &pMulti->stTracks.pEntries[ulTrack] : nullptr;
}

// The reference must name a resource. Failure gives null, which callers turn into kFailed. On
// success the voice is already in the manager's list, so from then on it must be dropped with
// vReleaseVoice, even if it was not started.
CVoice* pNewVoice(SND_tdResourceReference pReference, const SND_tdstPlayRecord* pRecord)
{
    _SND_tdstResource* pResource = *pReference;
    CVoice* pVoice = SND_fn_pAllocFor<CVoice>();
    if (!pVoice) return nullptr;
    // Zeroing leaves the voice with no tool, no direct tracks and state 0. The hardware voice
    // number needs its own -1, since that is the value tested for "none".
    std::memset(pVoice, 0, sizeof(CVoice));
    pVoice->bManaged = IsManaged(pResource);
    pVoice->pResource = pResource;
    pVoice->lHardwareVoice = -1;
    if (pVoice->bManaged)
    {
        pVoice->ulTrackCount = TrackCountOf(pResource);
        // At least one element is requested, so a voice with no tracks still gets real arrays and
        // a null result means a failed allocation.
        const u32 ulRoom = pVoice->ulTrackCount ? pVoice->ulTrackCount : 1;
        pVoice->pTracks = SND_fn_pAllocFor<SND_tdstVoiceTrack>(ulRoom);
        pVoice->pTrack3D = SND_fn_pAllocFor<SND_tdstTrack3DState>(ulRoom);
        if (!pVoice->pTracks || !pVoice->pTrack3D)
        {
            SND_fn_vFreeFor(pVoice->pTracks);
            SND_fn_vFreeFor(pVoice->pTrack3D);
            SND_fn_vFreeFor(pVoice);
            return nullptr;
        }
        std::memset(pVoice->pTrack3D, 0, sizeof(SND_tdstTrack3DState) * ulRoom);
    }
    pVoice->bHasWaveMarkers = bHasWaveMarkers(pResource);
    pVoice->lMarkerPosition = 0;
    if (pVoice->bManaged)
    {
        switch (pResource->lType)
        {
        case SND_C_lTypeSample:
        case SND_C_lTypeMultitrack:
        case SND_C_lTypeSilence:
            // A looping resource gets a stream tool (mode 1); the others get the tool chosen by
            // where their data is located (mode 0).
            pVoice->lToolMode = SND_fn_bIsLooping(pResource) ? 1 : 0;
            break;
        case SND_C_lTypeTheme:
            pVoice->lToolMode = 2;
            break;
        default:
            pVoice->lToolMode = 3;
            break;
        }
        for (u32 i = 0; i < pVoice->ulTrackCount; ++i)
        {
            const bool bDirect = TrackIsDirect(pVoice, pRecord, i);
            // The pair is the software flag and the handle, where -1 means not bound yet. The
            // handles are filled in by BindTracks when the voice starts.
            pVoice->pTracks[i] = {bDirect ? 0 : 1, -1};
            if (bDirect) ++pVoice->lDirectTrackCount;
        }
    }
    SND_tdstVoiceList& List = M().stVoices;
    pVoice->pPrevious = List.pTail;
    if (List.pTail)
        List.pTail->pNext = pVoice;
    else
        List.pHead = pVoice;
    List.pTail = pVoice;
    ++List.lCount;
    pVoice->pList = &List;
    return pVoice;
}

// The caller frees the array. It has one record for each track, direct or not, unlike the packed
// arrays used for hardware voices.
SND_tdstPlayRecord* pPrepareTrackRecords(const SND_tdstPlayRecord* pRecord, const CVoice* pVoice)
{
    const u32 ulCount = pVoice->ulTrackCount ? pVoice->ulTrackCount : 1;
    SND_tdstPlayRecord* pRecords = SND_fn_pAllocFor<SND_tdstPlayRecord>(ulCount);
    if (!pRecords) return nullptr;
    for (u32 i = 0; i < pVoice->ulTrackCount; ++i)
        vPrepareTrackRecord(pRecord, pVoice->pResource, i, &pRecords[i]);
    return pRecords;
}

// Starts from a copy of the source record; a resource without a track entry keeps it unchanged.
// The track's 3D mode then decides the position: 0 takes a speaker route, 1 asks the user bus
// callback, 2 uses the record's overrides for this track, and 3 makes the track 2D. Roll-off is
// settled last.
void vPrepareTrackRecord(const SND_tdstPlayRecord* pSource, const _SND_tdstResource* pResource, u32 ulTrack,
                         SND_tdstPlayRecord* pDestination)
{
    *pDestination = *pSource;
    const SND_tdstTrackEntry* pTrack = pTrackOf(pResource, ulTrack);
    if (!pTrack) return;
    SND_tdstPlayRecord& D = *pDestination;
    D.ulFlags |= SND_C_ulRecordNoDoppler;
    const u32 ulMode = pTrack->ul3DMode;
    // Modes 0 and 1 get their position from the layout or the bus, so a 2D flag from the source
    // would defeat them.
    if (ulMode <= 1) D.ulFlags &= ~SND_C_ulRecord2D;
    // In mode 2 or above, a record that is already 2D needs no position, so the placement is
    // skipped.
    if (!(ulMode >= 2 && (D.ulFlags & SND_C_ulRecord2D)))
    {
        SndRenderer* pRenderer = M().pRenderer;
        switch (ulMode)
        {
        case 0:
            if (pRenderer && pRenderer->bUseResourceLayout())
                vGetDefaultRoute(D.a3_fPosition);
            else
            {
                const s32 lLayout = s32(pTrack->ulLayout);
                vGetSpeakerRoute(D.a3_fPosition, pRenderer ? pRenderer->lGetLayoutForType(lLayout) : 0,
                                 lLayout);
                // Setting this flag lets mode 0 get past the early return below and reach the line
                // that installs the default curves.
                D.ulFlags |= SND_C_ulRecordOwnRollOff;
            }
            break;
        case 1:
            if (!M().pfnUserBus)
                SND_fn_vReportError(24, SND_C_szUserBusMissing, 1);
            else
                M().pfnUserBus(s32(pTrack->ulLayout), D.a3_fPosition);
            break;
        case 2:
            // The loop is bounded by the array size as well as the stated count, so a count that
            // is too large does not read past the array. The first entry for the track wins.
            for (u32 k = 0; k < SND_C_ulMaxTrackOverrides && k < pSource->ulPositionOverrideCount; ++k)
                if (pSource->a11_stPositionOverrides[k].ulTrack == ulTrack)
                {
                    std::memcpy(D.a3_fPosition, pSource->a11_stPositionOverrides[k].a3_fPosition,
                                sizeof(D.a3_fPosition));
                    break;
                }
            for (u32 k = 0; k < SND_C_ulMaxTrackOverrides && k < pSource->ulOcclusionOverrideCount; ++k)
                if (pSource->a11_stOcclusionOverrides[k].ulTrack == ulTrack)
                {
                    D.stOcclusion = pSource->a11_stOcclusionOverrides[k].stOcclusion;
                    break;
                }
            break;
        case 3:
            D.ulFlags |= SND_C_ulRecord2D;
            break;
        default:
            break;
        }
    }
    // Without its own roll-off, or when forced to 2D, the track keeps the values copied from the
    // source.
    if (!(D.ulFlags & SND_C_ulRecordOwnRollOff) || ulMode == 3) return;
    s32 a4_lTrack[4] = {-1, -1, -1, -1};
    if (pTrack->ulRollOffGiven) std::memcpy(a4_lTrack, pTrack->a4_lRollOff, sizeof(a4_lTrack));
    for (u32 k = 0; k < SND_C_ulMaxTrackOverrides && k < pSource->ulRollOffOverrideCount; ++k)
        if (pSource->a11_stRollOffOverrides[k].ulTrack == ulTrack)
        {
            D.stRollOff = pSource->a11_stRollOffOverrides[k].stRollOff;
            break;
        }
    s32* a4_lDestination[4] = {&D.stRollOff.DistSatur, &D.stRollOff.BackGround, &D.stRollOff.TransitLinear,
                               &D.stRollOff.DistInaudible};
    SND_tdstRollOff Defaults;
    SND_fn_vInitRollOff(&Defaults);
    const s32 a4_lDefault[4] = {Defaults.DistSatur, Defaults.BackGround, Defaults.TransitLinear,
                                Defaults.DistInaudible};
    // Each value is settled separately: -1 in the track leaves the one from the override or source
    // record, and -2 from any of them becomes the default. If the override says 500, a track value
    // of -1 keeps 500, 800 gives 800, and -2 gives the default.
    for (u32 k = 0; k < 4; ++k)
    {
        if (a4_lTrack[k] != -1) *a4_lDestination[k] = a4_lTrack[k];
        if (*a4_lDestination[k] == -2) *a4_lDestination[k] = a4_lDefault[k];
    }
    // Mode 0 discards the values just worked out and uses the default curves whole.
    if (ulMode == 0) D.stRollOff = *pGetDefaultCurves();
}

// Needs a tool made beforehand, and packed records if the voice has direct tracks. If binding
// fails the tool is deleted here, but the voice itself stays for the caller to release.
bool bStartManaged(CVoice* pVoice, SND_tdResourceReference pReference, const SND_tdstPlayRecord* pRecords,
                   s32)
{
    if (!pVoice->pTool) return false;
    if (!BindTracks(pVoice, pReference, pRecords))
    {
        vReleaseManaged(pVoice);
        return false;
    }
    pVoice->lState = 1;
    return true;
}

// Call this only when lDirectTrackCount is above 0. The per-track records are packed down to those
// of direct tracks: with tracks software, direct, software, direct, records 1 and 3 land in slots
// 0 and 1, the order in which BindTracks and HookSetParams read them.
bool bStartDirectTracks(CVoice* pVoice, SND_tdResourceReference pReference,
                        const SND_tdstPlayRecord* pRecords)
{
    SND_tdstPlayRecord* pDirect = SND_fn_pAllocFor<SND_tdstPlayRecord>(u32(pVoice->lDirectTrackCount));
    if (!pDirect) return false;
    u32 ulNext = 0;
    for (u32 i = 0; i < pVoice->ulTrackCount; ++i)
        if (!pVoice->pTracks[i].lSoftware) pDirect[ulNext++] = pRecords[i];
    pVoice->lHardwareVoice = M().oBinding.lCreateHardwareVoice(pReference, pDirect);
    SND_fn_vFreeFor(pDirect);
    if (pVoice->lHardwareVoice == -1) return false;
    pVoice->lState = 2;
    return true;
}

void vReleaseManaged(CVoice* pVoice)
{
    if (pVoice->pTool)
    {
        // The key is read from the tool, so deferred calls have to be cancelled before the tool is
        // deleted.
        if (pVoice->lToolMode == 2)
            SND_fn_vCancelDeferredCalls(static_cast<TThemeTool*>(pVoice->pTool)->pCallbackArgument);
        if (pVoice->ulTrackCount && pVoice->pTracks[0].lHandle != -1) UnbindTracks(pVoice);
        delete pVoice->pTool;
    }
    // With the pointer cleared, a second release does nothing. This matters because bUpdateManaged
    // may release the tool before vReleaseVoice gets here.
    pVoice->pTool = nullptr;
    pVoice->lState = 0;
}

// This is more than a query: a voice that is stopped or finished loses its tool here. The voice
// object stays, and the caller must still release it.
bool bUpdateManaged(CVoice* pVoice)
{
    const bool bAlive = pVoice->lState != 0 && pVoice->pTool && !pVoice->pTool->bIsFinished();
    if (!bAlive) vReleaseManaged(pVoice);
    return bAlive;
}

CVoice* pCreateVoice(SND_tdResourceReference pReference, const SND_tdstPlayRecord* pRecord, s32, s32, s32)
{
    if (!Up() || !pReference || !*pReference) return kFailed;
    CVoice* pVoice = pNewVoice(pReference, pRecord);
    if (!pVoice) return kFailed;
    if (!pVoice->bManaged)
    {
        // An unmanaged voice has no tool and no tracks; the binding's number is all it needs.
        pVoice->lHardwareVoice = M().oBinding.lCreateHardwareVoice(pReference, pRecord);
        if (pVoice->lHardwareVoice == -1)
        {
            vReleaseVoice(pVoice);
            return kFailed;
        }
        return pVoice;
    }
    SND_tdstPlayRecord* pRecords = pPrepareTrackRecords(pRecord, pVoice);
    // The records come first because the tool is built from them, and the start below uses the
    // same array for direct tracks.
    bool bStarted = pRecords && CreateVoiceTool(pVoice, pReference, pRecords);
    if (bStarted)
        bStarted = pVoice->lDirectTrackCount == 0 ? bStartManaged(pVoice, pReference, nullptr, 0)
                                                  : bStartDirectTracks(pVoice, pReference, pRecords);
    SND_fn_vFreeFor(pRecords);
    if (!bStarted)
    {
        vReleaseVoice(pVoice);
        return kFailed;
    }
    return pVoice;
}

bool bSetVoiceParams(CVoice* pVoice, const SND_tdstPlayRecord* pRecord, s32)
{
    if (!Up() || !pVoice) return false;
    const SND_tdstWaveMarkerPair Pair = {pRecord->lMarkerKey, pRecord->lMarkerValue};
    bool bAlive = false;
    if (!pVoice->bManaged)
        bAlive = M().oBinding.bUpdateHardwareVoice(pVoice->lHardwareVoice, pRecord);
    else
    {
        const u32 ulDirect = u32(pVoice->lDirectTrackCount);
        SND_tdstPlayRecord* pDirect = SND_fn_pAllocFor<SND_tdstPlayRecord>(ulDirect ? ulDirect : 1);
        if (!pDirect)
        {
            SND_fn_vPrintError(0, "");
            return false;
        }
        u32 ulNext = 0;
        SND_tdstPlayRecord Track;
        for (u32 i = 0; i < pVoice->ulTrackCount; ++i)
        {
            vPrepareTrackRecord(pRecord, pVoice->pResource, i, &Track);
            // The call stands to the left of the || so that it runs for each software track; the
            // other way round, one live track would skip the rest.
            if (pVoice->pTracks[i].lSoftware)
                bAlive = ApplyTrackRecord(pVoice, &Track, i) || bAlive;
            else
                pDirect[ulNext++] = Track;
        }
        // All direct tracks are updated by one call with the packed records, again placed first so
        // that it is not skipped.
        if (ulDirect) bAlive = M().oBinding.bUpdateHardwareVoice(pVoice->lHardwareVoice, pDirect) || bAlive;
        SND_fn_vFreeFor(pDirect);
    }
    ReportMarkers(pVoice, Pair, bAlive);
    // After this the pointer is dangling, so the caller must drop its handle when the voice has
    // ended.
    if (!bAlive) vReleaseVoice(pVoice);
    return bAlive;
}

// lPaused is set on the tool path; the pause of a voice with a hardware number is left to the
// binding.
void vPauseVoice(CVoice* pVoice)
{
    if (!Up() || !pVoice) return;
    if (UsesHardwareVoice(pVoice))
        M().oBinding.vPauseHardwareVoice(pVoice->lHardwareVoice);
    else if (pVoice->pTool)
    {
        pVoice->pTool->vPause();
        pVoice->lPaused = 1;
    }
}

void vResumeVoice(CVoice* pVoice)
{
    if (!Up() || !pVoice) return;
    if (UsesHardwareVoice(pVoice))
        M().oBinding.vResumeHardwareVoice(pVoice->lHardwareVoice);
    else if (pVoice->pTool)
    {
        pVoice->pTool->vResume();
        pVoice->lPaused = 0;
    }
}

void vStopVoice(CVoice* pVoice)
{
    if (!Up() || !pVoice) return;
    // vReleaseVoice does not touch the hardware voice, so it must be destroyed first, while its
    // number is still known.
    if (UsesHardwareVoice(pVoice) && pVoice->lHardwareVoice != -1)
    {
        M().oBinding.vDestroyHardwareVoice(pVoice->lHardwareVoice);
        pVoice->lHardwareVoice = -1;
    }
    vReleaseVoice(pVoice);
}

// -1.0f means there is no voice to ask or the manager is down. -2.0f means the managed voice has
// no tool left, the same value that ReportMarkers passes for the end.
float fGetVoicePosition(CVoice* pVoice)
{
    if (!Up() || !pVoice) return -1.0f;
    if (UsesHardwareVoice(pVoice)) return M().oBinding.fGetHardwareVoicePosition(pVoice->lHardwareVoice);
    return pVoice->pTool ? pVoice->pTool->fGetPosition() : -2.0f;
}

// Polls the voice once. A voice found over has its remaining markers reported and is then freed,
// so a false result for a valid voice ends the use of its pointer.
bool bUpdateVoice(CVoice* pVoice, const SND_tdstWaveMarkerPair& Pair)
{
    if (!Up() || !pVoice) return false;
    const bool bAlive = UsesHardwareVoice(pVoice) ? M().oBinding.bIsHardwareVoiceAlive(pVoice->lHardwareVoice)
                                                  : bUpdateManaged(pVoice);
    ReportMarkers(pVoice, Pair, bAlive);
    if (!bAlive) vReleaseVoice(pVoice);
    return bAlive;
}

// Reports markers alone: it does not check for the end of the voice and does not free it.
bool bUpdateVoiceWaveMarkers(CVoice* pVoice, const SND_tdstWaveMarkerPair& Pair)
{
    if (!Up() || !pVoice) return false;
    const SND_tdstWaveMarkerList* pList = Pair.lKey != -1 ? pGetWaveMarkerList(pVoice) : nullptr;
    return bReportMarkersUpTo(pVoice, Pair, pList, fGetVoicePosition(pVoice));
}

// Unlinks the voice before freeing it, moving the list's head or tail when the voice was at that
// end. A sole voice leaves both null and the count at 0. Null is accepted.
void vReleaseVoice(CVoice* pVoice)
{
    if (!pVoice) return;
    if (SND_tdstVoiceList* pList = pVoice->pList)
    {
        if (pVoice->pPrevious)
            pVoice->pPrevious->pNext = pVoice->pNext;
        else
            pList->pHead = pVoice->pNext;
        if (pVoice->pNext)
            pVoice->pNext->pPrevious = pVoice->pPrevious;
        else
            pList->pTail = pVoice->pPrevious;
        --pList->lCount;
    }
    if (pVoice->bManaged) vReleaseManaged(pVoice);
    SND_fn_vFreeFor(pVoice->pTracks);
    SND_fn_vFreeFor(pVoice->pTrack3D);
    SND_fn_vFreeFor(pVoice);
}

s32 lGetVoiceMarkerPosition(const CVoice* pVoice)
{
    // -0x10000, which is -65536, is the answer when there is no voice or the manager is down; a
    // new voice starts at 0.
    return Up() && pVoice ? pVoice->lMarkerPosition : -0x10000;
}

void vSetVoiceMarkerPosition(CVoice* pVoice, s32 lValue)
{
    if (pVoice) pVoice->lMarkerPosition = lValue;
}

// ---------------------------------------------------------------------------
// Voice hooks

namespace
{
// Gives null for an unmanaged voice as well as for no voice, so that each hook can choose its path
// with one test.
CVoice* Managed(CVoice* pVoice)
{
    return pVoice && pVoice->bManaged ? pVoice : nullptr;
}

// For a managed voice the result is a status, 0 or -1, and not a hardware voice number. The tool
// must already exist, and the records must be packed by direct track.
s32 HookCreate(s32, CVoice* pVoice, const void* pResourceReference, const SND_tdstPlayRecord* pRecord)
{
    if (CVoice* V = Managed(pVoice))
        return bStartManaged(V, static_cast<SND_tdResourceReference>(pResourceReference), pRecord, 0) ? 0
                                                                                                      : -1;
    return M().oBinding.lCreateHardwareVoice(pResourceReference, pRecord);
}

void HookRelease(s32 lHardwareVoice, CVoice* pVoice, s32 lFlag)
{
    if (CVoice* V = Managed(pVoice))
    {
        // With the flag set the tool goes at once. Otherwise the voice is marked as over and its
        // direct voices are stopped, while the tool remains until bUpdateManaged releases it.
        if (lFlag)
        {
            vReleaseManaged(V);
            return;
        }
        // Stopping: the next managed update finds it over.
        V->lState = 0;
        for (u32 i = 0; i < V->ulTrackCount; ++i)
            if (!V->pTracks[i].lSoftware && V->pTracks[i].lHandle != -1)
            {
                M().pRenderer->lStopDirectVoice(V->pTracks[i].lHandle);
                V->pTracks[i].lHandle = -1;
            }
        return;
    }
    if (lHardwareVoice != -2) M().oBinding.vDestroyHardwareVoice(lHardwareVoice);
}

// The records are packed by direct track, so software tracks are passed over without using one up.
// The result is false if any direct track is lost, though the remaining ones are still updated.
bool HookSetParams(s32 lHardwareVoice, CVoice* pVoice, const SND_tdstPlayRecord* pRecords)
{
    CVoice* V = Managed(pVoice);
    if (!V) return M().oBinding.bUpdateHardwareVoice(lHardwareVoice, pRecords);
    bool bAll = true;
    u32 ulNext = 0;
    for (u32 i = 0; i < V->ulTrackCount; ++i)
    {
        SND_tdstVoiceTrack& Track = V->pTracks[i];
        if (Track.lSoftware) continue;
        if (Track.lHandle == -1 || M().pRenderer->lUpdateDirectVoice(Track.lHandle, &pRecords[ulNext]) == -1)
        {
            // Once the renderer refuses an update the handle is dropped, so later calls no longer
            // pass it on.
            Track.lHandle = -1;
            bAll = false;
        }
        // Advances for a lost track too; otherwise the tracks after it would get their neighbour's
        // record.
        ++ulNext;
    }
    return bAll;
}

void HookPause(s32 lHardwareVoice, CVoice* pVoice)
{
    if (CVoice* V = Managed(pVoice))
    {
        if (V->pTool) V->pTool->vPause();
    }
    else
        M().oBinding.vPauseHardwareVoice(lHardwareVoice);
}

void HookResume(s32 lHardwareVoice, CVoice* pVoice)
{
    if (CVoice* V = Managed(pVoice))
    {
        if (V->pTool) V->pTool->vResume();
    }
    else
        M().oBinding.vResumeHardwareVoice(lHardwareVoice);
}

float HookPosition(s32 lHardwareVoice, CVoice* pVoice)
{
    // A managed voice without a tool gives -1.0f here, where fGetVoicePosition gives -2.0f.
    if (CVoice* V = Managed(pVoice)) return V->pTool ? V->pTool->fGetPosition() : -1.0f;
    return M().oBinding.fGetHardwareVoicePosition(lHardwareVoice);
}

bool HookUpdate(s32 lHardwareVoice, CVoice* pVoice)
{
    // Finding a managed voice over deletes its tool but not the voice, which is still linked for
    // its owner to release.
    if (CVoice* V = Managed(pVoice)) return bUpdateManaged(V);
    return M().oBinding.bIsHardwareVoiceAlive(lHardwareVoice);
}

// A managed voice answers from its own resource, and tool mode 3 counts as not looping. An
// unmanaged one is judged by the reference, where a missing resource gives 0.
s32 HookLoops(s32, CVoice* pVoice, const void* pResourceReference)
{
    if (CVoice* V = Managed(pVoice)) return V->lToolMode <= 2 && SND_fn_bIsLooping(V->pResource) ? 1 : 0;
    const _SND_tdstResource* pResource =
        pResourceReference ? *static_cast<SND_tdResourceReference>(pResourceReference) : nullptr;
    return pResource && SND_fn_bIsLooping(pResource) ? 1 : 0;
}

// The listener goes to the renderer only on behalf of a managed voice; otherwise nothing is set
// and the result is 0.
s32 HookListener(s32, CVoice* pVoice, const void* pListener)
{
    return Managed(pVoice) ? M().pRenderer->lSetDirectListener(pListener) : 0;
}
} // namespace

// The entries are positional, so their order must follow the fields of SND_tdstVoiceHooks.
const SND_tdstVoiceHooks SND_g_stVoiceHooks = {HookCreate, HookRelease, HookSetParams,
                                               HookPause,  HookResume,  HookPosition,
                                               HookUpdate, HookLoops,   HookListener};
