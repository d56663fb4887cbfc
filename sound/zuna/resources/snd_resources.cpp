/*
 * Plays sound resources through a fixed pool of instances, where an integer index names a slot
 * that ties a resource to the voice playing it. The resource's type selects a row of operations;
 * leaf types forward to the voice layer with a play record, while composite types bring their own
 * operations, which initialisation also registers with the voice layer. A resource is prepared
 * from a binary record, which sets its loaded bit, and play refuses one without that bit.
 * Transition and theme voices share the pool but run through the voice layer's transition row.
 * Initialisation has to come first, since it marks the slots free.
 */
#include "sound/zuna/resources/snd_resources.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/objects/snd_levels.h"
#include "sound/zuna/players/snd_theme_player.h"
#include "sound/zuna/voices/snd_wave_markers.h"

#include <cstdio>
#include <cstring>

// Zeroed storage carries no free bit, so allocation finds no slot until ClearResourceInstances has
// run.
_SND_tdstResourceInstance SND_g_ResourceInstances[SND_C_ulResourceInstanceCount];
// Set as the last step of initialisation and cleared at the end; while it is 0,
// SND_fn_vStopInstancesOfResource does nothing.
u32 SND_g_bResourcesInitialised = 0;
// May stay null until the first notifying sample plays; SND_fn_vNotifyResourcePlay then creates
// it.
SND_tdstPlayInfoRegistry* SND_g_pPlayInfoRegistry = nullptr;

