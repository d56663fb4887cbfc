/*
 * Fills the parameter record of a voice in two steps. SND_fn_vComputeVoiceParams resets it and
 * takes position, velocity, roll-off and audibility from the object's type and its callbacks;
 * SND_fn_vApplyEventParams then adds the event's roll-off, the volumes, pitch, pan and game
 * parameters. The order is fixed, because the second step adds to the level and flags that the
 * first one resets. Levels, pitch factors and coefficients are 16.16 fixed point. Multilayer
 * parameters go to one shared global instead of the record.
 */
#include "sound/zuna/objects/voice_params.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_fixed.h"

#include <cstring>

// Holds only the latest fetch: each event with multilayer parameters overwrites it, so it has to
// be read before the next one is applied.
SND_tdstMultiLayerParams SND_g_MultiLayerParams = {};

namespace
{

// Signed 16.16 product.
s32 Mul16(s32 lA, s32 lB)
{
    // The product needs 64 bits before it is scaled back: 0x20000 x 0x8000 (2.0 x 0.5) gives
    // 0x10000. Division rounds toward zero, where a shift would round negative values down.
    return s32((s64(lA) * s64(lB)) / 65536);
}

// Sums in 64 bits so that two very low levels can't wrap round to a loud one, then stops at the
// floor. The upper end isn't limited here.
s32 AddLevel(s32 lLevel, s32 lAdded)
{
    const s64 Sum = s64(lLevel) + lAdded;
    return Sum < SND_C_lLevelFloor ? SND_C_lLevelFloor : s32(Sum);
}

void ZeroVector(float* pOut)
{
    pOut[0] = pOut[1] = pOut[2] = 0.0f;
}

// The event's own roll-off words, or null for event types without one.
const u32* EventRollOff(const SND_tdstEvent* pEvent)
{
    // The result points into the event, so it is valid only as long as the event is.
    switch (pEvent->lType)
    {
    case 1:
        return &pEvent->a10_ulWords[SND_C_ulPlayRollOffWord];
    case 5:
    case 6:
    case 7:
    case 9:
        return &pEvent->a10_ulWords[SND_C_ulExtraRollOffWord];
    default:
        return nullptr;
    }
}

void ResetChannelOcclusions(SND_tdstChannelOcclusions* pTable)
{
    std::memset(pTable, 0, sizeof(*pTable));
    // A full count over zeroed entries, so a reader of the table still finds an entry for each
    // channel.
    pTable->ulCount = SND_C_ulChannelCount;
}

// A multilayer parameter from the type's callback; -1 is reported and read as 0.
s32 MultiLayerParameter(const CTypeObjectInfos* pType, SND_tdObjectId Object, s32 lIndex, s32 lKind)
{
    // Because -1 is the failure mark, a callback can't use it as a real value.
    const s32 Value = pType->stCallbacks.pfnMultiLayerParameter(Object, lIndex, lKind);
    if (Value != -1) return Value;
    SND_fn_vReportError(
        29, "The parameter returned for this MultiLayer resource is invalid (default value was returned).",
        1);
    return 0;
}

// Coefficients A and B of an Extra input: words 0 and 1 of types 5 to 7, the
// unpacked word (0 pitch, 1 volume, 2 pan) of type 9.
bool Coefficients(const SND_tdstEvent* pEvent, u32 ulInput, s32* pA, s32* pB)
{
    // Types 5 to 7 have a single input, so ulInput matters only for type 9. The result is always
    // true, which lets callers chain this after Wanted in one condition.
    if (pEvent->lType != 9)
    {
        *pA = s32(pEvent->a10_ulWords[0]);
        *pB = s32(pEvent->a10_ulWords[1]);
        return true;
    }
    SND_fn_vUnpackCoefficients(pEvent->a10_ulWords[ulInput], pA, pB);
    return true;
}

// Type 9 can carry three inputs at once; a packed word of 0 means that this one isn't used and its
// callback value isn't asked for.
bool Wanted(const SND_tdstEvent* pEvent, s32 lOwnType, u32 ulInput)
{
    return pEvent->lType == lOwnType || (pEvent->lType == 9 && pEvent->a10_ulWords[ulInput] != 0);
}
} // namespace

