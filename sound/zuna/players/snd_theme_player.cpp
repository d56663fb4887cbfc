/*
 * Expands a theme into a flat list of entries and feeds them to a voice that is given its next
 * part while the current one still sounds. CThemeSequence holds that list with its clock and
 * position; CThemePlayer decides which sequence and entry come next. Scheduled links the two: its
 * tail is the part heard, and newer parts are pushed in front of it. At a transition vOnTransition
 * must run first to take off the part left, then vAdvance queues another. Replaced or ended
 * sequences wait in Retired until a refresh, release or stop destroys them.
 */
#include "sound/zuna/players/snd_theme_player.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/players/snd_player_hooks.h"

namespace
{
// Levels are 16.16 fixed point: 0x600000 is 96 * 65536.
constexpr s32 kThemeFloor = -0x600000; // -96 dB

const SND_tdstThemeVoiceOps* GThemeVoiceOps = nullptr;

// Gates what enters a sequence's list, so list entries have a non-null pPart. The end part does
// not pass through this test; its pPart may be null, which ThemePartLength turns into an unknown
// length.
bool PartIsReady(const SND_tdstThemePart* pPart)
{
    const _SND_tdstResource* pResource = SND_fn_pPartResource(pPart);
    return pResource && (pResource->ulFlags & 1) != 0;
}

float ThemePartLength(const _SND_tdstResource* pPart)
{
    const SND_tdstResourceLayerOps* pOps = SND_fn_pGetResourceLayerOps();
    return pOps->pfnGetResourceLength && pPart ? pOps->pfnGetResourceLength(pPart) : SND_C_fThemeTimeUnknown;
}

// Time plus a length; an undetermined one (either) gives undetermined.
float AddThemeTime(float fTime, float fLength)
{
    return fTime == SND_C_fThemeTimeUnknown || fLength == SND_C_fThemeTimeUnknown ? SND_C_fThemeTimeUnknown
                                                                                  : fTime + fLength;
}
} // namespace

void SND_fn_vSetThemeVoiceOps(const SND_tdstThemeVoiceOps* pOps)
{
    GThemeVoiceOps = pOps;
}

const SND_tdstThemeVoiceOps* SND_fn_pGetThemeVoiceOps()
{
    return GThemeVoiceOps;
}

// ---------------------------------------------------------------------------
// Sequences

void* CThemeSequence::operator new(size_t Size) noexcept
{
    (void)Size; // one sequence
    // Since operator new is noexcept, a null from the allocator makes the whole new expression
    // null and the constructor does not run.
    return SND_fn_pAllocFor<CThemeSequence>();
}

void CThemeSequence::operator delete(void* pBlock) noexcept
{
    SND_fn_vFreeFor(static_cast<CThemeSequence*>(pBlock));
}

void CThemeSequence::vAddEntry(const SND_tdstThemePart* pPart, s32 lIndex)
{
    // Every occurrence gets an entry of its own, even for a repeated part, because pGetNextEntry
    // and vOnPartStarted tell entries apart by address.
    CThemePartEntry* pEntry = SND_fn_pAllocFor<CThemePartEntry>();
    *pEntry = {SND_fn_pPartResource(pPart), lIndex};
    Entries.PushBack(pEntry);
}

