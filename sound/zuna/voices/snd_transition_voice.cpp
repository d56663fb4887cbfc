/*
 * Plays a theme through one voice whose theme tool holds the part being played and the one to
 * follow. Starting checks the parts first, then takes a voice from pNewVoice, prepares one record
 * per track, builds the tool and starts either the software path or the direct tracks. A failure
 * once the voice exists goes through vReleaseVoice, which unlinks it and frees what it holds.
 * Later parts are handed to the same tool, after a check that their track layout fits what is
 * playing.
 */
#include "sound/zuna/voices/snd_transition_voice.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_math.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/sources/snd_descriptors.h"
#include "sound/zuna/sources/snd_theme_tool.h"

#include <cstdio>

namespace
{

// A reference is a pointer to a resource pointer, so there are two ways to name nothing: a null
// reference and a reference holding null. Both give null here.
const _SND_tdstResource* Part(SND_tdResourceReference pReference)
{
    return pReference ? *pReference : nullptr;
}

// Null counts as not hardware, which lets an absent next part pass the check.
bool IsHardwareSample(const _SND_tdstResource* pResource)
{
    return pResource && pResource->lType == SND_C_lTypeSample &&
           !(static_cast<const SND_tdstSampleResource*>(pResource)->ulSampleFlags &
             SND_C_ulSampleSoftwareMixed);
}

// Prints the message with the resource number and group; false.
// The format is one of this engine's constant messages, never outside text.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
bool Refuse(const char* szFormat, const _SND_tdstResource* pResource)
{
    char szText[256];
    // The id holds the resource number in its low 16 bits and the group in its high 16 bits:
    // 0x00030012 prints as resource 18 from the group 3. It returns false so that callers can
    // return the refusal directly.
    std::snprintf(szText, sizeof(szText), szFormat, s32(pResource->ulId & 0xFFFF),
                  s32(pResource->ulId >> 16));
    SND_fn_vPrintError(32, szText);
    return false;
}
#pragma GCC diagnostic pop

// A theme is represented by its first part when layouts are compared; a theme without parts gives
// null.
const _SND_tdstResource* PlayingPart(const _SND_tdstResource* pResource)
{
    if (!pResource || pResource->lType != SND_C_lTypeTheme) return pResource;
    const auto* pTheme = static_cast<const SND_tdstThemeResource*>(pResource);
    return pTheme->ulPartCount ? SND_fn_pPartResource(&pTheme->pParts[0]) : nullptr;
}
} // namespace

bool bCreateThemeTool(CVoice* pVoice, SND_tdResourceReference pFormats, SND_tdResourceReference pFirstPart,
                      SND_tdResourceReference pNextPart, SND_tdstPlayRecord* pRecords,
                      void* pCallbackArgument)
{
    if (pVoice->lToolMode != 2) return false;
    const u32 ulCount = pVoice->ulTrackCount;
    WaveFormat* pTrackFormats = SND_fn_pAllocFor<WaveFormat>(ulCount ? ulCount : 1);
    bool bMade = false;
    if (pTrackFormats)
    {
        SND_tdstResourceFormat Own = {};
        vGetResourceFormat(Part(pFormats), &Own);
        for (u32 i = 0; i < ulCount; ++i)
            if (pVoice->pTracks[i].lSoftware)
                pTrackFormats[i] = SND_g_oVoiceManager.stOutputFormat;
            else
            {
                // A direct track keeps the theme's own format instead of the mixer's output
                // format. Its record is edited in place, so the caller finds pitch, volume and pan
                // replaced after the call, with the other fields as they were.
                pTrackFormats[i] = {1, Own.ulBits, Own.ulChannels, Own.ulRate};
                pRecords[i].lPitch = 0x10000;
                pRecords[i].lVolume = 0;
                pRecords[i].ulPan = 64;
            }
        TTool* pTool = nullptr;
        if (TThemeTool::lCreate(&pTool, pTrackFormats, pFirstPart, pNextPart, pRecords, ulCount) == 0 &&
            pTool)
        {
            static_cast<TThemeTool*>(pTool)->vSetCallbackArgument(pCallbackArgument);
            // The voice owns the tool from here on, and vReleaseManaged deletes it.
            pVoice->pTool = pTool;
            bMade = true;
        }
        else
            delete pTool;
    }
    SND_fn_vFreeFor(pTrackFormats);
    return bMade;
}