namespace
{
// -96 dB in 16.16 fixed point, that is -6291456.
constexpr s32 kSilenceLevel = -96 * 65536;
// 1 when the voice layer started. The end of the resource layer shuts the voice layer down only in
// that case.
s32 GVoiceLayerResult = 0;
s32 GReverbPreset = 0;

// Turns an index into its slot, or null when out of range. The -1 that failed plays return
// therefore gives null, and the operations taking an index ignore it.
_SND_tdstResourceInstance* InstanceAt(s32 lInstance)
{
    return lInstance >= 0 && u32(lInstance) < SND_C_ulResourceInstanceCount
               ? &SND_g_ResourceInstances[lInstance]
               : nullptr;
}

// Bound to a voice and in use. Freeing sets the free bit only, so a freed
// instance still carries the bound bit and the voice it had, which was
// released with it: every operation checks both bits.
bool IsBound(const _SND_tdstResourceInstance* p)
{
    return p && (p->ulState & SND_C_ulInstanceBound) && !(p->ulState & SND_C_ulInstanceFree);
}

// Types count from 1 and rows from 0, so type 4 uses row 3. Unpreparing a resource sets its type
// to 0, which gives null here, and the update, stop and pause paths use the result without a test:
// stop a resource's instances before unpreparing it.
const SND_tdstResourceOps* OpsOf(const _SND_tdstResource* pResource)
{
    if (!pResource || pResource->lType < 1 || pResource->lType > SND_C_lResourceTypeCount) return nullptr;
    return &SND_g_ResourceHandlers[pResource->lType - 1];
}

// The format is one of this engine's constant messages, never outside text.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void ReportWithId(const char* szFormat, u32 ulId)
{
    // The format must hold exactly one conversion for a 32-bit unsigned value. A longer text is
    // cut to 191 characters and still terminated.
    char szText[192];
    std::snprintf(szText, sizeof szText, szFormat, ulId);
    SND_fn_vReportError(8, szText, 1);
}
#pragma GCC diagnostic pop

// A level (16.16 dB) plus another, no lower than -96 dB.
s32 FlooredLevel(s32 lLevel, s32 lAdded)
{
    // The sum is taken in 64 bits so that two very low levels cannot wrap round to a loud one. For
    // example -90 dB plus -10 dB is -5898240 - 655360 = -6553600, below the floor, so the result
    // is -6291456.
    const s64 llLevel = s64(lLevel) + lAdded;
    return llLevel < kSilenceLevel ? kSilenceLevel : s32(llLevel);
}

// Bit 0 of the flags is the loaded mark, written at the end of preparation and cleared by
// unpreparing. A null resource counts as not loaded.
bool IsLoaded(const _SND_tdstResource* pResource)
{
    return pResource && (pResource->ulFlags & 1);
}

// ---------------------------------------------------------------------------
// The rows of the types the voice layer plays: its rows with the voice
// parameter record turned into a play record.

// The voice layer's wave-marker pair {key, value}.
struct ResourceMarkerPair
{
    s32 lKey;
    s32 lValue;
};

// A missing pair becomes key -1 with value 0, the same form MarkerPairOf gives for a null pointer.
ResourceMarkerPair ObjectMarkerPair(const SND_tdstObjectPair* pPair)
{
    return pPair ? ResourceMarkerPair{s32(pPair->ulType), s32(pPair->Object)} : ResourceMarkerPair{-1, 0};
}

// The row is looked up on each call, so the operations table can be built from constants without
// the voice layer being up. The result is dereferenced untested: the voice layer must hold a row
// for the type by the time one of these forwarders runs.
template <int Type> const SND_tdstResourceHandlerRow& VoiceLayerRow()
{
    return *SND_fn_pGetResourceHandlerRow(Type);
}
template <int Type> void VoicePause(s32 lVoice)
{
    VoiceLayerRow<Type>().pfnPause(lVoice);
}
template <int Type> void VoiceResume(s32 lVoice)
{
    VoiceLayerRow<Type>().pfnResume(lVoice);
}
// Leaf voices take no layer parameters or type data, so those two arguments are ignored. The play
// record is rebuilt from the full parameters on each update and lives only for the call.
template <int Type>
bool VoiceUpdate(s32 lVoice, SND_tdstVoiceParams* pParams, SND_tdstMultiLayerParams*, void*)
{
    SND_tdstPlayRecord Record;
    SND_fn_vMakePlayRecord(pParams, &Record);
    return VoiceLayerRow<Type>().pfnSetParams(lVoice, &Record, 0);
}
template <int Type> void VoiceStop(s32 lVoice)
{
    VoiceLayerRow<Type>().pfnStop(lVoice);
}
template <int Type> float VoicePosition(s32 lVoice)
{
    return VoiceLayerRow<Type>().pfnGetPosition(lVoice);
}
// Keeps a voice going without new parameters: only the marker pair is passed, through a local copy
// because the row takes a writable pointer.
template <int Type> bool VoiceUpdateInactive(s32 lVoice, const SND_tdstObjectPair* pPair)
{
    ResourceMarkerPair Pair = ObjectMarkerPair(pPair);
    return VoiceLayerRow<Type>().pfnUpdate(lVoice, &Pair);
}
template <int Type> s32 VoiceMarkers(s32 lVoice, void* pOut)
{
    return VoiceLayerRow<Type>().pfnUpdateWaveMarkers(lVoice, pOut) ? 1 : 0;
}
// Answers 1 and leaves the output untouched, for the types whose operations are built without
// markers. An unbound instance answers 0, so the two cases stay distinct.
s32 NoMarkers(s32, void*)
{
    return 1;
}

// The initialiser is positional and must follow the member order of SND_tdstResourceOps: pause,
// resume, update, stop, position, update without parameters, markers.
template <int Type> constexpr SND_tdstResourceOps VoiceOps(bool bMarkers)
{
    return {VoicePause<Type>,
            VoiceResume<Type>,
            VoiceUpdate<Type>,
            VoiceStop<Type>,
            VoicePosition<Type>,
            VoiceUpdateInactive<Type>,
            bMarkers ? VoiceMarkers<Type> : NoMarkers};
}

// Starts a plain voice and returns its handle, or -1 on failure. The voice layer takes the address
// of a resource pointer, hence the local variable.
s32 PlayVoice(_SND_tdstResource* pResource, SND_tdstVoiceParams* pParams)
{
    SND_tdstPlayRecord Record;
    SND_fn_vMakePlayRecord(pParams, &Record);
    _SND_tdstResource* const Reference = pResource;
    return SND_fn_lCreateVoice(&Reference, &Record, 0, 0, 0);
}

// The rows of the composite types as the voice layer's table holds them: a
// play record alone cannot re-play elements, so its parameter step is the
// composite's update without parameters (its elements keep the parameters
// the composite saved), with the record's marker pair as the object pair.
ResourceMarkerPair MarkerPairOf(const void* pMarkers)
{
    return pMarkers ? *static_cast<const ResourceMarkerPair*>(pMarkers) : ResourceMarkerPair{-1, 0};
}
// The reverse of ObjectMarkerPair: key -1 becomes 0xFFFFFFFF in the unsigned type field and
// converts back to -1.
SND_tdstObjectPair ObjectPairOf(const ResourceMarkerPair& Pair)
{
    return {u32(Pair.lKey), SND_tdObjectId(Pair.lValue)};
}
// Only the marker pair of the record is used; its volume, pitch and position do not reach the
// composite's elements by this path.
template <const SND_tdstResourceOps& Ops>
bool GivenSetParams(s32 lVoice, const SND_tdstPlayRecord* pRecord, s32)
{
    const SND_tdstObjectPair Pair = ObjectPairOf({pRecord->lMarkerKey, pRecord->lMarkerValue});
    return Ops.pfnUpdateInactive(lVoice, &Pair);
}
// A null marker pointer is allowed and becomes the pair {-1, 0}; otherwise it must point at two
// consecutive s32 values, key first.
template <const SND_tdstResourceOps& Ops> bool GivenUpdate(s32 lVoice, void* pMarkers)
{
    const SND_tdstObjectPair Pair = ObjectPairOf(MarkerPairOf(pMarkers));
    return Ops.pfnUpdateInactive(lVoice, &Pair);
}
template <const SND_tdstResourceOps& Ops> bool GivenMarkers(s32 lVoice, void* pMarkers)
{
    return Ops.pfnMarkers(lVoice, pMarkers) != 0;
}
// The operations table is a template argument, so each composite type gets its own adapter
// functions and the row needs no context pointer. Pause, resume, stop and position go in
// unchanged, which requires both tables to use the same signatures for them.
template <const SND_tdstResourceOps& Ops> constexpr SND_tdstResourceHandlerRow GivenRow()
{
    return {Ops.pfnPause,    Ops.pfnResume,    GivenSetParams<Ops>, Ops.pfnStop,
            Ops.pfnPosition, GivenUpdate<Ops>, GivenMarkers<Ops>};
}

// MultiLayers (row 7): the update hands the MultiLayer the resource layer's
// own records (its layers take them again); the other operations are the
// MultiLayer player's row of the voice layer's table.
SND_tdstMultiLayerInstance* MultiLayerInstanceAt(s32 lVoice)
{
    // The voice handle of a MultiLayer is its instance pointer held in a 32-bit word, so it must
    // not be mistaken for an index into the instance pool.
    return appWordToPointer<SND_tdstMultiLayerInstance>(u32(lVoice));
}
bool MultiLayerUpdate(s32 lVoice, SND_tdstVoiceParams* pParams, SND_tdstMultiLayerParams* pMultiLayer,
                      void* pTypeData)
{
    return SND_fn_bSetMultiLayerParams(MultiLayerInstanceAt(lVoice), pParams, pMultiLayer, pTypeData);
}
// The player's function takes a non-const pair, so the const is cast away only to match its
// signature.
bool MultiLayerUpdateInactive(s32 lVoice, const SND_tdstObjectPair* pPair)
{
    return SND_fn_bUpdateMultiLayer(MultiLayerInstanceAt(lVoice), const_cast<SND_tdstObjectPair*>(pPair));
}
// Starts from the plain forwarders of this type and replaces the two update entries; pause,
// resume, stop, position and markers stay as forwarders.
constexpr SND_tdstResourceOps MultiLayerOps()
{
    SND_tdstResourceOps Ops = VoiceOps<SND_C_lTypeMultiLayer>(true);
    Ops.pfnUpdate = MultiLayerUpdate;
    Ops.pfnUpdateInactive = MultiLayerUpdateInactive;
    return Ops;
}

// A bank block handed as a preparation argument; none (for types that read
// no block) is an empty block, where no table can lie.
const SND_tdstBankBlock& BlockOf(const void* pBlock)
{
    // Static, because a reference to it is returned and has to outlive the call.
    static const SND_tdstBankBlock NoBlock = {nullptr, 0};
    return pBlock ? *static_cast<const SND_tdstBankBlock*>(pBlock) : NoBlock;
}

// A preparation request: the sample's load handle stays -1 for other types.
struct PrepareRequest
{
    _SND_tdstResource* pResource;
    // Lets the start of a sample transfer be checked for -1. Polling goes by the resource, not by
    // this handle.
    s32 lLoad;
    // 1 when preparation was complete before the request was handed out; the first poll then
    // answers 3 without asking the voice layer.
    s32 bDone;
};
} // namespace

// Indexed by type minus 1, so the order of the entries is the type numbering: types 2 to 5 are the
// sequence, switch, random and theme composites, and type 7 is the MultiLayer. Moving an entry
// would send a type to another type's operations.
const SND_tdstResourceOps SND_g_ResourceHandlers[SND_C_lResourceTypeCount] = {
    VoiceOps<1>(true), SND_g_SequenceOps, SND_g_SwitchOps,    SND_g_RandomOps,    SND_g_ThemeOps,
    VoiceOps<6>(true), MultiLayerOps(),   VoiceOps<8>(false), VoiceOps<9>(false),
};

// ---------------------------------------------------------------------------
// Instances

s32 SND_fn_pAllocResourceInstance()
{
    // The first free slot wins, so a low index is reused soon after it is freed. A caller must
    // drop an index once it has been told the instance ended, or it may act on a later sound.
    for (u32 i = 0; i < SND_C_ulResourceInstanceCount; ++i)
    {
        _SND_tdstResourceInstance& I = SND_g_ResourceInstances[i];
        if (!(I.ulState & SND_C_ulInstanceFree)) continue;
        I.ulMarker = SND_C_ulResourceInstanceMarker;
        // The free bit goes at once, so an allocation made while this sound is still starting
        // takes another slot. The allocated bit marks the time until binding, when the voice is
        // still -1 and the slot may still name its former resource.
        I.ulState = (I.ulState & ~SND_C_ulInstanceFree) | SND_C_ulInstanceBound | SND_C_ulInstanceAllocated;
        I.lVoice = -1;
        return s32(i);
    }
    // With no free slot the play is refused; no running instance is stopped to make room.
    SND_fn_vReportError(23, "", 1);
    return -1;
}

