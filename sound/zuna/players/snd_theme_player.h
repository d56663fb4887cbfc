// The theme player: which part of a theme (type 5) plays next on its theme
// voice. A play request of the resource layer becomes a sequence, the list of
// entries (parts in order of play, groups and repeats expanded, unready parts
// left out, then the end part) with its time and position bookkeeping. The
// player keeps the current sequence, a next one requested while it plays, the
// one whose part is now heard, and retired ones; it chooses each next part and
// its transition kind, hands it to the theme voice, and fades multitrack
// tracks around transitions. The theme voice calls vOnTransition when it moves
// to the next part, and the theme's owner then lets the player vAdvance.
//
// The theme voice belongs to the resource layer (a transition voice whose
// transition callback lets the player vOnTransition, then vAdvance), reached
// through the theme voice operations it installs; without them no theme
// voice plays. Each
// choice walks the entry list (O(entries)). Game thread only.
#pragma once

#include "sound/zuna/base/interface.h"
#include "sound/zuna/base/snd_list.h"
#include "sound/zuna/voices/snd_wave_markers.h"

#include <cstddef>

class CThemePlayer;

// The resource layer's side of a theme voice.
struct SND_tdstThemeVoiceOps
{
    // The voice's handle, or -1; the voice calls the player back at each transition.
    s32 (*pfnPlay)(const SND_tdstThemeResource* pTheme, const _SND_tdstResource* pFirstPart,
                   const SND_tdstPlayRecord* pRecord, s32 lArgument1, s32 lArgument2, s32 lArgument3,
                   CThemePlayer* pPlayer);
    bool (*pfnSetParams)(s32 lVoice, const SND_tdstPlayRecord* pRecord, s32 lArgument);
    bool (*pfnSetNextTransition)(s32 lVoice, const _SND_tdstResource* pPart);
    void (*pfnStop)(s32 lVoice);
    void (*pfnPause)(s32 lVoice);
    void (*pfnResume)(s32 lVoice);
    // Seconds; -1 undetermined, -2 finished.
    float (*pfnGetPosition)(s32 lVoice);
    // A multitrack track's fade: level (16.16 dB), duration (16.16 s), curve, track, the part.
    void (*pfnFadeTrack)(s32 lLevel, s32 lDuration, s32 lCurve, s32 lTrack, const _SND_tdstResource* pPart);
    // The remaining markers of the part just left; false for a voice that is not playing.
    bool (*pfnFlushPartMarkers)(s32 lVoice, const SND_tdstWaveMarkerPair* pPair);
    // The voice's resource operation 6.
    bool (*pfnUpdateWaveMarkers)(s32 lVoice, void* pMarkers);
};
// Installed by the resource layer while it runs (its transition voices,
// SND_g_stTransitionThemeVoiceOps; kept by address); null, the state before
// and after, leaves themes without a voice. The players' tests install
// doubles here.
void SND_fn_vSetThemeVoiceOps(const SND_tdstThemeVoiceOps* pOps);
const SND_tdstThemeVoiceOps* SND_fn_pGetThemeVoiceOps();

constexpr s32 SND_C_lNoThemeJump = 4095;

// Player states.
constexpr s32 SND_C_lThemeNew = 1;
constexpr s32 SND_C_lThemeNextPart = 2;
constexpr s32 SND_C_lThemeNextSequence = 3;
constexpr s32 SND_C_lThemeEndPart = 4;
constexpr s32 SND_C_lThemeNextSequenceHere = 5;
constexpr s32 SND_C_lThemeFinished = 6;

// Times of a sequence.
constexpr float SND_C_fThemeTimeUnknown = -1.0f;
constexpr float SND_C_fThemeTimeOver = -2.0f;

struct CThemePartEntry
{
    const _SND_tdstResource* pPart;
    s32 lIndex; // in the theme's part list; -1 for the end part
};

class CThemeSequence
{
public:
    explicit CThemeSequence(const SND_tdstThemeResource* pTheme);
    ~CThemeSequence();
    CThemeSequence(const CThemeSequence&) = delete;
    CThemeSequence& operator=(const CThemeSequence&) = delete;
    static void* operator new(size_t Size) noexcept;
    static void operator delete(void* pBlock) noexcept;

    CThemePartEntry* pGetFirstEntry() const;
    CThemePartEntry* pGetEndEntry() const { return pEndEntry; }
    // After the last entry: the loop start's entry for an endless theme, else null.
    CThemePartEntry* pGetNextEntry(const CThemePartEntry* pEntry) const;
    // The entry at n (0 when n is not below the count) and the summed length
    // of the entries before it (-1 once one is undetermined).
    CThemePartEntry* pGetEntryAt(s32 lIndex, float* pTime) const;
    // Bookkeeping when the voice leaves pEntry for the part after it.
    void vOnPartStarted(s32 lVoice, const CThemePartEntry* pEntry, const SND_tdstWaveMarkerPair& Pair);
    bool bUpdateWaveMarkers(s32 lVoice, void* pMarkers);