CVoice* pPlayTransitionVoice(SND_tdResourceReference pTheme, SND_tdResourceReference pFirstPart,
                             SND_tdResourceReference pNextPart, const SND_tdstPlayRecord* pRecord,
                             s32 lArgument, void* pCallbackArgument)
{
    if (!SND_g_oVoiceManager.ulInitialised || !Part(pFirstPart)) return kFailed;
    if (IsHardwareSample(Part(pFirstPart)))
    {
        Refuse(SND_C_szThemeFirstPartHardware, Part(pFirstPart));
        return kFailed;
    }
    if (IsHardwareSample(Part(pNextPart)))
    {
        Refuse(SND_C_szThemeNextPartHardware, Part(pNextPart));
        return kFailed;
    }
    CVoice* pVoice = pNewVoice(pTheme, pRecord);
    if (!pVoice) return kFailed;
    SND_tdstPlayRecord* pRecords = pPrepareTrackRecords(pRecord, pVoice);
    // A reference that names no resource is passed as null, so the tool sees a single form of "no
    // next part". If the records could not be allocated, no tool is made.
    bool bStarted =
        pRecords && bCreateThemeTool(pVoice, pTheme, pFirstPart, Part(pNextPart) ? pNextPart : nullptr,
                                     pRecords, pCallbackArgument);
    // Null records are accepted by bStartManaged because this branch has no direct tracks;
    // BindTracks refuses null as soon as there is one.
    if (bStarted)
        bStarted = pVoice->lDirectTrackCount == 0 ? bStartManaged(pVoice, pFirstPart, nullptr, lArgument)
                                                  : bStartDirectTracks(pVoice, pTheme, pRecords);
    SND_fn_vFreeFor(pRecords);
    if (!bStarted)
    {
        vReleaseVoice(pVoice);
        return kFailed;
    }
    return pVoice;
}

bool bSetNextTransition(CVoice* pVoice, SND_tdResourceReference pNextPart)
{
    if (!SND_g_oVoiceManager.ulInitialised || !pVoice) return false;
    const _SND_tdstResource* pNext = Part(pNextPart);
    if (IsHardwareSample(pNext)) return Refuse(SND_C_szThemeNextPartHardware, pNext);
    if (pVoice->lToolMode != 2 || !pVoice->pTool) return false;
    TThemeTool* pTool = static_cast<TThemeTool*>(pVoice->pTool);
    // Without a next part there is no layout to compare, so the reference goes straight to the
    // tool.
    if (!pNext) return pTool->bSetNextPart(pNextPart);
    if (u32(SND_fn_lGetTrackVoiceCount(pNext)) != pTool->ulChannelCount)
        return Refuse(SND_C_szThemeLayoutMismatch, pNext);
    if (!SND_fn_bHas3DTracks(pNext)) return pTool->bSetNextPart(pNextPart);
    const _SND_tdstResource* pPlaying = PlayingPart(pTool->pResource);
    if (!SND_fn_bHas3DTracks(pPlaying)) return Refuse(SND_C_szThemeLayoutMismatch, pNext);
    const u32 ulTracks = u32(SND_fn_lGetTrackVoiceCount(pNext));
    // Equal track counts are not enough for 3D multitracks: each pair of tracks must share its 3D
    // mode. Modes 0, 2, 3 against a playing 0, 2, 2 are refused at the third track. A track
    // without an entry on either side is refused too.
    for (u32 i = 0; i < ulTracks; ++i)
    {
        const SND_tdstTrackEntry* pA = pTrackOf(pNext, i);
        const SND_tdstTrackEntry* pB = pTrackOf(pPlaying, i);
        if (!pA || !pB || pA->ul3DMode != pB->ul3DMode) return Refuse(SND_C_szThemeLayoutMismatch, pNext);
    }
    return pTool->bSetNextPart(pNextPart);
}