// Ends the allocation begun by SND_fn_pAllocResourceInstance. A voice of -1 means the start
// failed: the slot goes back to the pool and -1 is returned, so the play functions can hand this
// result straight to their caller.
s32 SND_fn_lBindResourceInstance(s32 lInstance, s32 lVoice, _SND_tdstResource* pResource, bool bTransition)
{
    _SND_tdstResourceInstance* I = InstanceAt(lInstance);
    if (!I) return -1;
    if (lVoice == -1)
    {
        SND_fn_vFreeResourceInstance(lInstance);
        return -1;
    }
    I->lVoice = lVoice;
    I->pResource = pResource;
    I->ulState = (I->ulState | SND_C_ulInstanceBound) & ~(SND_C_ulInstanceFree | SND_C_ulInstanceAllocated);
    // Freeing leaves the other state bits as they were, so the transition bit of an earlier use
    // must be cleared here as well as set. A leftover bit would hide a plain instance from
    // SND_fn_vStopInstancesOfResource.
    I->ulState =
        bTransition ? I->ulState | SND_C_ulInstanceTransition : I->ulState & ~SND_C_ulInstanceTransition;
    // Freeing does not reset this either, so a slot freed while paused would otherwise start its
    // next sound marked as paused.
    I->lPaused = 0;
    return lInstance;
}

// Only releases the slot; the voice is not stopped, so callers stop it first or know that it has
// ended. Freeing the same index twice is harmless as long as the slot was not allocated again in
// between.
void SND_fn_vFreeResourceInstance(s32 lInstance)
{
    _SND_tdstResourceInstance* I = InstanceAt(lInstance);
    if (!I) return;
    I->ulMarker = 0;
    I->ulState |= SND_C_ulInstanceFree;
}

// ---------------------------------------------------------------------------
// Life cycle

namespace
{
// Every instance free, naming no resource.
void ClearResourceInstances()
{
    for (_SND_tdstResourceInstance& I : SND_g_ResourceInstances)
    {
        I = {};
        I.ulState = SND_C_ulInstanceFree;
        // The reset above leaves 0 here, while -1 is the value for no voice.
        I.lVoice = -1;
    }
}
} // namespace

// Brings up the voice layer, then the theme manager and its callbacks, then the composite rows and
// the sequences. The return value is 1 when the voice layer started and 0 when it did not.
s32 SND_fn_lInitResources(const void* pConfiguration)
{
    ClearResourceInstances();
    // A failure here does not end the function: the later steps still run and the result is kept
    // for the return value and for the shutdown.
    GVoiceLayerResult = SND_fn_bInitVoices(pConfiguration) ? 1 : 0;
    const SND_tdstRollOff Default = {0x8000, -1, -1, -1};
    SND_fn_vVoiceLayerSetRollOff(&Default);
    SND_g_pThemeManager = SND_fn_pCreateThemeManager();
    SND_fn_vSetThemeTransitionCallback(SND_fn_vOnThemeWaveMarker);
    SND_fn_vSetThemeEndCallback(SND_fn_vOnThemeResourceEnd);
    SND_fn_vSetThemeVoiceOps(&SND_g_stTransitionThemeVoiceOps);
    SND_fn_vStartVoiceTools();
    // Static, because the voice layer is given the address of each row and these must stay valid
    // until the shutdown replaces them with null.
    static const SND_tdstResourceHandlerRow GivenRows[4] = {
        GivenRow<SND_g_SequenceOps>(), GivenRow<SND_g_SwitchOps>(), GivenRow<SND_g_RandomOps>(),
        GivenRow<SND_g_ThemeOps>()};
    // The four composite types are consecutive, which the subtraction relies on: the sequence type
    // takes entry 0 and the theme type entry 3. A type added between them would need its row in
    // the same place.
    for (s32 lType = SND_C_lTypeSequence; lType <= SND_C_lTypeTheme; ++lType)
        SND_fn_vSetResourceHandlerRow(lType, &GivenRows[lType - SND_C_lTypeSequence]);
    SND_fn_vInitSequences();
    SND_g_bResourcesInitialised = 1;
    return GVoiceLayerResult;
}

// Takes the composite rows out of the voice layer before the sequences and the theme manager go,
// so the table does not keep rows of players that are shut down. The voice layer itself goes down
// after them.
void SND_fn_vDesInitResources()
{
    for (s32 lType = SND_C_lTypeSequence; lType <= SND_C_lTypeTheme; ++lType)
        SND_fn_vSetResourceHandlerRow(lType, nullptr);
    SND_fn_vDesInitSequences();
    SND_fn_vDestroyThemeManager(SND_g_pThemeManager);
    SND_g_pThemeManager = nullptr;
    SND_fn_vSetThemeVoiceOps(nullptr);
    if (GVoiceLayerResult == 1) SND_fn_vDesInitVoices();
    GVoiceLayerResult = 0;
    SND_g_bResourcesInitialised = 0;
    // The resources lie in banks the end frees (or on a heap a restart
    // discards): no instance names one after it.
    ClearResourceInstances();
}

// ---------------------------------------------------------------------------
// Preparation

bool SND_fn_bInitResourceFromBinary(const void* pBinaryRecord, _SND_tdstResource* pResource,
                                    void* pLoadContext, void* pDataBase)
{
    // The load context is the bank's header block and the database its data block. Either may be
    // null and is then read as an empty block.
    const SND_tdstBankBlock& Header = BlockOf(pLoadContext);
    const SND_tdstBankBlock& Data = BlockOf(pDataBase);
    pResource->ulId = SND_fn_ulRecordWord(pBinaryRecord, SND_C_ulBinaryId);
    pResource->lType = s32(SND_fn_ulRecordWord(pBinaryRecord, SND_C_ulBinaryType));
    // The multitrack and silence binders take a writable pointer to the record, hence the cast.
    u8* pEntry = static_cast<u8*>(const_cast<void*>(pBinaryRecord));
    bool bLoaded = false;
    switch (pResource->lType)
    {
    case SND_C_lTypeSequence:
        bLoaded = SND_fn_bPrepareSequence(pBinaryRecord, pResource, Data);
        break;
    case SND_C_lTypeSwitch:
        bLoaded = SND_fn_bPrepareSwitch(pBinaryRecord, pResource, Data);
        break;
    case SND_C_lTypeRandom:
        bLoaded = SND_fn_bPrepareRandom(pBinaryRecord, pResource, Data);
        break;
    case SND_C_lTypeTheme:
        bLoaded = SND_fn_bPrepareTheme(pBinaryRecord, pResource, Data);
        break;
    case SND_C_lTypeMultitrack:
        bLoaded = SND_fn_bVoiceBindMultitrack(pEntry, static_cast<SND_tdstMultitrackResource*>(pResource),
                                              Data, Header);
        break;
    case SND_C_lTypeMultiLayer:
        bLoaded = SND_fn_bRelocateMultiLayer(pBinaryRecord, pResource, Data.pBase, Data.ulSize);
        break;
    case SND_C_lTypeSilence:
        bLoaded = SND_fn_bVoiceBindSilence(pEntry, pResource);
        break;
    // Not loaded and not reported as an error either: the resource keeps its id and type with the
    // loaded bit clear.
    case SND_C_lTypeSampleVariant:
        break;
    // Plain samples land here too if passed directly; SND_fn_pBeginPrepareResource handles them
    // itself, as their data arrives by a transfer.
    default:
        SND_fn_vReportError(24, "", 1);
        break;
    }
    // Cleared first and then set, so a failed second preparation also removes the mark of an
    // earlier success.
    pResource->ulFlags = (pResource->ulFlags & ~1u) | (bLoaded ? 1u : 0u);
    return bLoaded;
}

