/*
 * Reduces a play record to pitch, volume and pan. SND_fn_vComputeMixParams lets the resource
 * override the caller's pan mode, SND_fn_vMixParamsForMode stores the mode and takes the 2D,
 * no-microphone or 3D path, and StorePan writes the pan in the shape that mode calls for. The 3D
 * path and the route functions read the head of the microphone list, which is kept in step with a
 * separate counter. SND_fn_bInit3D empties both, so it has to run before microphones are created.
 */
#include "sound/zuna/objects/snd_mix_params.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_fixed.h"
#include "sound/zuna/base/snd_math.h"
#include "sound/zuna/base/snd_memory.h"

#include <cstring>

namespace
{
constexpr s32 LevelFloor = -0x600000; // -96 dB
constexpr float SpeakerDistance = 10.0f;

SND_tdstMicrophoneList GMicrophones = {};
// May be nonzero only while the list has a head: Mix3D reads through GMicrophones.pHead without a
// test of its own.
s32 GMicrophoneCounter = 0;
// SND_fn_bInit3D leaves this set, so the warning is printed once per run of the program.
bool GNoMicrophoneWarned = false;
// 0xC0000 is 12.0, so with unit axes a virtual speaker 10 units away lies inside the full-level
// range. The last two distances are 1/65536 and 2/65536 larger, which keeps saturation below
// transition below inaudible.
SND_tdstRollOff GSpeakerRollOff = {0xC0000, -1, 0xC0001, 0xC0002};

// {cosine, sine} of 0, 30, 45, 90, 120 and 135 degrees, by layout type.
constexpr float SpeakerAngles[6][2] = {{1.0f, 0.0f}, {0.8660254f, 0.5f},  {0.70710677f, 0.70710677f},
                                       {0.0f, 1.0f}, {-0.5f, 0.8660254f}, {-0.70710677f, 0.70710677f}};

float Dot(const float* pA, const float* pB)
{
    return pA[0] * pB[0] + pA[1] * pB[1] + pA[2] * pB[2];
}

// Reads the mode already stored in pOut. Modes 0 and 1 write one or two bytes and leave the rest
// of the word as it was; mode 2 replaces the whole word.
void StorePan(MixParams* pOut, u8 ucPan, u8 ucSecond, s32 lDirection)
{
    switch (pOut->lPanMode)
    {
    case SND_C_lPanStereo:
        pOut->a4_ucPan[0] = ucPan;
        break;
    case SND_C_lPanFrontBack:
        pOut->a4_ucPan[0] = ucPan;
        pOut->a4_ucPan[1] = ucSecond;
        break;
    case SND_C_lPanDirection:
        pOut->lPanWord = lDirection;
        break;
    default:
        break;
    }
}

void Mix2D(const SND_tdstPlayRecord* pRecord, MixParams* pOut)
{
    pOut->lPitch = pRecord->lPitch;
    pOut->lVolume = pRecord->lVolume;
    // In direction mode this would store 0 and lose the record's pan, which is why
    // SND_fn_vComputeMixParams switches a 2D record to stereo first.
    StorePan(pOut, u8(pRecord->ulPan), 0, 0);
}

void MixWithoutMicrophone(MixParams* pOut)
{
    pOut->lPitch = 0x10000;
    // 0 dB is full level, not silence; the record's own pitch and volume are not used here.
    pOut->lVolume = 0;
    if (!GNoMicrophoneWarned)
    {
        GNoMicrophoneWarned = true;
        SND_fn_vPrintError(SND_E_uwWarning, "You should define a microphone to play a 3D Sound");
    }
    StorePan(pOut, 64, 0, 0);
}

// The first entry that names the microphone decides, and a microphone the record does not list
// counts as not heard.
bool IsHeardBy(const SND_tdstPlayRecord* pRecord, const SND_tdstMicrophone* pMicrophone)
{
    // The count is the caller's; the record has room for so many entries.
    const u32 Count = pRecord->ulMicrophoneCount < SND_C_ulRecordMicrophones ? pRecord->ulMicrophoneCount
                                                                             : SND_C_ulRecordMicrophones;
    for (u32 i = 0; i < Count; ++i)
        if (pRecord->a1_stMicrophones[i].pMicrophone == pMicrophone)
            return pRecord->a1_stMicrophones[i].lEnabled != 0;
    return false;
}

void Mix3D(const SND_tdstPlayRecord* pRecord, MixParams* pOut)
{
    const SND_tdstMicrophone* Mic = GMicrophones.pHead;
    // These values stand when the head microphone is undescribed or not enabled by the record: the
    // sound then plays centred at its own pitch and volume, not muted.
    float Doppler = 1.0f;
    s32 Attenuation = 0;
    u8 Pan = 64, Second = 0;
    s32 Direction = 0;
    if (!(Mic->ulFlags & SND_C_ulMicrophoneUndescribed) && IsHeardBy(pRecord, Mic))
    {
        const float* Source = pRecord->a3_fPosition;
        const float D[3] = {Source[0] - Mic->a3_fPosition[0], Source[1] - Mic->a3_fPosition[1],
                            Source[2] - Mic->a3_fPosition[2]};
        const float Distance = SND_fn_fVectorLength(D);
        Attenuation = (pRecord->ulFlags & SND_C_ulRecordOwnRollOff)
                          ? SND_fn_lRollOff(&pRecord->stRollOff, Distance)
                          : SND_fn_lRollOffByDistance(Distance);
        switch (pOut->lPanMode)
        {
        case SND_C_lPanStereo:
            Pan = SND_fn_ucStereoPan(Source, Mic->a3_fPosition, Mic->a3_fFront, Mic->a3_fSide);
            break;
        case SND_C_lPanFrontBack:
            Pan = SND_fn_ucStereoPan(Source, Mic->a3_fPosition, Mic->a3_fFront, Mic->a3_fSide);
            Second = SND_fn_ucFrontBackPan(Source, Mic->a3_fPosition, Mic->a3_fFront);
            break;
        case SND_C_lPanDirection:
            Direction = s32(fGetDirection(Source) * 360.0f);
            break;
        default:
            break;
        }
        if (!(pRecord->ulFlags & SND_C_ulRecordNoDoppler))
            Doppler =
                SND_fn_fDopplerFactor(Source, pRecord->a3_fVelocity, Mic->a3_fPosition, Mic->a3_fVelocity);
    }
    pOut->lPitch = SND_fn_lMul16(s32(Doppler * 65536.0f), pRecord->lPitch);
    // Decibels add where amplitudes multiply: -50 dB of roll-off on a record at -60 dB makes -110
    // dB, raised to the floor.
    const s32 Volume = Attenuation + pRecord->lVolume;
    pOut->lVolume = Volume < LevelFloor ? LevelFloor : Volume;
    StorePan(pOut, Pan, Second, Direction);
}

void Describe(SND_tdstMicrophone* pMicrophone, const void* pDescription)
{
    // Works because a microphone begins with the description's four vectors in the same order. The
    // flags and links behind them stay untouched, so neither struct may be reordered by itself.
    std::memcpy(pMicrophone, pDescription, sizeof(SND_tdstMicrophoneDescription));
}

u32 ChannelsOf(const _SND_tdstResource* pResource)
{
    switch (pResource->lType)
    {
    case SND_C_lTypeSample:
    case SND_C_lTypeSampleVariant:
        return SND_fn_ulSampleChannels(static_cast<const SND_tdstSampleResource*>(pResource));
    case SND_C_lTypeMultitrack:
    {
        const SND_tdstTrackTable& Tracks =
            static_cast<const SND_tdstMultitrackResource*>(pResource)->stTracks;
        u32 Most = 0;
        for (u32 i = 0; i < Tracks.ulCount; ++i)
            if (Tracks.pEntries[i].ulChannels > Most) Most = Tracks.pEntries[i].ulChannels;
        return Most;
    }
    default:
        return 0;
    }
}

// A track of a multitrack resource with two or more channels.
bool IsStereoTrack(const _SND_tdstResource* pResource, s32 lChannel)
{
    if (pResource->lType != SND_C_lTypeMultitrack || lChannel == -1) return false;
    const SND_tdstTrackTable& Tracks = static_cast<const SND_tdstMultitrackResource*>(pResource)->stTracks;
    // The track table's size comes from the bank; a channel past it has no track.
    if (lChannel < 0 || u32(lChannel) >= Tracks.ulCount) return false;
    return Tracks.pEntries[lChannel].ulChannels >= 2;
}
} // namespace

