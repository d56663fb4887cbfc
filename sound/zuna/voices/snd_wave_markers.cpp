/*
 * Turns the play position of a voice into marker occurrences, queued for the subject registered
 * under the pair's key. bReportMarkersUpTo compares the new position with lMarkerPosition and
 * hands the stretch between them to bReportMarkersInInterval, which searches the marker list. A
 * theme's list changes with its parts, so bFlushThemePartMarkers reports the rest of the previous
 * part and restarts the position at 0.
 */
#include "sound/zuna/voices/snd_wave_markers.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_math.h"
#include "sound/zuna/sources/snd_descriptors.h"
#include "sound/zuna/sources/snd_theme_tool.h"

SND_tdstWaveMarkerRegistry* SND_g_pWaveMarkerRegistry = nullptr;

namespace
{
constexpr float kEndOfSoundSeconds = 28672.0f;

// Themes and silences give null. bReportMarkersUpTo takes that as nothing to report, while
// bFlushThemePartMarkers answers false.
const SND_tdstWaveMarkerList* OwnList(const _SND_tdstResource* pResource)
{
    if (!pResource) return nullptr;
    if (pResource->lType == SND_C_lTypeSample)
        return &static_cast<const SND_tdstSampleResource*>(pResource)->stMarkers;
    if (pResource->lType == SND_C_lTypeMultitrack)
        return &static_cast<const SND_tdstMultitrackResource*>(pResource)->stMarkers;
    return nullptr;
}

// Drops the fraction below 1/65536: 1.5 seconds gives 98304. The result fits only below 32768
// seconds.
s32 To16(float fSeconds)
{
    return s32(fSeconds * 65536.0f);
}

bool Failed()
{
    SND_fn_vReportError(0, "", 1);
    return false;
}
} // namespace

bool bHasWaveMarkers(const _SND_tdstResource* pResource)
{
    // Answers true without looking at any list, because the list in use depends on the part being
    // played.
    if (pResource && pResource->lType == SND_C_lTypeTheme) return true;
    const SND_tdstWaveMarkerList* pList = OwnList(pResource);
    return pList && pList->ulCount != 0;
}

const SND_tdstWaveMarkerList* pGetWaveMarkerList(const CVoice* pVoice)
{
    if (!pVoice || !pVoice->pResource) return nullptr;
    if (pVoice->pResource->lType != SND_C_lTypeTheme) return OwnList(pVoice->pResource);
    const TThemeTool* pTheme = static_cast<const TThemeTool*>(pVoice->pTool);
    if (!pTheme) return nullptr;
    // During a fade the markers still come from the part being left.
    return OwnList(pTheme->lFading ? pTheme->pPreviousPart : pTheme->pResource);
}

bool bReportMarkersUpTo(CVoice* pVoice, const SND_tdstWaveMarkerPair& Pair,
                        const SND_tdstWaveMarkerList* pList, float fPosition)
{
    if (!SND_g_oVoiceManager.ulInitialised) return false;
    if (!pVoice->bHasWaveMarkers || !pList || pList->ulCount == 0) return true;
    const s32 lLast = pVoice->lMarkerPosition;
    if (fPosition == -1.0f)
    {
        pVoice->lMarkerPosition = 0;
        return true;
    }
    const bool bFinished = fPosition == -2.0f;
    const s32 lEnd = bFinished ? SND_C_lEndOfSound : To16(fPosition);
    const s32 lKind = bFinished ? 1 : 4;
    // Stored before reporting, so a stretch that fails is not tried again. The finished value is
    // -2.0 in 16.16, the same number as the finished answer.
    pVoice->lMarkerPosition = bFinished ? -0x20000 : lEnd;
    if (lLast <= lEnd) return bReportMarkersInInterval(pList, lLast, lEnd, lKind, Pair) || Failed();
    // The position went back: only a looping sound may do that.
    if (!SND_fn_bIsLooping(pVoice->pResource)) return Failed();
    // The sound has wrapped, so the stretch is split. Going from 9.5 to 2.5 seconds with a loop
    // start of 2.0 reports 9.5 to the end, then 2.0 to 2.5.
    if (!bReportMarkersInInterval(pList, lLast, SND_C_lEndOfSound, 1, Pair)) return Failed();
    const s32 lLoopStart = lGetLoopStart(pVoice);
    if (lLoopStart < lEnd && !bReportMarkersInInterval(pList, lLoopStart, lEnd, 4, Pair)) return Failed();
    return true;
}

bool bFlushThemePartMarkers(CVoice* pVoice, const SND_tdstWaveMarkerPair& Pair)
{
    if (!pVoice || !pVoice->bHasWaveMarkers) return true;
    // The cast is not checked against the resource type, so a voice with markers must be a theme
    // voice here.
    const TThemeTool* pTheme = static_cast<const TThemeTool*>(pVoice->pTool);
    const _SND_tdstResource* pPart = pTheme ? pTheme->pPreviousPart : nullptr;
    if (!pPart) return false;
    // Handled apart because a silence has no list and would fail the test below.
    if (pPart->lType == SND_C_lTypeSilence)
    {
        pVoice->lMarkerPosition = 0;
        return true;
    }
    const SND_tdstWaveMarkerList* pList = OwnList(pPart);
    if (!pList) return false;
    const bool bReported =
        bReportMarkersInInterval(pList, pVoice->lMarkerPosition, SND_C_lEndOfSound, 1, Pair);
    pVoice->lMarkerPosition = 0;
    return bReported || Failed();
}

bool bReportMarkersInInterval(const SND_tdstWaveMarkerList* pList, s32 lFrom, s32 lTo, s32 lKind,
                              const SND_tdstWaveMarkerPair& Pair)
{
    if (Pair.lKey == -1) return false;
    SND_tdstRange Interval;
    bool bValid = false;
    SND_fn_vInitRange(&Interval, &lKind, &bValid, float(lFrom) / 65536.0f, float(lTo) / 65536.0f);
    if (!bValid)
    {
        SND_fn_vPrintError(0, "");
        return false;
    }
    const auto* pEntries = static_cast<const SND_tdstWaveMarkerEntry*>(pList->pEntries);
    bool bInside = false;
    for (u32 i = 0; i < pList->ulCount; ++i)
    {
        if (!SND_fn_bIsInRange(&Interval, pEntries[i].fTime))
        {
            // Stops at the first marker past the interval, which relies on the entries being
            // sorted by time.
            if (bInside) break;
            continue;
        }
        bInside = true;
        // Created when the first marker is hit, so the pointer stays null until then.
        if (!SND_g_pWaveMarkerRegistry) SND_g_pWaveMarkerRegistry = new SND_tdstWaveMarkerRegistry;
        _SND_tdstWaveMarkerOccurence Occurrence(Pair.lValue,
                                                appWordToPointer<const char>(pEntries[i].ulName));
        void* pKey = reinterpret_cast<void*>(intptr_t(Pair.lKey));
        auto Subject = SND_g_pWaveMarkerRegistry->Find(pKey);
        // A missing subject is reported for each marker found but does not make the call fail.
        if (Subject == SND_g_pWaveMarkerRegistry->End())
            SND_fn_vReportError(8, "Wave Marker detected but no Wave Marker callback defined.", 1);
        else
            Subject->Second->m_Pending.PushBack(Occurrence);
    }
    return true;
}