// Starts a preparation and returns a request handle, or -1 on failure with nothing left to free.
// Samples go on loading after the return; other types are finished within the call. The caller
// must poll the handle until the answer is something other than 2, because that last poll frees
// the request.
s32 SND_fn_pBeginPrepareResource(const void* pBinaryRecord, _SND_tdstResource* pResource, void* pLoadContext,
                                 void* pDataBase)
{
    PrepareRequest* pRequest = SND_fn_pAllocFor<PrepareRequest>();
    if (!pRequest)
    {
        SND_fn_vReportError(10, "Problem while Allocating memory.", 1);
        return -1;
    }
    *pRequest = {pResource, -1, 0};
    if (SND_fn_ulRecordWord(pBinaryRecord, SND_C_ulBinaryType) == u32(SND_C_lTypeSample))
    {
        // Samples bypass SND_fn_bInitResourceFromBinary, so their type and id are filled in here.
        pResource->lType = SND_C_lTypeSample;
        pResource->ulId = SND_fn_ulRecordWord(pBinaryRecord, SND_C_ulBinaryId);
        pRequest->lLoad = SND_fn_lVoiceBeginSampleTransfer(static_cast<u8*>(const_cast<void*>(pBinaryRecord)),
                                                           static_cast<SND_tdstSampleResource*>(pResource),
                                                           BlockOf(pDataBase), BlockOf(pLoadContext));
        if (pRequest->lLoad == -1)
        {
            SND_fn_vFreeFor(pRequest);
            return -1;
        }
    }
    else
    {
        if (!SND_fn_bInitResourceFromBinary(pBinaryRecord, pResource, pLoadContext, pDataBase))
        {
            SND_fn_vFreeFor(pRequest);
            return -1;
        }
        pRequest->bDone = 1;
    }
    return s32(appPointerToWord(pRequest));
}

// Answers 2 while a transfer is running and 3 once the resource is loaded; other values mean
// failure. Any answer but 2 for a valid handle frees the request, so the handle must not be polled
// again. The handles -1 and 0 answer 0.
s32 SND_fn_lPollPrepareResource(s32 lRequest)
{
    if (lRequest == -1 || lRequest == 0) return 0;
    PrepareRequest* pRequest = appWordToPointer<PrepareRequest>(u32(lRequest));
    if (pRequest->bDone)
    {
        SND_fn_vFreeFor(pRequest);
        return 3;
    }
    const s32 lState = SND_fn_lVoicePollSampleTransfer(pRequest->pResource);
    if (lState == 2) return 2;
    _SND_tdstResource* pResource = pRequest->pResource;
    // The loaded bit of a sample is decided here, so a sample whose request is never polled to its
    // end does not get it and cannot be played.
    pResource->ulFlags = lState == 3 ? pResource->ulFlags | 1u : pResource->ulFlags & ~1u;
    SND_fn_vFreeFor(pRequest);
    return lState;
}

// Polls in a tight loop without sleeping, so the caller blocks until the transfer ends. If the
// start fails, the request is -1, the first poll answers 0, the loop ends and the result is false.
bool SND_fn_bPrepareResourceSync(const void* pBinaryRecord, _SND_tdstResource* pResource, void* pLoadContext,
                                 void* pDataBase)
{
    const s32 lRequest = SND_fn_pBeginPrepareResource(pBinaryRecord, pResource, pLoadContext, pDataBase);
    s32 lState;
    do
        lState = SND_fn_lPollPrepareResource(lRequest);
    while (lState == 2);
    return lState == 3;
}

// Of the types, samples and multitracks have voice layer data to unbind. The type is reset last
// because the unbind test reads it; afterwards OpsOf finds no operations for the resource.
void SND_fn_vUnprepareResource(_SND_tdstResource* pResource)
{
    if (pResource->lType == SND_C_lTypeSample || pResource->lType == SND_C_lTypeMultitrack)
        SND_fn_vVoiceUnbindResource(pResource);
    pResource->ulFlags &= ~1u;
    pResource->lType = 0;
}

// Stops the plain instances that name this resource, with a warning for each. It has to run while
// the resource still has its type, since that selects the stop operation. Instances bound as
// transitions are passed over.
void SND_fn_vStopInstancesOfResource(_SND_tdstResource* pResource)
{
    if (!SND_g_bResourcesInitialised) return;
    for (_SND_tdstResourceInstance& I : SND_g_ResourceInstances)
    {
        const bool bPlays =
            IsBound(&I) && !(I.ulState & SND_C_ulInstanceTransition) && I.pResource == pResource;
        if (!bPlays) continue;
        ReportWithId("WARNING: Resource 0x%x needed to be stopped because an unload needs to be done. The "
                     "gamedata should be modified so that never happens again.",
                     pResource->ulId);
        if (const SND_tdstResourceOps* pOps = OpsOf(pResource)) pOps->pfnStop(I.lVoice);
        // Only the bound bit goes, not the free bit being set: the holder of the index still has
        // it, and its next update finds the instance unbound, frees the slot and returns false.
        I.ulState &= ~SND_C_ulInstanceBound;
    }
}

// ---------------------------------------------------------------------------
// Queries

bool SND_fn_bIsValidResourceType(s32 lType)
{
    // Narrower than the operations table, which also has a row for type 9.
    return lType >= 1 && lType <= 8;
}

// The answer -1 means that no length is known. Sequences and themes return the duration stored in
// the resource, while the leaf types ask the voice layer.
float SND_fn_fGetResourceDuration(const _SND_tdstResource* pResource)
{
    switch (pResource->lType)
    {
    case SND_C_lTypeSample:
        return SND_fn_fVoiceSampleDuration(pResource);
    case SND_C_lTypeMultitrack:
        return SND_fn_fVoiceMultitrackDuration(pResource);
    case SND_C_lTypeSilence:
        return SND_fn_fVoiceSilenceDuration(pResource);
    case SND_C_lTypeMultiLayer:
        // A record refused at preparation may hold no layers.
        return IsLoaded(pResource) ? SND_fn_fGetMultiLayerLength(pResource) : -1.0f;
    case SND_C_lTypeSequence:
        return static_cast<const SND_tdstSequenceResource*>(pResource)->fDuration;
    case SND_C_lTypeTheme:
        return static_cast<const SND_tdstThemeResource*>(pResource)->fDuration;
    case SND_C_lTypeSwitch:
    case SND_C_lTypeRandom:
        return -1.0f;
    default:
        SND_fn_vReportError(24, "", 1);
        return -1.0f;
    }
}