// The axes aren't normalised, so their length scales the result. pOut must not be pLocal, whose
// three components are read again for each output.
void SND_fn_vLocalToWorld(const float* pOrigin, const float* pLocal, const float* pAxis1, const float* pAxis2,
                          const float* pAxis3, float* pOut)
{
    for (s32 i = 0; i < 3; ++i)
        pOut[i] = pOrigin[i] + pLocal[0] * pAxis1[i] + pLocal[1] * pAxis2[i] + pLocal[2] * pAxis3[i];
}

bool SND_fn_bTestBit(u32 ulBit, u32 ulWord)
{
    // Masking keeps the shift below 32, where C++ defines it; bit 33 therefore tests bit 1.
    return (ulWord >> (ulBit & 31)) & 1;
}

void SND_fn_vSetBit(u32 ulBit, u32* pWord, s32 lValue)
{
    const u32 Mask = 1u << (ulBit & 31);
    *pWord = lValue ? (*pWord | Mask) : (*pWord & ~Mask);
}

// Run this before the event is applied. It leaves the pitch and the occlusions alone, and those
// hold old contents until the second step writes them.
void SND_fn_vComputeVoiceParams(s32 lEmitter, SND_tdObjectId Object, u32 ulType, SND_tdstVoiceParams* pOut)
{
    const CTypeObjectInfos* Type = SND_fn_pGetObjectTypeOrDefaults(ulType);
    const SND_tdstObjectCallbacks& C = Type->stCallbacks;
    pOut->ulFlags = 0;
    // The middle of the range 0 to 128 to which a pan input is later limited.
    pOut->ucPan = 64;
    // Both must be missing. An emitter without an object still goes through the branch below and
    // skips only the roll-off.
    if (lEmitter == -1 && Object == SND_C_NoObject)
    {
        pOut->ulFlags |= SND_C_ulParamsNotPositioned | SND_C_ulParamsNoDoppler;
        ZeroVector(pOut->a3_fPosition);
        ZeroVector(pOut->a3_fVelocity);
    }
    else
    {
        if (lEmitter != -1)
        {
            // With a nonzero mode the emitter callbacks give final coordinates. With 0 they answer
            // in the object's frame, and the object's origin and axes have to be applied.
            if (Type->lEmitterMode != 0)
            {
                Type->pfnEmitterPosition(Object, lEmitter, pOut->a3_fPosition);
                Type->pfnEmitterVelocity(Object, lEmitter, pOut->a3_fVelocity);
            }
            else
            {
                float Origin[3], Axis1[3], Axis2[3], Axis3[3], Local[3];
                C.pfnPosition(Object, Origin);
                C.pfnAxis1(Object, Axis1);
                C.pfnAxis2(Object, Axis2);
                C.pfnAxis3(Object, Axis3);
                Type->pfnEmitterPosition(Object, lEmitter, Local);
                SND_fn_vLocalToWorld(Origin, Local, Axis1, Axis2, Axis3, pOut->a3_fPosition);
                // Origin is reused for the object's velocity. The emitter's own velocity is turned
                // by the same axes and added to it, so the axes must still hold the values fetched
                // above.
                C.pfnVelocity(Object, Origin);
                Type->pfnEmitterVelocity(Object, lEmitter, Local);
                SND_fn_vLocalToWorld(Origin, Local, Axis1, Axis2, Axis3, pOut->a3_fVelocity);
            }
        }
        else
        {
            if (C.pfnObjectData)
            {
                C.pfnObjectData(Object, pOut->a64_ucObjectData);
                // A sound with object data gets no Doppler, whatever the sound speed is.
                pOut->ulFlags |= SND_C_ulParamsNoDoppler;
            }
            C.pfnPosition(Object, pOut->a3_fPosition);
            C.pfnVelocity(Object, pOut->a3_fVelocity);
            if (SND_fn_lGetSoundSpeed() == 0) pOut->ulFlags |= SND_C_ulParamsNoDoppler;
        }
        // Without an object the roll-off fields keep whatever the record held before.
        if (Object != SND_C_NoObject) SND_fn_vComputeTypeRollOff(Object, ulType, pOut);
    }
    pOut->ulExtraValid = 0;
    u32 Entry = 0;
    // Stops at the record's capacity even if the list is longer. Entries past the last listener
    // aren't cleared.
    for (SND_tdstListener* Listener = SND_fn_pFirstListener(); Listener && Entry < SND_C_ulMaxListeners;
         Listener = Listener->pNext, ++Entry)
    {
        pOut->a1_stListeners[Entry].pMicro = Listener->pMicro;
        pOut->a1_stListeners[Entry].lAudibility =
            Object == SND_C_NoObject ? 1 : C.pfnAudibility(Object, Listener);
    }
    pOut->lLevel = 0;
}