CThemeSequence::CThemeSequence(const SND_tdstThemeResource* pThemeIn) : pTheme(pThemeIn)
{
    const u32 ulCount = pTheme->ulPartCount;
    // A finite loop is written out in full: parts A B C with loop start 1 and loop count 3 become
    // A B C B C B C. Count 0, the endless loop, is walked once and closed in pGetNextEntry.
    const s32 lWalks = pTheme->lLoopCount > 1 ? pTheme->lLoopCount : 1;
    for (s32 lWalk = 0; lWalk < lWalks; ++lWalk)
    {
        // Later walks leave the intro out.
        u32 i = lWalk == 0 || pTheme->lLoopStart < 0 ? 0 : u32(pTheme->lLoopStart);
        while (i < ulCount)
        {
            const SND_tdstThemePart& Part = pTheme->pParts[i];
            // Used only for parts with flag 1; flags 1 and 2 together repeat that single part, and
            // a count of 0 leaves it out. Readiness is tested before the flags, so when the
            // opening part of a group is not ready it is skipped and the parts after it are judged
            // on their own.
            const u32 ulRepeats = Part.a2_ulCarried[0];
            if (!PartIsReady(&Part))
                ++i;
            else if ((Part.ulFlags & 1) == 0)
                vAddEntry(&Part, s32(i++));
            else if (Part.ulFlags & 2)
            {
                for (u32 r = 0; r < ulRepeats; ++r)
                    vAddEntry(&Part, s32(i));
                ++i;
            }
            else
            {
                // A group: up to the next part that closes one (or the last part).
                u32 ulLast = i + 1;
                // With flags 1, 0, 2 on parts 0 to 2 and a count of 2, ulLast stops at 2 and the
                // entries are 0 1 2 0 1 2. Flag 1 on a part inside the group is not looked at.
                while (ulLast < ulCount && (pTheme->pParts[ulLast].ulFlags & 2) == 0)
                    ++ulLast;
                // No closing part was found, so the group ends with the list; this also keeps the
                // loop below inside pParts.
                if (ulLast >= ulCount) ulLast = ulCount - 1;
                for (u32 r = 0; r < ulRepeats; ++r)
                    for (u32 k = i; k <= ulLast; ++k)
                        if (PartIsReady(&pTheme->pParts[k])) vAddEntry(&pTheme->pParts[k], s32(k));
                i = ulLast + 1;
            }
        }
    }
    if (pTheme->pEndPart)
    {
        // Kept outside Entries, so the entry count, positions and loops leave it out; its index of
        // -1 marks it as no list part.
        pEndEntry = SND_fn_pAllocFor<CThemePartEntry>();
        *pEndEntry = {SND_fn_pPartResource(pTheme->pEndPart), -1};
    }
}

CThemeSequence::~CThemeSequence()
{
    // The sequence owns its entries, and the list holds bare pointers, so each is freed by hand.
    // Anything still pointing at an entry must be gone by now, which vDropSequence sees to for
    // Scheduled.
    while (Entries.Count())
        SND_fn_vFreeFor(Entries.PopFront());
    SND_fn_vFreeFor(pEndEntry);
}

CThemePartEntry* CThemeSequence::pGetFirstEntry() const
{
    return Entries.Head() ? Entries.Head()->Value : nullptr;
}

CThemePartEntry* CThemeSequence::pGetNextEntry(const CThemePartEntry* pEntry) const
{
    // Looked up by address: the end entry, or an entry of another sequence, is not found and gives
    // null.
    const auto* pNode = Entries.Find(const_cast<CThemePartEntry*>(pEntry));
    if (pNode && pNode->pNext) return pNode->pNext->Value;
    if (pNode && pTheme->lLoopCount == 0)
    {
        const auto* pLoop = Entries.Nth(pTheme->lLoopStart);
        return pLoop ? pLoop->Value : nullptr;
    }
    return nullptr;
}

float CThemeSequence::fLengthBefore(s32 lIndex) const
{
    float fSum = 0.0f;
    const auto* pNode = Entries.Head();
    for (s32 i = 0; i < lIndex && pNode; ++i, pNode = pNode->pNext)
    {
        const float fLength = ThemePartLength(pNode->Value->pPart);
        // One undetermined length spoils the whole sum, so it is returned at once instead of a
        // partial total.
        if (fLength == SND_C_fThemeTimeUnknown) return SND_C_fThemeTimeUnknown;
        fSum += fLength;
    }
    return fSum;
}

CThemePartEntry* CThemeSequence::pGetEntryAt(s32 lIndex, float* pTime) const
{
    // With entries of 4, 6 and 5 seconds, index 2 gives the third entry and time 10, while index 3
    // falls back to the first entry and time 0.
    if (lIndex >= lGetEntryCount()) lIndex = 0;
    const auto* pNode = Entries.Nth(lIndex);
    if (!pNode)
    {
        *pTime = 0.0f;
        return pGetFirstEntry();
    }
    *pTime = fLengthBefore(lIndex);
    return pNode->Value;
}