// Loaded is -1, not 1, so compare the result with 0.
s32 SND_fn_lIsResourceLoaded(const _SND_tdstResource* pResource)
{
    return IsLoaded(pResource) ? -1 : 0;
}

// Only the types with sample data have a transfer to ask about; others, and null, answer 3. States
// 1 and 2 pass through and the rest become 3, so a 3 here does not prove that the loaded bit is
// set.
s32 SND_fn_lGetResourceLoadState(const _SND_tdstResource* pResource)
{
    if (!pResource) return 3;
    const s32 lType = pResource->lType;
    if (lType != SND_C_lTypeSample && lType != SND_C_lTypeMultitrack && lType != SND_C_lTypeSampleVariant)
        return 3;
    const s32 lState = SND_fn_lVoicePollSampleTransfer(pResource);
    return lState == 1 || lState == 2 ? lState : 3;
}

// Reads the raw record, so it can be asked before the resource is prepared. Types other than
// sample and multitrack answer false.
bool SND_fn_bIsResourceStreamed(const void* pBinaryRecord)
{
    const u8* pTypeData = static_cast<const u8*>(pBinaryRecord) + SND_C_ulBinaryTypeData;
    switch (s32(SND_fn_ulRecordWord(pBinaryRecord, SND_C_ulBinaryType)))
    {
    case SND_C_lTypeSample:
        return SND_fn_bVoiceSampleBlockFlagged(pTypeData);
    case SND_C_lTypeMultitrack:
        return SND_fn_bVoiceMultitrackBlockFlagged(pTypeData);
    default:
        return false;
    }
}

// Changes the caller's parameters in place. Using the same record for two calls adds the level
// twice: with a -3 dB resource, 0 dB becomes -3 and then -6, so callers must fill in the level
// afresh.
void SND_fn_vAddLevel(SND_tdstVoiceParams* pParams, s32 lLevel)
{
    pParams->lLevel = FlooredLevel(pParams->lLevel, lLevel);
}

// Translates the parameters into the voice layer's form. The record is zeroed first, so unused
// microphone and override entries, and fields with no counterpart, are 0.
void SND_fn_vMakePlayRecord(const SND_tdstVoiceParams* pParams, SND_tdstPlayRecord* pRecord)
{
    std::memset(pRecord, 0, sizeof *pRecord);
    pRecord->lPitch = pParams->lPitch;
    pRecord->lVolume = pParams->lLevel;
    pRecord->ulPan = pParams->ucPan;
    std::memcpy(pRecord->a3_fPosition, pParams->a3_fPosition, sizeof pRecord->a3_fPosition);
    std::memcpy(pRecord->a3_fVelocity, pParams->a3_fVelocity, sizeof pRecord->a3_fVelocity);
    pRecord->ulFlags = pParams->ulFlags;
    pRecord->stOcclusion = pParams->stOcclusion;
    static_assert(SND_C_ulRecordMicrophones == SND_C_ulMaxListeners);
    for (u32 i = 0; i < SND_C_ulMaxListeners; ++i)
    {
        // The listener list ends at the first entry without a microphone. With microphones in
        // entries 0, 1 and 3 but none in 2, the count is 2 and entry 3 is not used.
        if (!pParams->a1_stListeners[i].pMicro) break;
        pRecord->a1_stMicrophones[i] = {pParams->a1_stListeners[i].pMicro,
                                        pParams->a1_stListeners[i].lAudibility};
        pRecord->ulMicrophoneCount = i + 1;
    }
    pRecord->stRollOff = pParams->stRollOff;
    pRecord->lThemePartIndex = SND_C_lNoThemeJump; // the parameters name no theme part
    const SND_tdstChannelOcclusions& Occlusions = pParams->stChannelOcclusions;
    // The count is limited to the size of the override arrays; channels beyond it are dropped.
    const u32 ulOcclusions =
        Occlusions.ulCount < SND_C_ulMaxTrackOverrides ? Occlusions.ulCount : SND_C_ulMaxTrackOverrides;
    // An occlusion entry applies to the channel of its own position, so entry 2 is for channel 2.
    // The roll-off entries below carry their channel number and may come in any order.
    for (u32 i = 0; i < ulOcclusions; ++i)
        pRecord->a11_stOcclusionOverrides[i] = {Occlusions.a11_stChannels[i].stDescription, i};
    pRecord->ulOcclusionOverrideCount = ulOcclusions;
    const SND_tdstChannelRollOffs& RollOffs = pParams->stChannelRollOffs;
    const u32 ulRollOffs =
        RollOffs.ulCount < SND_C_ulMaxTrackOverrides ? RollOffs.ulCount : SND_C_ulMaxTrackOverrides;
    for (u32 i = 0; i < ulRollOffs; ++i)
        pRecord->a11_stRollOffOverrides[i] = {RollOffs.a11_stChannels[i].ulChannel,
                                              RollOffs.a11_stChannels[i].stRollOff};
    pRecord->ulRollOffOverrideCount = ulRollOffs;
    pRecord->lMarkerKey = s32(pParams->ulType);
    pRecord->lMarkerValue = s32(pParams->Object);
}

// ---------------------------------------------------------------------------
// Playing

s32 SND_fn_lPlayResource(_SND_tdstResource* pResource, s32 lRank, SND_tdstVoiceParams* pParams,
                         u32 ulEventWord, u32 ulEventFlag, SND_tdstMultiLayerParams* pMultiLayer,
                         void* pTypeData)
{
    // Tested before a slot is taken, so a refused play leaves the pool and the caller's parameters
    // unchanged.
    if (!IsLoaded(pResource))
    {
        ReportWithId("The sound resource 0x%x is not loaded.", pResource ? pResource->ulId : 0);
        return -1;
    }
    // The slot is taken before the voice is started: with a full pool no voice begins that nobody
    // could later stop by index.
    const s32 lInstance = SND_fn_pAllocResourceInstance();
    if (lInstance == -1) return -1;
    // The resource's own level goes into the parameters before the type is looked at, so the
    // elements of a composite start from a level that includes it.
    SND_fn_vAddLevel(pParams, pResource->lVolume);
    s32 lVoice = -1;
    switch (pResource->lType)
    {
    case SND_C_lTypeSample:
        lVoice = PlayVoice(pResource, pParams);
        // Sent only when the voice really started, and only for samples, because the notification
        // reads fields of the sample resource.
        if (lVoice != -1) SND_fn_vNotifyResourcePlay(pResource, pParams);
        break;
    case SND_C_lTypeSequence:
        lVoice = SND_fn_lPlaySequence(pResource, pParams, ulEventWord, ulEventFlag, pMultiLayer, pTypeData);
        break;
    case SND_C_lTypeSwitch:
        lVoice =
            SND_fn_lPlaySwitch(pResource, lRank, pParams, ulEventWord, ulEventFlag, pMultiLayer, pTypeData);
        break;
    case SND_C_lTypeRandom:
        lVoice =
            SND_fn_lPlayRandom(pResource, lRank, pParams, ulEventWord, ulEventFlag, pMultiLayer, pTypeData);
        break;
    case SND_C_lTypeTheme:
        lVoice = SND_fn_lPlayTheme(pResource, pParams);
        break;
    case SND_C_lTypeMultitrack:
    case SND_C_lTypeSilence:
        lVoice = PlayVoice(pResource, pParams);
        break;
    case SND_C_lTypeMultiLayer:
        lVoice = SND_fn_lPlayMultiLayer(pResource, pParams, ulEventWord, ulEventFlag, pMultiLayer, pTypeData);
        break;
    default:
        SND_fn_vReportError(24, "", 1);
        break;
    }
    // A failed start and an unknown type both arrive here with -1, and binding then frees the
    // slot.
    return SND_fn_lBindResourceInstance(lInstance, lVoice, pResource, false);
}

