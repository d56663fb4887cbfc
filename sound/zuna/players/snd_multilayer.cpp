/*
 * Builds a MultiLayer from its bank record, starts its layers together and runs them as one voice.
 * SND_fn_bRelocateMultiLayer has to succeed first, because play and the curve code follow the
 * address words and counts it writes without checking them against the block again.
 * SND_fn_lPlayMultiLayer returns the address of a new instance as the voice handle, and the row
 * functions turn that handle back into the instance. Play and parameter updates give a layer a
 * fresh copy of the caller's record, muted or bent by its curves, while the slot array tells which
 * layers still live. A stop, or an update or parameter change that returns false, frees the
 * instance and ends the handle.
 */
#include "sound/zuna/players/snd_multilayer.h"

#include "core/base/address_word.h"
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_fixed.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/players/snd_player_hooks.h"

namespace
{
constexpr u32 kParameterCodeML = 29;
constexpr u32 kStaticCodeML = 30;
// In 16.16, 96 * 65536 = 6291456 = 0x600000. It serves both as the level of a muted layer and as
// the lower limit when volume curves add up.
constexpr s32 kFloorML = -0x600000; // -96 dB
constexpr s32 kReportLevelML = 3;

const char* const kAboveRangeML =
    "MULTILAYER : The parameter value you try to send is higher than the maximum range value setted in the "
    "multilayer.\nThe sound designer should higher the maximum range in sound editor or a programmer should "
    "fix the "
    "bug in the game.\n(Note : the current param value will be set to the maximum range value to prevent a "
    "crash)";
const char* const kBelowRangeML =
    "MULTILAYER : The parameter value you try to send is lower than the minimum range value setted in the "
    "multilayer.\nThe sound designer should lower the minimum range in sound editor or a programmer should "
    "fix the "
    "bug in the game.\n(Note : the current param value will be set to the minimum range value to prevent a "
    "crash)";

// Offsets of the bank's MultiLayer record.
constexpr u32 kRecordWordML = 20;
constexpr u32 kRecordOptionsML = 24;
constexpr u32 kRecordLayerCountML = 28;
constexpr u32 kRecordLayerOffsetML = 32;

// An array of Count records of Size bytes at Offset lies inside the block
// and on a word boundary (records are read as words in place).
bool MultiLayerArrayInBlock(u32 ulDataSize, u32 ulOffset, u32 ulCount, u32 ulSize)
{
    // The offset is compared with the size first so that the subtraction cannot wrap. The product
    // is taken in 64 bits: 0x20000000 points of 8 bytes would wrap to 0 in 32 bits and pass. An
    // empty array may sit right at the end of the block.
    return ulOffset % 4 == 0 && ulOffset <= ulDataSize && u64(ulCount) * ulSize <= ulDataSize - ulOffset;
}

// Each layer's curves and each curve's points inside the block; once
// relocated, also the addresses and counts written hold what their offsets
// and counts say.
bool LayerArraysInDataBlock(const SND_tdstMultiLayerLayer* pLayers, u32 ulLayerCount, const u8* pDataBlock,
                            u32 ulDataSize, bool bRelocated)
{
    // The order matters: a layer's curve array must be known to lie inside the block before its
    // curves are read to find their point arrays. Layer.ulResource is not looked at here; the
    // relocation compares it separately.
    for (u32 i = 0; i < ulLayerCount; ++i)
    {
        const SND_tdstMultiLayerLayer& Layer = pLayers[i];
        if (!MultiLayerArrayInBlock(ulDataSize, Layer.ulCurveOffset, Layer.ulCurveCount,
                                    sizeof(SND_tdstMultiLayerCurve)))
            return false;
        const SND_tdstMultiLayerCurve* pCurves =
            reinterpret_cast<const SND_tdstMultiLayerCurve*>(pDataBlock + Layer.ulCurveOffset);
        if (bRelocated &&
            (Layer.ulCurves != appPointerToWord(pCurves) || Layer.ulCurvesCount != Layer.ulCurveCount))
            return false;
        for (u32 c = 0; c < Layer.ulCurveCount; ++c)
        {
            const SND_tdstMultiLayerCurve& Curve = pCurves[c];
            if (!MultiLayerArrayInBlock(ulDataSize, Curve.ulPointOffset, Curve.ulPointCount,
                                        sizeof(SND_tdstMultiLayerPoint)))
                return false;
            if (bRelocated && (Curve.ulPoints != appPointerToWord(pDataBlock + Curve.ulPointOffset) ||
                               Curve.ulPointsCount != Curve.ulPointCount))
                return false;
        }
    }
    return true;
}

// The handle is the instance address held in a signed word, so a negative handle can be valid;
// only -1 stands for no voice. The instance must not have been freed yet.
SND_tdstMultiLayerInstance* MultiLayerOf(s32 lVoice)
{
    return appWordToPointer<SND_tdstMultiLayerInstance>(u32(lVoice));
}

const SND_tdstMultiLayerCurve* LayerCurvesOf(const SND_tdstMultiLayerLayer& Layer)
{
    return appWordToPointer<const SND_tdstMultiLayerCurve>(Layer.ulCurves);
}

// Wrapping integer steps of the curve arithmetic (the values come from the bank).
s32 CurveSub(s32 lA, s32 lB)
{
    // Subtracting as unsigned gives wrap-around where signed overflow would be undefined.
    return s32(u32(lA) - u32(lB));
}
s32 CurveAdd(s32 lA, s32 lB)
{
    return s32(u32(lA) + u32(lB));
}
s32 CurveShift16(s32 lA)
{
    // Only the low 16 bits of the argument survive: 3 becomes 0x30000, but 65536 becomes 0.
    return s32(u32(lA) << 16);
}

// Each slot is set to -1 once its layer is stopped, so a second call finds nothing left to stop.
// The instance itself stays allocated.
void StopMultiLayerLayers(SND_tdstMultiLayerInstance* pInstance)
{
    const SND_tdstResourceLayerOps* pOps = SND_fn_pGetResourceLayerOps();
    for (u32 i = 0; i < pInstance->pResource->ulSlotCount; ++i)
        if (pInstance->pSlots[i] != -1)
        {
            if (pOps->pfnStopInstance) pOps->pfnStopInstance(pInstance->pSlots[i]);
            pInstance->pSlots[i] = -1;
        }
}

void FreeMultiLayerInstance(SND_tdstMultiLayerInstance* pInstance)
{
    // The slots go first because their address is read from the instance. Layers still playing
    // would be lost here, so callers stop them or see them ended beforehand.
    SND_fn_vFree(pInstance->pSlots);
    SND_fn_vFreeFor(pInstance);
}

// The copy of the caller's record that a layer gets: muted when its condition
// is off, else shaped by its curves (false: the curves could not be applied).
bool ShapeLayerRecord(const SND_tdstMultiLayerResource* pResource, u32 ulLayer, SND_tdstVoiceParams* pCopy,
                      const SND_tdstMultiLayerParams* pValues)
{
    // The curve code only sets fields in this record and never clears them, so it has to start
    // zeroed. Its content is dropped on return.
    SND_tdstMultiLayerApplied Applied = {};
    if (!SND_fn_bMultiLayerConditionHolds(&pResource->pLayers[ulLayer], pValues))
    {
        // A layer whose condition is off still plays, at -96 dB, so a later parameter update can
        // make it audible when its bit changes. Its curves are skipped, so they cannot fail or
        // report errors meanwhile.
        pCopy->lLevel = kFloorML;
        return true;
    }
    return fn_bModifyMultiLayerParams(pResource->pLayers, ulLayer, pCopy, pValues, &Applied);
}

// Row 7: the instance is the voice's address word.
void ForEachLiveLayer(s32 lVoice, void (*pfnOperation)(s32 lInstance))
{
    // Slots at -1 are passed over, and a null operation makes the whole walk do nothing. Slots are
    // left as they are, so an operation must not be one that ends a layer.
    const SND_tdstMultiLayerInstance* pInstance = MultiLayerOf(lVoice);
    for (u32 i = 0; i < pInstance->pResource->ulSlotCount; ++i)
        if (pInstance->pSlots[i] != -1 && pfnOperation) pfnOperation(pInstance->pSlots[i]);
}

void MultiLayerPause(s32 lVoice)
{
    ForEachLiveLayer(lVoice, SND_fn_pGetResourceLayerOps()->pfnPauseInstance);
}

void MultiLayerResume(s32 lVoice)
{
    ForEachLiveLayer(lVoice, SND_fn_pGetResourceLayerOps()->pfnResumeInstance);
}

// The resource layer hands this row its own parameter record (the head the
// play record shares); the parameters are those fetched for this update, and
// the row carries no type data for the layers.
bool MultiLayerSetParams(s32 lVoice, const SND_tdstPlayRecord* pRecord, s32)
{
    // Each live layer gets a copy of a whole SND_tdstVoiceParams, so the play record must begin
    // with a complete one. When this returns false the instance is already freed.
    return SND_fn_bSetMultiLayerParams(MultiLayerOf(lVoice),
                                       reinterpret_cast<const SND_tdstVoiceParams*>(pRecord),
                                       &SND_g_MultiLayerParams, nullptr);
}

void MultiLayerStop(s32 lVoice)
{
    SND_tdstMultiLayerInstance* pInstance = MultiLayerOf(lVoice);
    // Layers are stopped before the slots that name them are freed. The voice handle must not be
    // used after this.
    StopMultiLayerLayers(pInstance);
    FreeMultiLayerInstance(pInstance);
}

float MultiLayerGetPosition(s32 lVoice)
{
    const SND_tdstMultiLayerInstance* pInstance = MultiLayerOf(lVoice);
    const SND_tdstResourceLayerOps* pOps = SND_fn_pGetResourceLayerOps();
    // Several layers have no single common position, so only a MultiLayer with exactly one slot,
    // still live, can answer. -1.0 means unknown.
    if (pInstance->pResource->ulSlotCount != 1 || pInstance->pSlots[0] == -1 || !pOps->pfnGetInstancePosition)
        return -1.0f;
    return pOps->pfnGetInstancePosition(pInstance->pSlots[0]);
}

bool MultiLayerUpdate(s32 lVoice, void* pArgument)
{
    // A false result means that the instance has been freed along with its slots.
    return SND_fn_bUpdateMultiLayer(MultiLayerOf(lVoice), pArgument);
}

bool MultiLayerUpdateWaveMarkers(s32 lVoice, void* pMarkers)
{
    const SND_tdstMultiLayerInstance* pInstance = MultiLayerOf(lVoice);
    const SND_tdstResourceLayerOps* pOps = SND_fn_pGetResourceLayerOps();
    // bAll is tested last in the expression below, so a layer that fails does not keep the later
    // ones from being updated. With no live layer the result stays true.
    bool bAll = true;
    for (u32 i = 0; i < pInstance->pResource->ulSlotCount; ++i)
        if (pInstance->pSlots[i] != -1)
            bAll = pOps->pfnUpdateInstanceWaveMarkers &&
                   pOps->pfnUpdateInstanceWaveMarkers(pInstance->pSlots[i], pMarkers) != 0 && bAll;
    return bAll;
}
} // namespace