void CThemeSequence::vOnPartStarted(s32 lVoice, const CThemePartEntry* pEntry,
                                    const SND_tdstWaveMarkerPair& Pair)
{
    const SND_tdstThemeVoiceOps* pOps = SND_fn_pGetThemeVoiceOps();
    if (!pOps || !pOps->pfnFlushPartMarkers(lVoice, &Pair)) SND_fn_vReportError(0, "", 0);
    // The position now names the entry that follows the one left, wrapping to 0 after the last;
    // the endless case below overrides it.
    if (++lPosition >= lGetEntryCount()) lPosition = 0;
    // Compares entries, not parts, so an earlier repeat of the same part does not count as the end
    // of the list.
    if (Entries.Tail() && pEntry == Entries.Tail()->Value)
    {
        if (pTheme->lLoopCount == 0)
        {
            ++lLoopCounter;
            // Each round of an endless theme sets the clock back to the loop start. With lengths
            // 4, 6, 5 and loop start 1, leaving the last entry gives 4, not 15.
            fTime = pTheme->lLoopStart > 0 ? fLengthBefore(pTheme->lLoopStart) : 0.0f;
            lPosition = pTheme->lLoopStart;
        }
        else
            fTime = pEndEntry ? AddThemeTime(fTime, ThemePartLength(pEntry->pPart)) : SND_C_fThemeTimeOver;
    }
    else if (pEntry == pEndEntry)
        fTime = SND_C_fThemeTimeOver;
    else
        fTime = AddThemeTime(fTime, ThemePartLength(pEntry->pPart));
}

bool CThemeSequence::bUpdateWaveMarkers(s32 lVoice, void* pMarkers)
{
    const SND_tdstThemeVoiceOps* pOps = SND_fn_pGetThemeVoiceOps();
    // Only the sequence marked as playing talks to the voice. A refusal is reported but does not
    // change the result, which is true in every case.
    if (lPlaying && lVoice != -1 && pOps && !pOps->pfnUpdateWaveMarkers(lVoice, pMarkers))
        SND_fn_vReportError(0, "", 0);
    return true;
}

// ---------------------------------------------------------------------------
// The player

void* CThemePlayer::operator new(size_t Size) noexcept
{
    (void)Size; // one player
    return SND_fn_pAllocFor<CThemePlayer>();
}

void CThemePlayer::operator delete(void* pBlock) noexcept
{
    SND_fn_vFreeFor(static_cast<CThemePlayer*>(pBlock));
}

CThemePlayer::CThemePlayer(u32 ulOwnerValue, s32 lOwnerArgumentIn)
    : ulOwner(ulOwnerValue), lOwnerArgument(lOwnerArgumentIn)
{
}

CThemePlayer::~CThemePlayer()
{
    const SND_tdstThemeVoiceOps* pOps = SND_fn_pGetThemeVoiceOps();
    // The voice was given this player's address in lStart, so it has to be stopped before the
    // player goes away.
    if (lVoice != -1 && pOps) pOps->pfnStop(lVoice);
    Retired.Clear();
    Scheduled.Clear();
}

void CThemePlayer::vRetire(CThemeSequence* pSequence)
{
    // A sequence may appear in Retired only once: vDropSequence takes off a single node, and a
    // second one would keep pointing at freed memory.
    if (pSequence && !Retired.Find(pSequence)) Retired.PushBack(pSequence);
}

void CThemePlayer::vDropSequence(CThemeSequence* pSequence)
{
    // Scheduled items point at entries the sequence's destructor frees, so they go first. The
    // following node is read before Erase, since the current one is invalid afterwards.
    for (auto* pNode = Scheduled.Head(); pNode;)
    {
        auto* pFollowing = pNode->pNext;
        if (pNode->Value.pSequence == pSequence) Scheduled.Erase(pNode);
        pNode = pFollowing;
    }
    if (auto* pNode = Retired.Find(pSequence)) Retired.Erase(pNode);
    // Nothing may keep a destroyed sequence.
    if (pCurrent == pSequence) pCurrent = nullptr;
    if (pNext == pSequence) pNext = nullptr;
    if (pPlaying == pSequence) pPlaying = nullptr;
    if (pPrevious == pSequence) pPrevious = nullptr;
    delete pSequence;
}