// Gives a playing instance new parameters. False means that the sound has ended and its slot was
// freed, so the caller must drop the index. The resource's level is added here again, so the
// parameters must come without it.
bool SND_fn_bUpdateResourceInstance(s32 lInstance, SND_tdstVoiceParams* pParams,
                                    SND_tdstMultiLayerParams* pMultiLayer, void* pTypeData)
{
    _SND_tdstResourceInstance* I = InstanceAt(lInstance);
    if (!I) return false;
    bool bPlaying = false;
    if (IsBound(I))
    {
        SND_fn_vAddLevel(pParams, I->pResource->lVolume);
        bPlaying = OpsOf(I->pResource)->pfnUpdate(I->lVoice, pParams, pMultiLayer, pTypeData);
    }
    if (!bPlaying) SND_fn_vFreeResourceInstance(lInstance);
    return bPlaying;
}

// The same contract as the update with parameters, false meaning ended and freed, but no level is
// added because no parameters are sent.
bool SND_fn_bUpdateInactiveResourceInstance(s32 lInstance, const void* pObjectPair)
{
    _SND_tdstResourceInstance* I = InstanceAt(lInstance);
    if (!I) return false;
    // A freed instance is not updated: its voice is gone.
    bool bPlaying = false;
    if (IsBound(I))
        bPlaying = OpsOf(I->pResource)
                       ->pfnUpdateInactive(I->lVoice, static_cast<const SND_tdstObjectPair*>(pObjectPair));
    if (!bPlaying) SND_fn_vFreeResourceInstance(lInstance);
    return bPlaying;
}

// Does nothing for an instance already freed or unbound, so its voice is not stopped a second
// time. The voice is stopped before the slot is released.
void SND_fn_vStopResourceInstance(s32 lInstance)
{
    _SND_tdstResourceInstance* I = InstanceAt(lInstance);
    if (!IsBound(I)) return;
    OpsOf(I->pResource)->pfnStop(I->lVoice);
    SND_fn_vFreeResourceInstance(lInstance);
}

// Pauses do not nest: the flag is set, not counted, so one resume clears it after several pauses.
void SND_fn_vPauseResourceInstance(s32 lInstance)
{
    _SND_tdstResourceInstance* I = InstanceAt(lInstance);
    if (!IsBound(I)) return;
    I->lPaused = 1;
    OpsOf(I->pResource)->pfnPause(I->lVoice);
}

void SND_fn_vResumeResourceInstance(s32 lInstance)
{
    _SND_tdstResourceInstance* I = InstanceAt(lInstance);
    if (!IsBound(I)) return;
    I->lPaused = 0;
    OpsOf(I->pResource)->pfnResume(I->lVoice);
}

float SND_fn_fGetInstancePosition(s32 lInstance)
{
    _SND_tdstResourceInstance* I = InstanceAt(lInstance);
    if (!IsBound(I)) return -1.0f;
    return OpsOf(I->pResource)->pfnPosition(I->lVoice);
}

s32 SND_fn_lGetInstanceWaveMarkers(s32 lInstance, void* pOut)
{
    // A freed or unbound instance answers 0: its voice was released with it,
    // and asking the voice would read freed memory.
    _SND_tdstResourceInstance* I = InstanceAt(lInstance);
    if (!IsBound(I)) return 0;
    const SND_tdstResourceOps* pOps = OpsOf(I->pResource);
    // A resource unprepared while its instance was bound has no operations; the answer is then 0,
    // as for an unbound instance.
    return pOps ? pOps->pfnMarkers(I->lVoice, pOut) : 0;
}

// ---------------------------------------------------------------------------
// Play notifications

void SND_fn_vNotifyResourcePlay(const _SND_tdstResource* pResource, const SND_tdstVoiceParams* pParams)
{
    // The cast holds only for sample resources, so callers must have checked the type.
    const auto* pSample = static_cast<const SND_tdstSampleResource*>(pResource);
    if (!(pSample->ulSampleFlags & SND_C_ulSampleNotifiesPlay)) return;
    if (!SND_g_pPlayInfoRegistry) SND_g_pPlayInfoRegistry = new SND_tdstPlayInfoRegistry;
    // Listeners are registered under a pointer-sized key, so the 32-bit type value of the
    // parameters is widened to look one up.
    auto Subject = SND_g_pPlayInfoRegistry->Find(reinterpret_cast<void*>(uintptr_t(pParams->ulType)));
    if (Subject == SND_g_pPlayInfoRegistry->End())
    {
        // The sound goes on playing: the voice was started before the notification, and only the
        // message is lost.
        SND_fn_vReportError(8, "Notifying resource found but no Resource Notification callback defined.", 1);
        return;
    }
    const _SND_tdstResourcePlayInfoOccurence Occurrence = {
        {pResource->ulId, u32(pParams->Object), pParams->ulEventId, u32(pParams->lHandle), pSample->ulWord}};
    // The occurrence is only queued with its subject; no callback runs inside the play call.
    Subject->Second->m_Pending.PushBack(Occurrence);
}

// ---------------------------------------------------------------------------
// Transition voices