// Clears its own mark first, so it can run again on a record in use and drop a roll-off that the
// type no longer gives.
void SND_fn_vComputeTypeRollOff(SND_tdObjectId Object, u32 ulType, SND_tdstVoiceParams* pRecord)
{
    const CTypeObjectInfos* Type = SND_fn_pGetObjectTypeOrDefaults(ulType);
    pRecord->ulFlags &= ~SND_C_ulParamsTypeRollOff;
    SND_tdstChannelRollOffs& Channels = pRecord->stChannelRollOffs;
    Channels.ulCount = SND_C_ulChannelCount;
    // Entries that the game doesn't fill keep their own channel number and -1 in each field.
    for (u32 i = 0; i < SND_C_ulChannelCount; ++i)
        Channels.a11_stChannels[i] = {i, {-1, -1, -1, -1}};
    // Zeroed first, so a callback that answers yes without filling it in gives a count of 0 and
    // changes no entry.
    SND_tdstChannelRollOffParams Given{};
    if (Type->pfnChannelRollOff && Type->pfnChannelRollOff(Object, &Given))
    {
        // The count comes from the game: no more entries than the table holds.
        const u32 Count = Given.ulCount < SND_C_ulChannelCount ? Given.ulCount : SND_C_ulChannelCount;
        for (u32 i = 0; i < Count; ++i)
        {
            Channels.a11_stChannels[i].ulChannel = Given.a11_stChannels[i].ulChannel;
            SND_fn_vConvertRollOff(&Given.a11_stChannels[i].stRollOff, &Channels.a11_stChannels[i].stRollOff);
        }
        pRecord->ulFlags |= SND_C_ulParamsTypeRollOff;
    }
    // -2 means that no roll-off was given. It stays unless the callback exists and answers
    // nonzero.
    pRecord->stRollOff = {-2, -2, -2, -2};
    SND_tdstRollOffParams RollOff{};
    if (Type->pfnRollOff && Type->pfnRollOff(Object, &RollOff))
    {
        SND_fn_vConvertRollOff(&RollOff, &pRecord->stRollOff);
        pRecord->ulFlags |= SND_C_ulParamsTypeRollOff;
    }
}

void SND_fn_vApplyEventRollOff(const SND_tdstEvent* pEvent, SND_tdstVoiceParams* pRecord)
{
    // Done before the early returns below, so channel fields left at -1 become -2 for event types
    // without roll-off words too.
    for (auto& Channel : pRecord->stChannelRollOffs.a11_stChannels)
        for (s32* Field : {&Channel.stRollOff.DistSatur, &Channel.stRollOff.BackGround,
                           &Channel.stRollOff.TransitLinear, &Channel.stRollOff.DistInaudible})
            if (*Field == -1) *Field = -2;
    const u32* Words = EventRollOff(pEvent);
    if (!Words) return;
    const s32 Own[4] = {s32(Words[0]), s32(Words[1]), s32(Words[2]), s32(Words[3])};
    // Four times -2 keeps the type's roll-off. A single given word replaces it as a whole:
    // {196608, -2, -2, -2} gives a DistSatur of 3.0 and defaults for the rest, with nothing taken
    // from the type.
    if (Own[0] == -2 && Own[1] == -2 && Own[2] == -2 && Own[3] == -2) return;
    SND_tdstRollOff Defaults;
    SND_fn_vInitRollOff(&Defaults);
    pRecord->stRollOff = {
        Own[0] == -2 ? Defaults.DistSatur : Own[0], Own[1] == -2 ? Defaults.BackGround : Own[1],
        Own[2] == -2 ? Defaults.TransitLinear : Own[2], Own[3] == -2 ? Defaults.DistInaudible : Own[3]};
    pRecord->ulFlags |= SND_C_ulParamsTypeRollOff;
}