bool CThemePlayer::bIsSequenceInUse(const CThemeSequence* pSequence) const
{
    return pSequence == pCurrent || pSequence == pNext ||
           Retired.Find(const_cast<CThemeSequence*>(pSequence));
}

CThemePartEntry* CThemePlayer::pChooseNext(s32* pState)
{
    // Finished is final for this function; lStart has to set another state before a part can be
    // chosen again.
    if (lState == SND_C_lThemeFinished)
    {
        *pState = SND_C_lThemeFinished;
        return nullptr;
    }
    // True while the current sequence has an end part that has not yet been handed to the voice.
    const bool bEndPending = pCurrent && pCurrent->pGetEndEntry() && pCurrent->pGetEndEntry() != pLastStarted;
    // A requested sequence takes precedence over the rest of the current one. This function only
    // picks; vAdvance makes the switch, though fTimeOffset is already changed here.
    if (pNext)
    {
        const bool bHere = pCurrent && pCurrent->lGetTransitionMode() == 3;
        float fTime = 0.0f;
        CThemePartEntry* pEntry = nullptr;
        if (pNext->lGetJumpIndex() == SND_C_lNoThemeJump)
        {
            if (bHere)
            {
                // Mode 3 enters the new sequence at the place the current one would have reached.
                // If entry 1 is current and the new sequence starts with entries of 4 and 6
                // seconds, entry 2 is chosen and 10 is added to fTimeOffset. A place past the new
                // list's end becomes entry 0.
                pEntry = pNext->pGetEntryAt(pCurrent->lGetPosition() + 1, &fTime);
                fTimeOffset =
                    fTime == SND_C_fThemeTimeUnknown ? SND_C_fThemeTimeUnknown : fTimeOffset + fTime;
                *pState = SND_C_lThemeNextSequenceHere;
            }
            else if (bEndPending)
            {
                // The current sequence plays its end part first; pNext stays set, so the following
                // call, with the end part now in pLastStarted, reaches the new sequence.
                pEntry = pCurrent->pGetEndEntry();
                *pState = SND_C_lThemeEndPart;
            }
            else
            {
                pEntry = pNext->pGetFirstEntry();
                *pState = SND_C_lThemeNextSequence;
            }
            return pEntry;
        }
        pEntry = pNext->pGetEntryAt(pNext->lGetJumpIndex(), &fTime);
        fTimeOffset += fTime; // as it stands, an undetermined -1 included
        *pState = bHere         ? SND_C_lThemeNextSequenceHere
                  : bEndPending ? SND_C_lThemeEndPart
                                : SND_C_lThemeNextSequence;
        return pEntry;
    }
    if (!pCurrent)
    {
        *pState = SND_C_lThemeFinished;
        return nullptr;
    }
    // pLastStarted is the entry last handed to the voice, normally one ahead of the part heard, so
    // the choice continues from there.
    if (pLastStarted)
    {
        if (CThemePartEntry* pEntry = pCurrent->pGetNextEntry(pLastStarted))
        {
            *pState = SND_C_lThemeNextPart;
            return pEntry;
        }
        // Reached when the list has run out. vAdvance sets lStopping on choosing the end part,
        // which keeps it from being chosen again.
        if (pCurrent->pGetEndEntry() && !pCurrent->lStopping)
        {
            *pState = SND_C_lThemeEndPart;
            return pCurrent->pGetEndEntry();
        }
        *pState = SND_C_lThemeFinished;
        return nullptr;
    }
    *pState = SND_C_lThemeNextPart;
    return pCurrent->pGetFirstEntry();
}