// The entries are matched to the row's fields by position, so their order must follow the
// declaration of SND_tdstResourceHandlerRow.
const SND_tdstResourceHandlerRow SND_g_stMultiLayerRow = {
    MultiLayerPause,       MultiLayerResume, MultiLayerSetParams,         MultiLayerStop,
    MultiLayerGetPosition, MultiLayerUpdate, MultiLayerUpdateWaveMarkers,
};

// pResource must really be a SND_tdstMultiLayerResource, since it is downcast near the end. A
// block can be relocated only once: a second run would look up the stored address word as if it
// were a resource reference.
bool SND_fn_bRelocateMultiLayer(const void* pRecord, _SND_tdstResource* pResource, u8* pDataBlock,
                                u32 ulDataSize)
{
    const u8* pBytes = static_cast<const u8*>(pRecord);
    const u32 ulLayerCount = SND_fn_ulEntryWord(pBytes, kRecordLayerCountML);
    const u32 ulLayerOffset = SND_fn_ulEntryWord(pBytes, kRecordLayerOffsetML);
    // Everything the bank's offsets name is checked before anything is
    // written in place: the layer count (play refuses more than 16 layers),
    // the layers, each layer's curves and each curve's points.
    if (ulLayerCount > SND_C_ulMaxMultiLayerLayers ||
        !MultiLayerArrayInBlock(ulDataSize, ulLayerOffset, ulLayerCount, sizeof(SND_tdstMultiLayerLayer)))
        return false;
    SND_tdstMultiLayerLayer* pLayers = reinterpret_cast<SND_tdstMultiLayerLayer*>(pDataBlock + ulLayerOffset);
    if (!LayerArraysInDataBlock(pLayers, ulLayerCount, pDataBlock, ulDataSize, false)) return false;

    // The fix-up re-checks each array as it reaches it: records that overlap
    // may have rewritten an offset since.
    const SND_tdstResourceLayerOps* pOps = SND_fn_pGetResourceLayerOps();
    // Keeps the resource words aside, because no offset in the block says what they should be; the
    // comparison after the loop needs them to notice an overwritten one.
    u32 a16_ulResources[SND_C_ulMaxMultiLayerLayers];
    for (u32 i = 0; i < ulLayerCount; ++i)
    {
        SND_tdstMultiLayerLayer& Layer = pLayers[i];
        a16_ulResources[i] =
            appPointerToWord(pOps->pfnGetResource ? pOps->pfnGetResource(Layer.ulResource) : nullptr);
        // A reference that finds no resource is stored as 0 and does not fail the load; play then
        // treats the layer as silent.
        Layer.ulResource = a16_ulResources[i];
        if (!MultiLayerArrayInBlock(ulDataSize, Layer.ulCurveOffset, Layer.ulCurveCount,
                                    sizeof(SND_tdstMultiLayerCurve)))
            return false;
        SND_tdstMultiLayerCurve* pCurves =
            reinterpret_cast<SND_tdstMultiLayerCurve*>(pDataBlock + Layer.ulCurveOffset);
        Layer.ulCurves = appPointerToWord(pCurves);
        Layer.ulCurvesCount = Layer.ulCurveCount;
        for (u32 c = 0; c < Layer.ulCurveCount; ++c)
        {
            if (!MultiLayerArrayInBlock(ulDataSize, pCurves[c].ulPointOffset, pCurves[c].ulPointCount,
                                        sizeof(SND_tdstMultiLayerPoint)))
                return false;
            pCurves[c].ulPoints = appPointerToWord(pDataBlock + pCurves[c].ulPointOffset);
            pCurves[c].ulPointsCount = pCurves[c].ulPointCount;
        }
    }
    // Play reads the addresses and counts written: records that overlap so
    // that one rewrote another are refused here.
    for (u32 i = 0; i < ulLayerCount; ++i)
        if (pLayers[i].ulResource != a16_ulResources[i]) return false;
    if (!LayerArraysInDataBlock(pLayers, ulLayerCount, pDataBlock, ulDataSize, true)) return false;

    // The resource is written only from here on, after the last check, so a refused record leaves
    // it unchanged.
    SND_tdstMultiLayerResource* pMultiLayer = static_cast<SND_tdstMultiLayerResource*>(pResource);
    pMultiLayer->ulId = SND_fn_ulEntryWord(pBytes, 0);
    pMultiLayer->lType = s32(SND_fn_ulEntryWord(pBytes, 4));
    pMultiLayer->lVolume = s32(SND_fn_ulEntryWord(pBytes, kRecordWordML));
    // Bit 0 of the options becomes bit 1 of the flags, and the other flags are kept. With flags
    // 0x9 and options 5: 0x9 & ~2 = 0x9, (5 & 1) << 1 = 2, result 0xB.
    pMultiLayer->ulFlags = (pMultiLayer->ulFlags & ~2u) | (SND_fn_ulEntryWord(pBytes, kRecordOptionsML) & 1)
                                                              << 1;
    pMultiLayer->pLayers = pLayers;
    pMultiLayer->ulLayerCount = ulLayerCount;
    // Play and the parameter update index the slots by layer number, so there must never be fewer
    // slots than layers.
    pMultiLayer->ulSlotCount = ulLayerCount;
    return true;
}