namespace
{
// The checks and the instance of a transition voice's play: the instance
// allocated for a part type a transition voice plays, else -1.
s32 BeginTransition(const _SND_tdstResource* pFirst, const _SND_tdstResource* pNext)
{
    // Both resources are checked before a slot is taken, so these two refusals have nothing to
    // release. The next resource may be null, but if given it must be loaded already.
    if (!IsLoaded(pFirst))
    {
        ReportWithId("Play fails, first resource 0x%x of transition voice is not loaded.",
                     pFirst ? pFirst->ulId : 0);
        return -1;
    }
    if (pNext && !IsLoaded(pNext))
    {
        ReportWithId("Play fails, next resource 0x%x of transition voice is not loaded.", pNext->ulId);
        return -1;
    }
    const s32 lInstance = SND_fn_pAllocResourceInstance();
    if (lInstance == -1) return -1;
    const s32 lType = pFirst->lType;
    if (lType != SND_C_lTypeSample && lType != SND_C_lTypeMultitrack && lType != SND_C_lTypeSilence)
    {
        SND_fn_vReportError(24, "", 1);
        // The slot is already taken at this point, so refusing the type has to give it back.
        SND_fn_vFreeResourceInstance(lInstance);
        return -1;
    }
    return lInstance;
}

// Starts the voice of an instance that BeginTransition gave (the record holds
// the levels) and binds it.
s32 StartTransition(s32 lInstance, const _SND_tdstResource* pTheme, _SND_tdstResource* pFirst,
                    _SND_tdstResource* pNext, const SND_tdstPlayRecord* pRecord, s32 lArgument,
                    void* pCallbackArgument)
{
    // The voice layer takes the address of each resource pointer, so the three are held in locals.
    // A null theme or next part is passed as the address of a null pointer.
    _SND_tdstResource* const Theme = const_cast<_SND_tdstResource*>(pTheme);
    _SND_tdstResource* const First = pFirst;
    _SND_tdstResource* const Next = pNext;
    const s32 lVoice =
        SND_fn_lPlayTransitionVoice(&Theme, &First, &Next, pRecord, lArgument, pCallbackArgument);
    // Bound to the first part and marked as a transition, which keeps
    // SND_fn_vStopInstancesOfResource from stopping it through the plain operations of its type.
    return SND_fn_lBindResourceInstance(lInstance, lVoice, pFirst, true);
}

// A new play record (its part's level added) for a bound instance's voice;
// false (the instance freed) once the voice has ended.
bool RefreshTransition(s32 lInstance, const SND_tdstPlayRecord* pRecord, s32 lArgument)
{
    const _SND_tdstResourceInstance* I = InstanceAt(lInstance);
    const bool bPlaying = SND_fn_pGetTransitionHandlerRow()->pfnSetParams(I->lVoice, pRecord, lArgument);
    if (!bPlaying) SND_fn_vFreeResourceInstance(lInstance);
    return bPlaying;
}
} // namespace

// The slot and the checks come first, so a refusal leaves the parameters unchanged. The levels are
// then added one at a time, each sum floored: -90 dB with -10 dB gives -96 dB, and a further +6 dB
// gives -90 dB, not -94.
s32 SND_fn_lPlayTransition(const _SND_tdstResource* pVolumeSource, _SND_tdstResource* pFirst,
                           _SND_tdstResource* pNext, SND_tdstVoiceParams* pParams, void* pCallbackArgument)
{
    const s32 lInstance = BeginTransition(pFirst, pNext);
    if (lInstance == -1) return -1;
    if (pVolumeSource) SND_fn_vAddLevel(pParams, pVolumeSource->lVolume);
    SND_fn_vAddLevel(pParams, pFirst->lVolume);
    SND_tdstPlayRecord Record;
    SND_fn_vMakePlayRecord(pParams, &Record);
    return StartTransition(lInstance, pVolumeSource, pFirst, pNext, &Record, 0, pCallbackArgument);
}

// Adds the level of the part the instance now names, not of the volume source given at play; the
// caller must include that one itself.
bool SND_fn_bUpdateTransition(s32 lInstance, SND_tdstVoiceParams* pParams)
{
    _SND_tdstResourceInstance* I = InstanceAt(lInstance);
    if (!IsBound(I)) return false;
    SND_fn_vAddLevel(pParams, I->pResource->lVolume);
    SND_tdstPlayRecord Record;
    SND_fn_vMakePlayRecord(pParams, &Record);
    return RefreshTransition(lInstance, &Record, 0);
}

// Queues the part that follows the current one on the same voice. The result is true only when the
// next part is loaded and the voice layer accepts it; the type test looks at the current part.
bool SND_fn_bSetNextTransitionInstance(s32 lInstance, _SND_tdstResource* pNext)
{
    _SND_tdstResourceInstance* I = InstanceAt(lInstance);
    if (!I || !I->pResource) return false;
    _SND_tdstResource* pCurrent = I->pResource;
    bool bResult = false;
    const s32 lType = pCurrent->lType;
    if (lType != SND_C_lTypeSample && lType != SND_C_lTypeMultitrack && lType != SND_C_lTypeSilence)
        SND_fn_vReportError(24, "", 1);
    else
    {
        if (lType == SND_C_lTypeMultitrack && pNext && pNext->lType == SND_C_lTypeMultitrack &&
            static_cast<const SND_tdstMultitrackResource*>(pCurrent)->ulKey !=
                static_cast<const SND_tdstMultitrackResource*>(pNext)->ulKey)
            ReportWithId(
                "SetNextTransition fails, next resource 0x%x does not have the same Multitrack Channel "
                "than the current one.",
                pNext->ulId);
        if (!IsLoaded(pNext))
            ReportWithId("SetNextTransition fails, next resource 0x%x is not loaded.",
                         pNext ? pNext->ulId : 0);
        else
        {
            _SND_tdstResource* const Next = pNext;
            bResult = SND_fn_bSetNextTransition(I->lVoice, &Next);
        }
    }
    I->pResource = pNext;
    return bResult;
}

void SND_fn_vSetTransitionParameters(s32 lValue, s32 lDuration, s32 lCurve, s32 lTrack, u32 ulResource)
{
    SND_fn_vSetTrackFade(lValue, lDuration, lCurve, lTrack, ulResource);
}

// Uses the transition row whatever the part's type, since the voice is a transition voice. Unlike
// the plain stop, it frees the slot even when the instance is no longer bound.
void SND_fn_vStopTransition(s32 lInstance)
{
    _SND_tdstResourceInstance* I = InstanceAt(lInstance);
    if (!I) return;
    if (IsBound(I)) SND_fn_pGetTransitionHandlerRow()->pfnStop(I->lVoice);
    SND_fn_vFreeResourceInstance(lInstance);
}

void SND_fn_vPauseTransition(s32 lInstance)
{
    _SND_tdstResourceInstance* I = InstanceAt(lInstance);
    if (!IsBound(I)) return;
    I->lPaused = 1;
    SND_fn_pGetTransitionHandlerRow()->pfnPause(I->lVoice);
}

void SND_fn_vResumeTransition(s32 lInstance)
{
    _SND_tdstResourceInstance* I = InstanceAt(lInstance);
    if (!IsBound(I)) return;
    I->lPaused = 0;
    SND_fn_pGetTransitionHandlerRow()->pfnResume(I->lVoice);
}

float SND_fn_fGetTransitionPosition(s32 lInstance)
{
    _SND_tdstResourceInstance* I = InstanceAt(lInstance);
    if (!IsBound(I)) return -1.0f;
    return SND_fn_pGetTransitionHandlerRow()->pfnGetPosition(I->lVoice);
}