s32 CThemePlayer::lStart(const SND_tdstPlayRecord* pRecord, s32 lArgument1, s32 lArgument2, s32 lArgument3)
{
    const SND_tdstThemeVoiceOps* pOps = SND_fn_pGetThemeVoiceOps();
    if (!pCurrent || !pOps) return -1;
    CThemePartEntry* pEntry = nullptr;
    // A jump index is the requested start entry. The lengths before it go into fTimeOffset, which
    // the clock takes up at a change of sequence.
    if (pCurrent->lGetJumpIndex() == SND_C_lNoThemeJump)
        pEntry = pCurrent->pGetFirstEntry();
    else
    {
        float fTime = 0.0f;
        pEntry = pCurrent->pGetEntryAt(pCurrent->lGetJumpIndex(), &fTime);
        pCurrent->vSetPosition(pCurrent->lGetJumpIndex());
        fTimeOffset += fTime;
    }
    if (!pEntry) return -1;
    stMarkers = {pRecord->lMarkerKey, pRecord->lMarkerValue};
    lState = SND_C_lThemeNextPart;

    if (lVoice == -1)
        lVoice = pOps->pfnPlay(pCurrent->pGetTheme(), pEntry->pPart, pRecord, lArgument1, lArgument2,
                               lArgument3, this);
    else
    {
        // A player that already has a voice keeps it: the new record is applied, then the first
        // entry is queued as its next transition. If the record is refused the voice is taken as
        // gone and its handle forgotten.
        if (!pOps->pfnSetParams(lVoice, pRecord, lArgument1))
        {
            lVoice = -1;
            return -1;
        }
        if (!pOps->pfnSetNextTransition(lVoice, pEntry->pPart))
        {
            vRetire(pCurrent);
            lState = SND_C_lThemeFinished;
            return -1;
        }
    }
    if (lVoice == -1) return -1;
    // Pushed before vAdvance so that the part it queues lands in front of this one. Likewise
    // pLastStarted must be set first, or vAdvance would choose the first entry again.
    Scheduled.PushFront({pEntry, pCurrent});
    pPlaying = pCurrent;
    pPlaying->vSetPlaying(1);
    pFirstEntry = pLastStarted = pEntry;
    // The part that follows is chosen and handed to the voice now.
    vAdvance();
    // vAdvance has already switched to the waiting sequence at the same place, so the tracks of
    // the part now starting need their fade-out arranged here.
    if (lState == SND_C_lThemeNextSequenceHere) vPrepareTrackFadeOut();
    return lVoice;
}

void CThemePlayer::vSetSequence(CThemeSequence* pSequence, const SND_tdstPlayRecord* pRecord)
{
    // Only records the request. The first sequence still needs lStart; a later one waits in pNext
    // until vAdvance picks it.
    if (pCurrent)
    {
        if (pNext)
        {
            // A waiting sequence that is replaced was never heard. Marked over and retired, it
            // counts as finished, and the next refresh or release of it destroys it.
            pNext->vSetTime(SND_C_fThemeTimeOver);
            vRetire(pNext);
        }
        pNext = pSequence;
        // The current sequence's mode decides, as it does the transition's kind.
        if (pCurrent->lGetTransitionMode() == 3) vPrepareTrackFadeOut();
    }
    else
        pCurrent = pSequence;
    pSequence->vSetJumpIndex(pRecord->lThemePartIndex);
}