bool SND_fn_bMultiLayerConditionHolds(const SND_tdstMultiLayerLayer* pLayer,
                                      const SND_tdstMultiLayerParams* pValues)
{
    // -1 has to be caught before the bit test, which takes its index modulo 32 and would read bit
    // 31. Without parameter values a layer counts as on.
    if (pLayer->lBitIndex == -1 || !pValues) return true;
    const bool bSet = SND_fn_bTestBit(u32(pLayer->lBitIndex), pValues->ulFlags);
    // For bit index 5 and flags 0x20 the bit is set: the layer is on with ulInverted 0 and off
    // with any other value.
    return pLayer->ulInverted == 0 ? bSet : !bSet;
}

// Curves are applied in order to the same record: volumes add up, pitches multiply and the last
// pan wins. A failure partway leaves the earlier curves applied, so callers pass a copy they can
// discard. pApplied must come in zeroed.
bool fn_bModifyMultiLayerParams(const SND_tdstMultiLayerLayer* pLayers, u32 ulLayer,
                                SND_tdstVoiceParams* pRecord, const SND_tdstMultiLayerParams* pValues,
                                SND_tdstMultiLayerApplied* pApplied)
{
    const SND_tdstMultiLayerLayer& Layer = pLayers[ulLayer];
    const SND_tdstMultiLayerCurve* pCurves = LayerCurvesOf(Layer);
    for (u32 c = 0; c < Layer.ulCurvesCount; ++c)
    {
        const SND_tdstMultiLayerCurve& Curve = pCurves[c];
        // Tested inside the loop so that a layer without curves succeeds even when there are no
        // parameter values.
        if (!pValues) return false;
        if (Curve.ulParameterId > 31)
        {
            SND_fn_vPrintError(
                kParameterCodeML,
                "fn_bModifyMultiLayerParams: Probleme with multilayer, Parameter id is to big");
            return false;
        }
        // Also protects the subtraction below: with a count of 0, ulLast would wrap to a huge
        // index.
        if (Curve.ulPointsCount < 2)
        {
            SND_fn_vPrintError(kStaticCodeML,
                               "fn_bModifyMultiLayerParams: Number of coordinate should be 2 or greater");
            return false;
        }
        const SND_tdstMultiLayerPoint* pPoints =
            appWordToPointer<const SND_tdstMultiLayerPoint>(Curve.ulPoints);
        const u32 ulLast = Curve.ulPointsCount - 1;
        s32 lValue = pValues->a32_lValues[Curve.ulParameterId];
        // Values outside the curve are pulled to its nearest end and reported, so the curve is
        // never extended beyond its points.
        if (lValue < pPoints[0].lX)
        {
            SND_fn_vReportError(kParameterCodeML, kBelowRangeML, kReportLevelML);
            lValue = pPoints[0].lX;
        }
        else if (lValue > pPoints[ulLast].lX)
        {
            SND_fn_vReportError(kParameterCodeML, kAboveRangeML, kReportLevelML);
            lValue = pPoints[ulLast].lX;
        }
        // R: the first point at or past the value; P the one before it.
        u32 r = 0;
        // With points at x = 0, 100 and 200, a value of 150 stops at r = 2 and a value of 100 at r
        // = 1. Because of the clamp, r stays 0 only when the value equals the first x.
        while (r < ulLast && pPoints[r].lX < lValue)
            ++r;
        const SND_tdstMultiLayerPoint& R = pPoints[r];
        // The result stands as it is when the value falls exactly on a point, when the segment is
        // flat or when the run is 0; only the remaining cases interpolate.
        s32 lY = R.lY;
        const s32 lRun = r > 0 ? CurveShift16(CurveSub(R.lX, pPoints[r - 1].lX)) : 0;
        // A run that vanishes in 16.16 (points 65536 apart) has no slope to divide by.
        if (r > 0 && lValue != R.lX && R.lY != pPoints[r - 1].lY && lRun != 0)
        {
            const SND_tdstMultiLayerPoint& P = pPoints[r - 1];
            if (Curve.lTarget == SND_C_lCurvePan)
            {
                // Pan values are plain integers, so y is raised to 16.16 for the slope to keep its
                // fraction, and the sum is shifted back down. From (10, 20) to (20, 120) the slope
                // is 10.0; value 15 gives 20 - 100 + 150 = 70.
                const s32 lSlope = SND_fn_lRatio16(CurveShift16(CurveSub(R.lY, P.lY)), lRun);
                lY = CurveAdd(CurveSub(CurveShift16(P.lY), SND_fn_lMul16(lSlope, CurveShift16(P.lX))),
                              SND_fn_lMul16(lSlope, CurveShift16(lValue))) >>
                     16;
            }
            else
            {
                // Volume and pitch values are already 16.16, so y is not shifted. From -96 dB at x
                // = 0 to 0 dB at x = 96 the slope is 1 dB per step; value 48 gives -96 + 48 - 0 =
                // -48 dB.
                const s32 lSlope = SND_fn_lRatio16(CurveSub(R.lY, P.lY), lRun);
                lY = CurveSub(CurveAdd(P.lY, SND_fn_lMul16(lSlope, CurveShift16(lValue))),
                              SND_fn_lMul16(lSlope, CurveShift16(P.lX)));
            }
        }
        switch (Curve.lTarget)
        {
        case SND_C_lCurveVolume:
            // The curve value is an offset in dB to the caller's level: -90 dB with a curve value
            // of -20 dB would be -110 and is held at -96. There is no upper limit here.
            pRecord->lLevel = CurveAdd(pRecord->lLevel, lY);
            if (pRecord->lLevel < kFloorML) pRecord->lLevel = kFloorML;
            pApplied->bVolume = 1;
            pApplied->lVolume = lY;
            break;
        case SND_C_lCurvePitch:
            // The curve value is a 16.16 factor: 65536 (1.0) times 32768 (0.5) gives 32768, half
            // the pitch.
            pRecord->lPitch = SND_fn_lMul16(pRecord->lPitch, lY);
            pApplied->bPitch = 1;
            pApplied->lPitch = lY;
            break;
        case SND_C_lCurvePan:
            // Pan replaces the caller's value instead of combining with it. Only the low 8 bits
            // are stored in the record, while pApplied keeps the full number.
            pRecord->ucPan = u8(lY);
            pRecord->ulFlags |= SND_C_ulParamsNotPositioned;
            pApplied->bPan = 1;
            pApplied->lPan = lY;
            break;
        default:
            return false;
        }
    }
    return true;
}