s32 SND_fn_lGetResourceChannelLayout(const _SND_tdstResource* pResource)
{
    const u32 Channels = pResource ? ChannelsOf(pResource) : 0;
    // Null, other resource types, an empty track table and more than two channels all answer 3.
    return Channels == 1 ? 1 : Channels == 2 ? 2 : 3;
}

void SND_fn_vComputeMixParams(const SND_tdstPlayRecord* pRecord, s32 lPanMode, MixParams* pOut,
                              const _SND_tdstResource* pResource, s32 lChannel)
{
    s32 Mode = lPanMode;
    bool Centre = false;
    if (pResource)
    {
        // A sample variant does not match here and keeps the caller's mode. Any channel count but
        // one forces stereo.
        if (pResource->lType == SND_C_lTypeSample && SND_fn_lGetResourceChannelLayout(pResource) != 1)
        {
            Mode = SND_C_lPanStereo;
            const u32 Flags = static_cast<const SND_tdstSampleResource*>(pResource)->ulSampleFlags;
            Centre = !(Flags & SND_C_ulSampleKeepsPan);
        }
        else if (IsStereoTrack(pResource, lChannel))
        {
            Mode = SND_C_lPanStereo;
            Centre = true;
        }
    }
    if (Mode == SND_C_lPanDirection && (pRecord->ulFlags & SND_C_ulRecord2D)) Mode = SND_C_lPanStereo;
    SND_fn_vMixParamsForMode(pRecord, pOut, Mode);
    // Has to follow the mixing, which would otherwise overwrite the byte.
    if (Centre) pOut->a4_ucPan[0] = 64;
}