void CThemePlayer::vAdvance()
{
    s32 lChoice = SND_C_lThemeFinished;
    CThemePartEntry* pEntry = pChooseNext(&lChoice);
    lState = lChoice;
    if (pCurrent)
    {
        if ((lChoice == SND_C_lThemeNextSequence || lChoice == SND_C_lThemeNextSequenceHere) && pNext)
        {
            // Without a jump, a mode 3 switch takes the place after the current one; otherwise the
            // jump index is used. The no-jump value 4095 is out of range for any shorter list, and
            // vSetPosition turns it into 0.
            const s32 lJump = pNext->lGetJumpIndex();
            pNext->vSetPosition(lJump == SND_C_lNoThemeJump && lChoice == SND_C_lThemeNextSequenceHere
                                    ? pCurrent->lGetPosition() + 1
                                    : lJump);
            pPrevious = pCurrent;
            // The sequence left is usually still heard at this point, so it is retired rather than
            // destroyed; Scheduled and pPlaying go on referring to it until vOnTransition.
            vRetire(pCurrent);
            pCurrent = pNext;
            pNext = nullptr;
        }
        else if (lChoice == SND_C_lThemeEndPart)
            pCurrent->vSetStopping(1);
    }
    if (pEntry) pLastStarted = pEntry;
    const SND_tdstThemeVoiceOps* pOps = SND_fn_pGetThemeVoiceOps();
    // The part counts as scheduled only if the voice accepts it, which keeps Scheduled in step
    // with what the voice will play.
    if (pEntry && pCurrent && lVoice != -1 && pOps && pOps->pfnSetNextTransition(lVoice, pEntry->pPart))
    {
        Scheduled.PushFront({pEntry, pCurrent});
        bFadeOutDeferred = false;
        return;
    }
    // Nothing follows, or the voice took nothing more. The part already scheduled plays out, and
    // its sequence waits in Retired.
    vRetire(pCurrent);
    pCurrent = nullptr;
    lState = SND_C_lThemeFinished;
}

void CThemePlayer::vOnTransition()
{
    if (!Scheduled.Tail()) return;
    pFirstEntry = pLastStarted;
    // Copied, because PopBack below removes the node while the entry's sequence is still needed.
    const SND_tdstThemeScheduled Oldest = Scheduled.Tail()->Value;
    Oldest.pSequence->vOnPartStarted(lVoice, Oldest.pEntry, stMarkers);
    // New parts are pushed at the front, so the node before the tail is the part now starting.
    // pOther stays null when that part belongs to the same sequence or when nothing follows.
    const auto* pBefore = Scheduled.Tail()->pPrev;
    CThemeSequence* pOther =
        pBefore && pBefore->Value.pSequence != Oldest.pSequence ? pBefore->Value.pSequence : nullptr;
    // The part left is dropped first: the tracks restored are those of the
    // part now heard, the other sequence's.
    Scheduled.PopBack();
    if (!pOther) return;
    // Runs before pPlaying changes: vRestoreTracks takes the mask and fade-in from the sequence
    // left but applies them to the part now at the tail.
    if (bTracksFaded) vRestoreTracks();
    Oldest.pSequence->vSetPlaying(0);
    Oldest.pSequence->vSetTime(SND_C_fThemeTimeOver);
    pPlaying = pOther;
    pPlaying->vSetPlaying(1);
    // Starts the new sequence's clock at the length skipped on entry, 10 in the example of
    // pChooseNext, then clears the offset so that the next change does not use it again.
    if (fTimeOffset != 0.0f)
    {
        pPlaying->vSetTime(fTimeOffset);
        fTimeOffset = 0.0f;
    }
}

void CThemePlayer::vStop(CThemeSequence* pSequence)
{
    const SND_tdstThemeVoiceOps* pOps = SND_fn_pGetThemeVoiceOps();
    if (lVoice != -1 && pOps) pOps->pfnStop(lVoice);
    lVoice = -1;
    // Retired rather than deleted, since their holders may still refresh or release them, and
    // marked finished so that doing so destroys them.
    for (CThemeSequence* pRetiring : {pCurrent, pNext})
        if (pRetiring)
        {
            vRetire(pRetiring);
            pRetiring->vSetPlaying(0);
            pRetiring->vSetTime(SND_C_fThemeTimeOver);
        }
    pCurrent = pNext = nullptr;
    pPlaying = nullptr;
    // Tested after the loop, so that a current or next sequence is found here too. When it is
    // found, the caller's pointer is invalid on return.
    if (pSequence && Retired.Find(pSequence)) vDropSequence(pSequence);
    Scheduled.Clear();
    lState = SND_C_lThemeFinished;
}