s32 SND_fn_lPlayMultiLayer(_SND_tdstResource* pResource, SND_tdstVoiceParams* pRecord, u32 ulOwner,
                           u32 ulArgument, SND_tdstMultiLayerParams* pValues, void* pUserData)
{
    // The type is tested before the downcast, since the layer fields exist only in a MultiLayer
    // resource.
    if (!pResource || pResource->lType != SND_C_lTypeMultiLayer) return -1;
    SND_tdstMultiLayerResource* pMultiLayer = static_cast<SND_tdstMultiLayerResource*>(pResource);
    if (pMultiLayer->ulLayerCount > SND_C_ulMaxMultiLayerLayers) return -1;
    if (pMultiLayer->ulLayerCount == 0)
    {
        SND_fn_vReportError(kStaticCodeML, "\nMULTILAYER : Trying to play a MultiLayer with no layer.\n)",
                            kReportLevelML);
        return -1;
    }
    SND_tdstMultiLayerInstance* pInstance = SND_fn_pAllocFor<SND_tdstMultiLayerInstance>();
    s32* pSlots = pInstance ? static_cast<s32*>(SND_fn_pAlloc(pMultiLayer->ulSlotCount * 4)) : nullptr;
    // Reached when either allocation failed, as the slots are not requested without an instance.
    if (!pSlots)
    {
        SND_fn_vReportError(SND_E_uwNotEnoughMemory, "\nMULTILAYER: Cannot allocate memory for multilayer.\n",
                            kReportLevelML);
        SND_fn_vFreeFor(pInstance);
        return -1;
    }
    // All slots must read -1 before the first layer starts, because the failure path below stops
    // every slot that holds something else.
    for (u32 i = 0; i < pMultiLayer->ulSlotCount; ++i)
        pSlots[i] = -1;
    *pInstance = {pSlots, pMultiLayer, ulOwner};

    const SND_tdstResourceLayerOps* pOps = SND_fn_pGetResourceLayerOps();
    // One scratch copy serves all layers in turn, refilled from the caller's record so that one
    // layer's curves do not reach the next. If it cannot be allocated, bAll is false, no layer
    // starts and the instance is undone.
    SND_tdstVoiceParams* pCopy = SND_fn_pAllocFor<SND_tdstVoiceParams>();
    bool bAll = pCopy != nullptr;
    for (u32 i = 0; bAll && i < pMultiLayer->ulLayerCount; ++i)
    {
        _SND_tdstResource* pLayerResource =
            appWordToPointer<_SND_tdstResource>(pMultiLayer->pLayers[i].ulResource);
        // The slot stays -1 and this is no failure. The test comes before the shaping, so invalid
        // curves on a silent layer do not stop the others from playing.
        if (!pLayerResource) continue; // a silent layer
        *pCopy = *pRecord;
        // Curves that cannot be applied refuse the whole play, unlike in a later parameter update,
        // where the layer carries on with the unshaped record.
        if (!ShapeLayerRecord(pMultiLayer, i, pCopy, pValues) || !pOps->pfnPlayResource)
        {
            bAll = false;
            break;
        }
        pSlots[i] = pOps->pfnPlayResource(pLayerResource, -1, pCopy, ulOwner, ulArgument, pValues, pUserData);
        bAll = pSlots[i] != -1;
    }
    SND_fn_vFreeFor(pCopy);
    // Play is all or nothing: if the third layer fails, the two already started are stopped and
    // the caller gets -1.
    if (!bAll)
    {
        StopMultiLayerLayers(pInstance);
        FreeMultiLayerInstance(pInstance);
        return -1;
    }
    return s32(appPointerToWord(pInstance));
}