    bool bIsAlive() const { return fTime != SND_C_fThemeTimeOver; }
    float fGetTime() const { return fTime; }
    void vSetTime(float fValue) { fTime = fValue; }
    void vSetStopping(s32 lValue) { lStopping = lValue; }
    void vSetPlaying(s32 lValue) { lPlaying = lValue; }
    bool bIsFinished() const { return lPlaying == 0 && fTime == SND_C_fThemeTimeOver; }
    void vSetPosition(s32 lIndex) { lPosition = lIndex >= 0 && lIndex < lGetEntryCount() ? lIndex : 0; }
    s32 lGetPosition() const { return lPosition; }
    s32 lGetEntryCount() const { return Entries.Count(); }
    void vSetJumpIndex(s32 lIndex) { lJumpIndex = lIndex; }
    s32 lGetJumpIndex() const { return lJumpIndex; }
    const SND_tdstThemeResource* pGetTheme() const { return pTheme; }
    s32 lGetTransitionMode() const { return pTheme->lTransitionMode; }

    const SND_tdstThemeResource* pTheme;
    CThemePartEntry* pEndEntry = nullptr;
    SndList<CThemePartEntry*> Entries;
    float fTime = 0.0f;
    s32 lStopping = 0;
    s32 lPlaying = 0;
    s32 lPosition = 0;
    s32 lLoopCounter = 0;
    s32 lJumpIndex = SND_C_lNoThemeJump;

private:
    void vAddEntry(const SND_tdstThemePart* pPart, s32 lIndex);
    // The summed length of the first n entries; -1 once one is undetermined.
    float fLengthBefore(s32 lIndex) const;
};

// A part handed to the voice and the sequence it belongs to.
struct SND_tdstThemeScheduled
{
    CThemePartEntry* pEntry;
    CThemeSequence* pSequence;
    bool operator==(const SND_tdstThemeScheduled&) const = default;
};

class CThemePlayer
{
public:
    CThemePlayer(u32 ulOwnerValue, s32 lOwnerArgument);
    ~CThemePlayer();
    CThemePlayer(const CThemePlayer&) = delete;
    CThemePlayer& operator=(const CThemePlayer&) = delete;
    static void* operator new(size_t Size) noexcept;
    static void operator delete(void* pBlock) noexcept;

    // Starts the current sequence on the theme voice and queues the part that
    // follows; the voice's handle, or -1.
    s32 lStart(const SND_tdstPlayRecord* pRecord, s32 lArgument1, s32 lArgument2, s32 lArgument3);
    void vSetSequence(CThemeSequence* pSequence, const SND_tdstPlayRecord* pRecord);
    // Chooses the next part and hands it to the voice.
    void vAdvance();
    void vOnTransition();
    void vStop(CThemeSequence* pSequence);
    bool bRefreshSequence(CThemeSequence* pSequence, const SND_tdstPlayRecord* pRecord, s32 lArgument);
    bool bReleaseSequence(CThemeSequence* pSequence, s32 lArgument);
    float fGetTime(const CThemeSequence* pSequence) const;
    void vPause();
    void vResume();
    bool bUpdateWaveMarkers(void* pMarkers);
    // The per-frame step of a pending track fade-out.
    void vUpdateTrackFade();

    s32 eGetState() const { return lState; }
    bool bIsSequenceInUse(const CThemeSequence* pSequence) const;
    bool bIsIdle() const { return !pCurrent && !pNext && Retired.Count() == 0; }

    // The next part and the state it leads to (2 to 6).
    CThemePartEntry* pChooseNext(s32* pState);

    s32 lState = SND_C_lThemeNew;
    s32 lVoice = -1;
    u32 ulOwner;
    float fTimeOffset = 0.0f;
    CThemeSequence* pCurrent = nullptr;
    CThemeSequence* pPlaying = nullptr;
    CThemeSequence* pNext = nullptr;
    CThemeSequence* pPrevious = nullptr;
    SndList<CThemeSequence*> Retired;
    CThemePartEntry* pFirstEntry = nullptr;
    CThemePartEntry* pLastStarted = nullptr;
    SndList<SND_tdstThemeScheduled> Scheduled; // newest first
    bool bFadeOutPending = false;
    bool bTracksFaded = false;
    bool bFadeOutDeferred = false;
    s32 lOwnerArgument;
    SND_tdstWaveMarkerPair stMarkers = {-1, 0};

private:
    void vRetire(CThemeSequence* pSequence);
    // Drops the sequence's scheduled parts, destroys it and takes it off the retired list.
    void vDropSequence(CThemeSequence* pSequence);
    const CThemePartEntry* pNowPlaying() const;
    // Remaining time of the part now playing (16.16 s; 0 when undetermined).
    s32 lRemaining() const;
    void vFadeMaskedTracks(s32 lLevel, s32 lDuration, bool bOthersToo);
    void vPrepareTrackFadeOut();
    void vRestoreTracks();
};