s32 SND_fn_lGetTransitionWaveMarkers(s32 lInstance, void* pOut)
{
    _SND_tdstResourceInstance* I = InstanceAt(lInstance);
    if (!IsBound(I)) return 0; // its voice is gone
    return SND_fn_pGetTransitionHandlerRow()->pfnUpdateWaveMarkers(I->lVoice, pOut) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The theme voice: a transition voice whose callback argument is its theme
// player (the voice layer's theme callbacks hand it back).

namespace
{
// Returns the instance index, not the voice layer's handle. The theme player passes this index
// back as the voice in the other theme operations, which look the instance up again. The voice
// starts with no next part; ThemeVoiceSetNextTransition supplies it later.
s32 ThemeVoicePlay(const SND_tdstThemeResource* pTheme, const _SND_tdstResource* pFirstPart,
                   const SND_tdstPlayRecord* pRecord, s32 lArgument1, s32, s32, CThemePlayer* pPlayer)
{
    _SND_tdstResource* pFirst = const_cast<_SND_tdstResource*>(pFirstPart);
    const s32 lInstance = BeginTransition(pFirst, nullptr);
    if (lInstance == -1) return -1;
    // The record already carries the theme's level (its play added it).
    SND_tdstPlayRecord Record = *pRecord;
    // Done on a copy, as the caller's record is const and must keep the theme's level alone.
    Record.lVolume = FlooredLevel(Record.lVolume, pFirst->lVolume);
    return StartTransition(lInstance, pTheme, pFirst, nullptr, &Record, lArgument1, pPlayer);
}

// Adds the current part's level to a copy of the record, so the theme player can pass the same
// record repeatedly without the level building up.
bool ThemeVoiceSetParams(s32 lVoice, const SND_tdstPlayRecord* pRecord, s32 lArgument)
{
    const _SND_tdstResourceInstance* I = InstanceAt(lVoice);
    if (!IsBound(I)) return false;
    SND_tdstPlayRecord Record = *pRecord;
    Record.lVolume = FlooredLevel(Record.lVolume, I->pResource->lVolume);
    return RefreshTransition(lVoice, &Record, lArgument);
}

bool ThemeVoiceSetNextTransition(s32 lVoice, const _SND_tdstResource* pPart)
{
    return SND_fn_bSetNextTransitionInstance(lVoice, const_cast<_SND_tdstResource*>(pPart));
}

// The fade of a multitrack part's track outputs, by the part's key.
void ThemeVoiceFadeTrack(s32 lLevel, s32 lDuration, s32 lCurve, s32 lTrack, const _SND_tdstResource* pPart)
{
    // Only a multitrack part has the key that addresses its track outputs; a null part or another
    // type is skipped without an error.
    if (!pPart || pPart->lType != SND_C_lTypeMultitrack) return;
    SND_fn_lApplyTrackFadeOutput(lLevel, lDuration, lCurve, lTrack,
                                 static_cast<const SND_tdstMultitrackResource*>(pPart)->ulKey);
}

bool ThemeVoiceFlushPartMarkers(s32 lVoice, const SND_tdstWaveMarkerPair* pPair)
{
    const _SND_tdstResourceInstance* I = InstanceAt(lVoice);
    if (!IsBound(I) || !pPair) return false;
    // This call needs the voice object itself, so the instance's stored handle is turned back into
    // a pointer; the index passed in would be wrong here.
    return bFlushThemePartMarkers(appWordToPointer<CVoice>(u32(I->lVoice)), *pPair);
}

bool ThemeVoiceUpdateWaveMarkers(s32 lVoice, void* pMarkers)
{
    return SND_fn_lGetTransitionWaveMarkers(lVoice, pMarkers) != 0;
}
} // namespace

// The entries are positional. Stop, pause, resume and position need no adapter, because a theme's
// voice handle is already an instance index. Initialisation registers this table, and the shutdown
// unregisters it after destroying the theme manager.
const SND_tdstThemeVoiceOps SND_g_stTransitionThemeVoiceOps = {
    ThemeVoicePlay,
    ThemeVoiceSetParams,
    ThemeVoiceSetNextTransition,
    SND_fn_vStopTransition,
    SND_fn_vPauseTransition,
    SND_fn_vResumeTransition,
    SND_fn_fGetTransitionPosition,
    ThemeVoiceFadeTrack,
    ThemeVoiceFlushPartMarkers,
    ThemeVoiceUpdateWaveMarkers,
};

// ---------------------------------------------------------------------------
// Forwarders

void SND_fn_vSelectReverbPreset(s32 lPreset)
{
    GReverbPreset = lPreset;
    SND_fn_vSetReverbPreset(lPreset);
}

// Resets only the remembered number; nothing is sent to the voice layer.
void SND_fn_vClearReverbPreset()
{
    GReverbPreset = 0;
}

s32 SND_fn_lGetCurrentReverbPreset()
{
    return GReverbPreset;
}

void* SND_fn_pCreateMicroVoice()
{
    return SND_fn_pAddMicrophone();
}

void SND_fn_vDeleteMicroVoice(void* pMicrophone)
{
    SND_fn_vRemoveMicrophone(pMicrophone);
}

void SND_fn_vUpdateMicroVoice(void* pMicrophone, const void* pFrame)
{
    SND_fn_vUpdateMicrophone(pMicrophone, pFrame);
}

// Uses the same setter with which initialisation installs its own handler, so a callback set
// before initialisation would be replaced by it.
void SND_fn_vSetWaveMarkerCallback(SND_tdfnDeferredCall pfnCallback)
{
    SND_fn_vSetThemeTransitionCallback(pfnCallback);
}

// As with the wave marker callback, initialisation installs its own handler through the same
// setter, so set this one afterwards.
void SND_fn_vSetResourceEndCallback(SND_tdfnDeferredCall pfnCallback)
{
    SND_fn_vSetThemeEndCallback(pfnCallback);
}

void SND_fn_vSetBusVolume(s32 lLevel, s32 lFadeTime, s32 lTrack, u32 ulResource, s32 lCurve)
{
    // The curve is the last argument here but the third one of the call, so the order has to be
    // changed when passing them on.
    SND_fn_lApplyTrackFadeOutput(lLevel, lFadeTime, lCurve, lTrack, ulResource);
}

s32 SND_fn_lGetBusVolume(s32 lTrack, u32 ulResource)
{
    return SND_fn_lGetTrackValue(lTrack, ulResource);
}

// The voice layer's frame: its update, which ends with the step below.
void SND_fn_vEndVoiceFrame()
{
    SND_fn_vUpdateVoices();
}

void SND_fn_vUpdatePendingReleases()
{
    // The work of this step is the theme players' tick, so theme progress depends on it being
    // called each frame.
    SND_fn_vTickThemePlayers();
}

// The roll-off is set in two places, globally and in the voice layer. Both must be changed
// together or they would work with different defaults.
void SND_fn_vSetDefaultRollOff(const SND_tdstRollOff* pRollOff)
{
    SND_fn_vSetGlobalRollOff(pRollOff);
    SND_fn_vVoiceLayerSetRollOff(pRollOff);
}

// Goes to both the sound speed setting and the voice layer, which have to agree on the scale.
void SND_fn_vSetDopplerScale(s32 lScale)
{
    SND_fn_vSetSoundSpeedScale(lScale);
    SND_fn_vVoiceLayerSetSoundSpeed(lScale);
}