// Needs a freshly computed record: volumes are added to lLevel, so a second call on the same
// record would count them twice. The pitch is set anew each time.
void SND_fn_vApplyEventParams(SND_tdstEventContext* pInstance, SND_tdstVoiceParams* pRecord)
{
    const SND_tdstEvent* Event = pInstance->pEvent;
    const SND_tdObjectId Object = pInstance->Object;
    const CTypeObjectInfos* Type = SND_fn_pGetObjectTypeOrDefaults(pInstance->ulType);
    const SND_tdstObjectCallbacks& C = Type->stCallbacks;

    SND_fn_vApplyEventRollOff(Event, pRecord);
    if (!(Event->ulFlags & SND_C_ulEventDoppler)) pRecord->ulFlags |= SND_C_ulParamsNoDoppler;
    if (!(Event->ulFlags & SND_C_ulEventPositioned)) pRecord->ulFlags |= SND_C_ulParamsNotPositioned;

    if (Type->pVolumeGroup) pRecord->lLevel = AddLevel(pRecord->lLevel, Type->pVolumeGroup->lLevel);
    // Passing true asks for the level at this moment of a running fade; for an object, this read
    // also removes an entry whose fade has ended at 0 dB.
    const s32 TypeVolume = SND_fn_lGetTypeVolume(pInstance->ulType, true);
    const s32 ObjectVolume = SND_fn_lGetObjectVolume(Object, pInstance->ulType, true);
    if (TypeVolume != 0 || ObjectVolume != 0)
        pRecord->lLevel = AddLevel(AddLevel(pRecord->lLevel, TypeVolume), ObjectVolume);

    pRecord->lPitch = pInstance->lPitchFactor;
    // Only type 1 has a pitch factor in word 3; 1.0 is skipped as it would change nothing.
    if (Event->lType == 1 && s32(Event->a10_ulWords[3]) != SND_C_lOne16)
        pRecord->lPitch = Mul16(pRecord->lPitch, s32(Event->a10_ulWords[3]));

    s32 PitchA = 0, PitchB = 0, VolumeA = 0, VolumeB = 0, PanA = 0, PanB = 0;
    // Coefficients are read only for a wanted input; the others stay 0 and aren't used further
    // down.
    const bool WantPitch = Wanted(Event, 5, 0) && Coefficients(Event, 0, &PitchA, &PitchB);
    const bool WantVolume = Wanted(Event, 6, 1) && Coefficients(Event, 1, &VolumeA, &VolumeB);
    const bool WantPan = Wanted(Event, 7, 2) && Coefficients(Event, 2, &PanA, &PanB);
    if (WantPitch || WantVolume || WantPan)
    {
        float Pitch = 0.0f, Volume = 0.0f, Pan = 0.0f;
        const SND_tdstEventInfo Info = {Event, pInstance};
        // One call serves the wanted inputs together, and null tells the callback which ones to
        // leave out.
        C.pfnExtraValues(Object, &Info, WantPitch ? &Pitch : nullptr, WantVolume ? &Volume : nullptr,
                         WantPan ? &Pan : nullptr);
        if (WantPitch)
        {
            // Input 0.5, A 2.0, B 0.25 and a pitch so far of 2.0 give (1.0 + 0.25) x 2.0 = 2.5, or
            // 163840. A result of exactly 0 is refused as well as a negative one.
            s32 P = Mul16(Mul16(s32(Pitch * 65536.0f), PitchA) + PitchB, pRecord->lPitch);
            if (P < 1)
            {
                SND_fn_vReportError(
                    SND_E_uwWarning,
                    "The resulting pitch of the Extra_Pitch event callback was below 0. Verify "
                    "Coefficient A and B of the Extra Pitch (or Extra All) event",
                    1);
                P = SND_C_lOne16;
            }
            pRecord->lPitch = P;
        }
        if (WantVolume)
        {
            // Input -12, A 0.5 and B -1 dB give -7 dB, which is added. A result above 0 dB is
            // dropped, so this input can only lower the level.
            const s32 V = Mul16(s32(Volume * 65536.0f), VolumeA) + VolumeB;
            if (V < SND_C_lLevelFloor)
                pRecord->lLevel = SND_C_lLevelFloor;
            else if (V <= 0)
                pRecord->lLevel = AddLevel(pRecord->lLevel, V);
        }
        if (WantPan)
        {
            // The fraction is cut off before limiting: 63.9 becomes 63 and -0.5 becomes 0.
            const s32 Whole = (Mul16(s32(Pan * 65536.0f), PanA) + PanB) / SND_C_lOne16;
            pRecord->ucPan = u8(Whole < 0 ? 0 : Whole > 128 ? 128 : Whole);
            pRecord->ulFlags |= SND_C_ulParamsNotPositioned;
        }
    }

    // The valid mark prevents a second fetch into the same record until it is computed again.
    if ((Event->ulFlags & SND_C_ulEventExtraParams) && !pRecord->ulExtraValid)
        SND_fn_vFetchExtraParams(pInstance, pRecord);
    if (Event->ulMultiLayerValues || Event->ulMultiLayerFlags)
        SND_fn_vFetchMultiLayerParams(Object, pInstance->ulType, pInstance);
    // A callback that answers 0 may have written part of the table already, so the reset covers
    // that case as well as a missing callback.
    if (!C.pfnChannelOcclusions || !C.pfnChannelOcclusions(Object, &pRecord->stChannelOcclusions))
        ResetChannelOcclusions(&pRecord->stChannelOcclusions);
    C.pfnOcclusion(Object, &pRecord->stOcclusion);
}