// On false the instance is gone, and the caller must drop its handle.
bool SND_fn_bSetMultiLayerParams(SND_tdstMultiLayerInstance* pInstance, const SND_tdstVoiceParams* pRecord,
                                 SND_tdstMultiLayerParams* pValues, void* pUserData)
{
    SND_tdstMultiLayerResource* pMultiLayer = pInstance->pResource;
    bool bAnyAlive = false;
    if (pMultiLayer->lType == SND_C_lTypeMultiLayer)
    {
        const SND_tdstResourceLayerOps* pOps = SND_fn_pGetResourceLayerOps();
        SND_tdstVoiceParams* pCopy = SND_fn_pAllocFor<SND_tdstVoiceParams>();
        for (u32 i = 0; pCopy && i < pMultiLayer->ulLayerCount; ++i)
        {
            // A layer that has ended is not started again; only play puts instances into slots.
            if (pInstance->pSlots[i] == -1) continue;
            *pCopy = *pRecord;
            // Curves that cannot be applied leave the caller's record as it came.
            if (!ShapeLayerRecord(pMultiLayer, i, pCopy, pValues)) *pCopy = *pRecord;
            // A layer that refuses the new parameters is taken as ended: its slot is cleared
            // without a stop call, and the others go on.
            const bool bAlive = pOps->pfnSetInstanceParams &&
                                pOps->pfnSetInstanceParams(pInstance->pSlots[i], pCopy, pValues, pUserData);
            if (bAlive)
                bAnyAlive = true;
            else
                pInstance->pSlots[i] = -1;
        }
        SND_fn_vFreeFor(pCopy);
    }
    if (bAnyAlive) return true;
    // Layers can still be playing here if the type test or a failed allocation kept the loop from
    // running, so they are stopped before their slots are freed.
    StopMultiLayerLayers(pInstance);
    FreeMultiLayerInstance(pInstance);
    return false;
}