bool CThemePlayer::bRefreshSequence(CThemeSequence* pSequence, const SND_tdstPlayRecord* pRecord,
                                    s32 lArgument)
{
    stMarkers = {pRecord->lMarkerKey, pRecord->lMarkerValue};
    const bool bRetired = Retired.Find(pSequence) != nullptr;
    // A retired sequence is destroyed at the first refresh after it has finished; false tells the
    // caller its pointer must not be used again.
    if (bRetired && pSequence->bIsFinished())
    {
        vDropSequence(pSequence);
        return false;
    }
    // Only the sequence being heard passes its record to the voice; a waiting or retired one just
    // stays alive.
    if (pSequence != pPlaying) return true;
    const SND_tdstThemeVoiceOps* pOps = SND_fn_pGetThemeVoiceOps();
    if (lVoice != -1 && pOps && pOps->pfnSetParams(lVoice, pRecord, lArgument)) return true;
    lVoice = -1;
    if (bRetired)
    {
        pSequence->vSetPlaying(0);
        Retired.Erase(Retired.Find(pSequence));
        return false;
    }
    // Read before vDropSequence, which clears pNext when it matches.
    const bool bWasNext = pSequence == pNext;
    vDropSequence(pSequence);
    return bWasNext;
}

bool CThemePlayer::bReleaseSequence(CThemeSequence* pSequence, s32 lArgument)
{
    if (!pSequence) return false;
    // Markers are updated before the test below, which may destroy the sequence. True means it is
    // still alive and has to be released again later.
    if (lArgument != -1) pSequence->bUpdateWaveMarkers(lVoice, &stMarkers);
    if (Retired.Find(pSequence) && pSequence->bIsFinished())
    {
        vDropSequence(pSequence);
        return false;
    }
    return true;
}

const CThemePartEntry* CThemePlayer::pNowPlaying() const
{
    // The tail is the oldest part handed over and not yet left, hence the one heard.
    return Scheduled.Tail() ? Scheduled.Tail()->Value.pEntry : nullptr;
}

float CThemePlayer::fGetTime(const CThemeSequence* pSequence) const
{
    if (pSequence != pPlaying) return pSequence->fGetTime();
    const SND_tdstThemeVoiceOps* pOps = SND_fn_pGetThemeVoiceOps();
    if (lVoice == -1 || !pOps) return SND_C_fThemeTimeUnknown;
    const float fPosition = pOps->pfnGetPosition(lVoice);
    const CThemePartEntry* pEntry = pNowPlaying();
    const float fLength = pEntry ? ThemePartLength(pEntry->pPart) : SND_C_fThemeTimeUnknown;
    // The clock holds only the parts already left, so the position in the current part is added:
    // 10 seconds played plus 2.5 gives 12.5. The position is capped at the part's length, so 6.2
    // in a 6 second part adds 6 and the time does not overshoot the next part's start.
    return (fPosition < fLength ? fPosition : fLength) + pSequence->fGetTime();
}

void CThemePlayer::vPause()
{
    const SND_tdstThemeVoiceOps* pOps = SND_fn_pGetThemeVoiceOps();
    if (lVoice != -1 && pOps) pOps->pfnPause(lVoice);
}

void CThemePlayer::vResume()
{
    const SND_tdstThemeVoiceOps* pOps = SND_fn_pGetThemeVoiceOps();
    if (lVoice != -1 && pOps) pOps->pfnResume(lVoice);
}

bool CThemePlayer::bUpdateWaveMarkers(void* pMarkers)
{
    const SND_tdstThemeVoiceOps* pOps = SND_fn_pGetThemeVoiceOps();
    return lVoice != -1 && pOps && pOps->pfnUpdateWaveMarkers(lVoice, pMarkers);
}

// ---------------------------------------------------------------------------
// Track fades of multitrack parts

s32 CThemePlayer::lRemaining() const
{
    const SND_tdstThemeVoiceOps* pOps = SND_fn_pGetThemeVoiceOps();
    const CThemePartEntry* pEntry = pNowPlaying();
    if (!pEntry || !pOps || lVoice == -1) return 0;
    const float fLength = ThemePartLength(pEntry->pPart);
    const float fPosition = pOps->pfnGetPosition(lVoice);
    if (fLength < 0.0f || fPosition < 0.0f) return 0;
    // To 16.16 seconds: 1.5 seconds left gives 98304.
    return s32((fLength - fPosition) * 65536.0f);
}