void SND_fn_vFetchExtraParams(SND_tdstEventContext* pInstance, SND_tdstVoiceParams* pRecord)
{
    const SND_tdstEvent* Event = pInstance->pEvent;
    const CTypeObjectInfos* Type = SND_fn_pGetObjectTypeOrDefaults(pInstance->ulType);
    u32 Mask = Event->ulLaterExtraMask;
    // The first fetch of an instance uses its own mask and marks the instance; each later one uses
    // the other mask. The mark lives in the instance, so recomputing the record doesn't bring the
    // first mask back.
    if (!(pInstance->ulFlags & SND_C_ulInstanceExtraRead))
    {
        Mask = Event->ulFirstExtraMask;
        pInstance->ulFlags |= SND_C_ulInstanceExtraRead;
    }
    // Slots outside the mask keep their earlier values. With an empty mask the record isn't marked
    // valid.
    for (u32 i = 0; i < SND_C_ulExtraParamCount; ++i)
        if (SND_fn_bTestBit(i, Mask))
        {
            pRecord->a14_lExtra[i] = Type->stCallbacks.pfnGameParameter(pInstance->Object, s32(i));
            pRecord->ulExtraValid = 1;
        }
}

void SND_fn_vFetchMultiLayerParams(SND_tdObjectId Object, u32 ulType, const SND_tdstEventContext* pInstance)
{
    const SND_tdstEvent* Event = pInstance->pEvent;
    const CTypeObjectInfos* Type = SND_fn_pGetObjectTypeOrDefaults(ulType);
    // Parameters outside the mask are written as 0, so nothing from the previous event remains in
    // the table.
    for (u32 i = 0; i < 32; ++i)
        SND_g_MultiLayerParams.a32_lValues[i] =
            SND_fn_bTestBit(i, Event->ulMultiLayerValues) ? MultiLayerParameter(Type, Object, s32(i), 0) : 0;
    SND_g_MultiLayerParams.ulFlags = 0;
    // An index in both masks is asked twice, as kind 0 for its value and as kind 1 for its flag. A
    // refused -1 arrives here as 0 and leaves the bit clear.
    for (u32 i = 0; i < 32; ++i)
        if (SND_fn_bTestBit(i, Event->ulMultiLayerFlags))
            SND_fn_vSetBit(i, &SND_g_MultiLayerParams.ulFlags, MultiLayerParameter(Type, Object, s32(i), 1));
}