bool SND_fn_bUpdateMultiLayer(SND_tdstMultiLayerInstance* pInstance, void* pArgument)
{
    const SND_tdstResourceLayerOps* pOps = SND_fn_pGetResourceLayerOps();
    for (u32 i = 0; i < pInstance->pResource->ulSlotCount; ++i)
    {
        if (pInstance->pSlots[i] == -1) continue;
        // The walk ends at the first layer that still plays, so later layers are not asked in this
        // call. If layer 0 has ended and layer 1 plays, slot 0 becomes -1, the result is true and
        // layer 2 keeps its slot unexamined.
        if (pOps->pfnUpdateInstance && pOps->pfnUpdateInstance(pInstance->pSlots[i], pArgument)) return true;
        pInstance->pSlots[i] = -1;
    }
    // Every slot is -1 by now, so nothing is left to stop and only the memory is released.
    StopMultiLayerLayers(pInstance);
    FreeMultiLayerInstance(pInstance);
    return false;
}

float SND_fn_fGetMultiLayerLength(const _SND_tdstResource* pResource)
{
    const SND_tdstMultiLayerResource* pMultiLayer = static_cast<const SND_tdstMultiLayerResource*>(pResource);
    const SND_tdstResourceLayerOps* pOps = SND_fn_pGetResourceLayerOps();
    // A silent layer (no resource) has no length either.
    const _SND_tdstResource* pLayer =
        pMultiLayer->ulLayerCount == 1
            ? appWordToPointer<const _SND_tdstResource>(pMultiLayer->pLayers[0].ulResource)
            : nullptr;
    // -1.0 means no length is known; this is also the answer for a MultiLayer with no layers or
    // more than one, whatever the lengths of its layers.
    if (!pLayer || !pOps->pfnGetResourceLength) return -1.0f;
    return pOps->pfnGetResourceLength(pLayer);
}