void SND_fn_vMixParamsForMode(const SND_tdstPlayRecord* pRecord, MixParams* pOut, s32 lPanMode)
{
    // Stored before mixing, since Mix3D and StorePan read the mode back from pOut.
    pOut->lPanMode = lPanMode;
    if (pRecord->ulFlags & SND_C_ulRecord2D)
        Mix2D(pRecord, pOut);
    else if (GMicrophoneCounter == 0)
        MixWithoutMicrophone(pOut);
    else
        Mix3D(pRecord, pOut);
}

// Projects the offset from the head microphone on its front and side axes and takes the angle of
// the two lengths. Points on an axis are answered first, which also avoids dividing by zero.
float fGetDirection(const float* pPosition)
{
    const SND_tdstMicrophone* Mic = GMicrophones.pHead;
    if (!Mic) return 0.0f;
    const float D[3] = {pPosition[0] - Mic->a3_fPosition[0], pPosition[1] - Mic->a3_fPosition[1],
                        pPosition[2] - Mic->a3_fPosition[2]};
    const float X = Dot(D, Mic->a3_fFront);
    const float Y = Dot(D, Mic->a3_fSide);
    if (X == 0.0f && Y == 0.0f) return 0.0f;
    if (X == 0.0f) return Y > 0.0f ? 0.25f : 0.75f;
    if (Y == 0.0f) return X > 0.0f ? 0.0f : 0.5f;
    const float T = SND_fn_fAtanTurns(Y / X);
    // The arctangent is the same for opposite quadrants, so the sign of Y separates them. X = 1, Y
    // = -1 gives -0.125 and becomes 0.875; X = -1, Y = 1 gives -0.125 too and becomes 0.375.
    if (T < 0.0f) return Y <= 0.0f ? T + 1.0f : T + 0.5f;
    // X and Y share a sign here: both 1 stays 0.125, both -1 becomes 0.625.
    if (T > 0.0f) return Y < 0.0f ? T + 0.5f : T;
    // A ratio too small for the table: the source lies along the front axis,
    // ahead or behind.
    return X > 0.0f ? 0.0f : 0.5f;
}