void CThemePlayer::vFadeMaskedTracks(s32 lLevel, s32 lDuration, bool bOthersToo)
{
    const SND_tdstThemeVoiceOps* pOps = SND_fn_pGetThemeVoiceOps();
    const CThemePartEntry* pEntry = pNowPlaying();
    // Other part types have no tracks to fade, and the cast below is valid only for a multitrack
    // resource.
    if (!pOps || !pEntry || !pEntry->pPart || pEntry->pPart->lType != SND_C_lTypeMultitrack) return;
    const SND_tdstThemeResource* pTheme = pPlaying   ? pPlaying->pGetTheme()
                                          : pCurrent ? pCurrent->pGetTheme()
                                                     : nullptr;
    if (!pTheme) return;
    // The track count sits in bits 3 to 18: flags of 0x20 mean 4 tracks.
    const u32 ulTracks =
        (static_cast<const SND_tdstMultitrackResource*>(pEntry->pPart)->ulTrackFlags >> 3) & 0xFFFF;
    for (u32 t = 0; t < ulTracks; ++t)
    {
        // The mask has 32 bits and a shift by 32 or more is undefined, so tracks from 32 on count
        // as unmasked. With mask 5 and 4 tracks, tracks 0 and 2 fade over lDuration, while 1 and 3
        // are set at once if bOthersToo, else left alone.
        const bool bMasked = t < 32 && (pTheme->ulFadeOutTrackMask >> t & 1) != 0;
        if (bMasked)
            pOps->pfnFadeTrack(lLevel, lDuration, pTheme->lFadeCurve, s32(t), pEntry->pPart);
        else if (bOthersToo)
            pOps->pfnFadeTrack(lLevel, 0, pTheme->lFadeCurve, s32(t), pEntry->pPart);
    }
}

void CThemePlayer::vPrepareTrackFadeOut()
{
    const CThemeSequence* pSequence = pPlaying ? pPlaying : pCurrent;
    if (!pSequence) return;
    const SND_tdstThemeResource* pTheme = pSequence->pGetTheme();
    // This flag starts the fade at once and at full length, wherever the part stands.
    if (pTheme->ulThemeFlags & 1)
    {
        vFadeMaskedTracks(kThemeFloor, pTheme->lFadeOut, false);
        bTracksFaded = true;
        return;
    }
    // Otherwise the fade should end with the part. With a 2 second fade and 10 seconds left it is
    // put off to vUpdateTrackFade; with 1.5 left it starts now, shortened to 1.5.
    const s32 lLeft = lRemaining();
    if (pTheme->lFadeOut < lLeft)
        bFadeOutPending = true;
    else if (bFadeOutDeferred)
        bFadeOutPending = true;
    else
    {
        vFadeMaskedTracks(kThemeFloor, lLeft, false);
        bTracksFaded = true;
    }
}

void CThemePlayer::vUpdateTrackFade()
{
    if (!bFadeOutPending || bFadeOutDeferred) return;
    const CThemeSequence* pSequence = pPlaying ? pPlaying : pCurrent;
    if (!pSequence) return;
    const s32 lLeft = lRemaining();
    // Starts at the first update with no more than the fade's length left, and uses the time
    // really left so that it still ends with the part. An undetermined length gives 0, so the
    // tracks then drop without a fade.
    if (lLeft > pSequence->pGetTheme()->lFadeOut) return;
    vFadeMaskedTracks(kThemeFloor, lLeft, false);
    bFadeOutPending = false;
    bTracksFaded = true;
}

void CThemePlayer::vRestoreTracks()
{
    const CThemeSequence* pSequence = pPlaying ? pPlaying : pCurrent;
    if (pSequence)
    {
        // Masked tracks come back over the fade-in, the others at once.
        vFadeMaskedTracks(0, pSequence->pGetTheme()->lFadeIn, true);
    }
    bTracksFaded = false;
}