void vGetDefaultRoute(float* pOut)
{
    const SND_tdstMicrophone* Mic = GMicrophones.pHead;
    for (s32 i = 0; i < 3; ++i)
        pOut[i] = Mic ? Mic->a3_fPosition[i] : 0.0f;
}

// Turns the front axis towards the negative side axis for codes 1 and 3, the positive one for 2
// and 4. With the microphone at the origin, front (0, 1, 0) and side (1, 0, 0), code 2 with type 1
// gives (5, 8.66, 0). Codes 0 and 5 ignore the type, and an unknown code gives the world origin.
void vGetSpeakerRoute(float* pOut, s32 lLayoutCode, s32 lLayoutType)
{
    const SND_tdstMicrophone* Mic = GMicrophones.pHead;
    // The layout type comes from the bank's track entry: one outside the angle
    // table faces ahead.
    const float* Angle = SpeakerAngles[lLayoutType >= 0 && lLayoutType < 6 ? lLayoutType : 0];
    const float C = Angle[0], S = Angle[1];
    for (s32 i = 0; i < 3; ++i)
    {
        if (!Mic)
        {
            pOut[i] = 0.0f;
            continue;
        }
        const float P = Mic->a3_fPosition[i], F = Mic->a3_fFront[i], Side = Mic->a3_fSide[i];
        switch (lLayoutCode)
        {
        case 0:
            pOut[i] = P + F * SpeakerDistance;
            break;
        case 1:
        case 3:
            pOut[i] = P + (F * C - Side * S) * SpeakerDistance;
            break;
        case 2:
        case 4:
            pOut[i] = P + (F * C + Side * S) * SpeakerDistance;
            break;
        case 5:
            pOut[i] = P + F;
            break;
        default:
            pOut[i] = 0.0f;
            break;
        }
    }
}

const SND_tdstRollOff* pGetDefaultCurves()
{
    return &GSpeakerRollOff;
}

bool SND_fn_bInit3D()
{
    GMicrophoneCounter = 0;
    GMicrophones = {};
    GSpeakerRollOff = {0xC0000, -1, 0xC0001, 0xC0002};
    return true;
}

void* SND_fn_pNewMicrophone(const void* pDescription)
{
    SND_tdstMicrophone* Mic = SND_fn_pAllocFor<SND_tdstMicrophone>();
    *Mic = {};
    // Appending at the tail keeps the oldest microphone at the head, so a new one does not take
    // over the 3D computation.
    Mic->pPrevious = GMicrophones.pTail;
    Mic->pList = &GMicrophones;
    if (GMicrophones.pTail)
        GMicrophones.pTail->pNext = Mic;
    else
        GMicrophones.pHead = Mic;
    GMicrophones.pTail = Mic;
    ++GMicrophones.lCount;
    if (pDescription)
        Describe(Mic, pDescription);
    else
        Mic->ulFlags |= SND_C_ulMicrophoneUndescribed;
    ++GMicrophoneCounter;
    return Mic;
}

// Addresses are compared along the list, so a pointer that is not in it is ignored and never
// written through.
void SND_fn_vDescribeMicrophone(void* pMicrophone, const void* pDescription)
{
    for (SND_tdstMicrophone* Mic = GMicrophones.pHead; Mic; Mic = Mic->pNext)
        if (Mic == pMicrophone)
        {
            Mic->ulFlags &= ~SND_C_ulMicrophoneUndescribed;
            Describe(Mic, pDescription);
            return;
        }
}

// Deleting the head hands the 3D computation to the next microphone. The pointer is not looked up,
// so it must be one still in the list.
void SND_fn_vDeleteMicrophone(void* pMicrophone)
{
    SND_tdstMicrophone* Mic = static_cast<SND_tdstMicrophone*>(pMicrophone);
    if (!Mic) return;
    SND_tdstMicrophoneList* List = Mic->pList;
    if (List)
    {
        if (Mic->pPrevious)
            Mic->pPrevious->pNext = Mic->pNext;
        else
            List->pHead = Mic->pNext;
        if (Mic->pNext)
            Mic->pNext->pPrevious = Mic->pPrevious;
        else
            List->pTail = Mic->pPrevious;
        --List->lCount;
    }
    SND_fn_vFreeFor(Mic);
    --GMicrophoneCounter;
}
