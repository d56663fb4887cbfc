// Sequence, switch, random and theme resources: their preparation from the
// bank records, their plays and the rows of their types.
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_list.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/base/snd_platform.h"
#include "sound/zuna/objects/settings.h"
#include "sound/zuna/players/snd_theme_player.h"
#include "sound/zuna/resources/snd_resources.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// The head every composite takes from its record: volume and option bit 0.
void TakeHead(const void* pRecord, _SND_tdstResource* pResource)
{
    pResource->lVolume = s32(SND_fn_ulRecordWord(pRecord, SND_C_ulBinaryVolume));
    // Option bit 0 lands in flag bit 1 and the other flags stay as they are: flags 1 with option 1
    // give 3. Bit 0 must survive, since the theme code reads it as the mark of a loaded resource.
    pResource->ulFlags =
        (pResource->ulFlags & ~2u) | (SND_fn_ulRecordWord(pRecord, SND_C_ulBinaryOptions) & 1) << 1;
}

// The element table of a record: count entries of the given size at the
// record's table offset, inside the data block; null when it is not.
u8* TableOf(const void* pRecord, const SND_tdstBankBlock& Data, u32 ulCount, u32 ulEntrySize)
{
    // The sum is made in 64 bits so that it cannot wrap: offset 0xFFFFFFF0 with two entries of 12
    // bytes would come to 8 in 32 bits and pass. A count of 0 at a valid offset still gives a
    // table, so null means a bad offset, not an empty table.
    const u64 ullOffset = SND_fn_ulRecordWord(pRecord, SND_C_ulBinaryTable);
    if (ullOffset + u64(ulCount) * ulEntrySize > Data.ulSize || (ullOffset & 3)) return nullptr;
    return Data.pBase + ullOffset;
}

// Replaces a resource index by the resource's address word (0 when none).
void ResolveInPlace(u32* pWord)
{
    // The index is overwritten inside the bank's data, so this must run once per word: a second
    // pass would take the address for an index.
    void* pResource = SND_fn_pGetBinaryResource(*pWord);
    *pWord = pResource ? appPointerToWord(pResource) : 0;
}

_SND_tdstResource* ResourceAt(u32 ulWord)
{
    return ulWord ? appWordToPointer<_SND_tdstResource>(ulWord) : nullptr;
}

template <typename T> T* VoiceAt(s32 lVoice)
{
    // A voice handle is the address word of its structure and WordOfVoice is the inverse. The
    // handle is dead once a stop, or an update that returned false, has freed the voice.
    return appWordToPointer<T>(u32(lVoice));
}

template <typename T> s32 WordOfVoice(T* pVoice)
{
    return s32(appPointerToWord(pVoice));
}

// ---------------------------------------------------------------------------
// Sequences

struct SequenceVoice
{
    SND_tdstSequenceResource* pSequence;
    u32 ulEventWord;
    u32 ulEventFlag;
    s32 lInstance; // the current element's, -1 none
    s32 lIndex;
    // Counts the finished passes of the loop, and stays 0 when the sequence loops without a limit.
    s32 lLoopCounter;
    s32 bLoopFinished;
    // 0 until the first element has started and again when no element follows; SequenceGoesOn
    // frees an inactive voice.
    s32 bActive;
    // The parameters of the latest update. Later elements start from them, because the next
    // element may be due in an inactive update, which brings none.
    SND_tdstVoiceParams stParams;
    s32 bHasMultiLayer;
    SND_tdstMultiLayerParams stMultiLayer;
    void* pTypeData; // the sound object type's voice-layer data, as given
};

// The running sequence voices, kept for the count. A voice is listed when it is played and leaves
// the list in FreeSequence.
SndList<SequenceVoice*> GSequences;

SND_tdstMultiLayerParams* MultiLayerOf(SequenceVoice* V)
{
    return V->bHasMultiLayer ? &V->stMultiLayer : nullptr;
}

bool PlaySequenceElement(SequenceVoice* V)
{
    // Elements are played on copies of the saved record, which each play adds
    // its resource's volume to.
    _SND_tdstResource* pElement = ResourceAt(V->pSequence->pElements[V->lIndex]);
    SND_tdstVoiceParams Copy = V->stParams;
    // The index must already be in range here. On failure lInstance is left at -1 and the caller
    // decides what becomes of the voice.
    V->lInstance = SND_fn_lPlayResource(pElement, -1, &Copy, V->ulEventWord, V->ulEventFlag, MultiLayerOf(V),
                                        V->pTypeData);
    return V->lInstance != -1;
}

void FreeSequence(SequenceVoice* V)
{
    // The voice is unlinked before its memory goes, so the list holds no freed voice.
    for (auto* N = GSequences.Head(); N; N = N->pNext)
        if (N->Value == V)
        {
            GSequences.Erase(N);
            break;
        }
    SND_fn_vFreeFor(V);
}

// After the current element ended: the next element, or inactive.
void AdvanceSequence(SequenceVoice* V)
{
    const SND_tdstSequenceResource* S = V->pSequence;
    const s32 lCount = s32(S->ulElementCount);
    ++V->lIndex;
    // Worked out before the loop test, so that a loop which has just finished goes on to the
    // element after its end, if there is one.
    bool bGoOn = V->lIndex < lCount;
    // A loop count of N plays the loop N + 1 times, and 0 repeats it without end. With three
    // elements, a loop from 0 to 1 and a count of 1, the order is 0 1 0 1 2: the first arrival at
    // index 2 sets the counter to 1 and goes back, the second sets it to 2 and finishes the loop.
    if (S->lLoopEnabled && !V->bLoopFinished && V->lIndex == S->lLoopEnd + 1)
    {
        if (S->lLoopCount != 0) ++V->lLoopCounter;
        if (S->lLoopCount != 0 && V->lLoopCounter == S->lLoopCount + 1)
            V->bLoopFinished = 1;
        else
        {
            V->lIndex = S->lLoopStart;
            // The loop start comes unchecked from the bank record, so it is tested before it is
            // used as an index; one out of range ends the sequence.
            bGoOn = V->lIndex >= 0 && V->lIndex < lCount;
        }
    }
    // An element that does not start ends the whole sequence; it is not skipped for the one after
    // it.
    if (bGoOn && PlaySequenceElement(V)) return;
    V->bActive = 0;
    V->lInstance = -1;
}

bool SequenceGoesOn(SequenceVoice* V, bool bElementPlays)
{
    // Returns whether the voice still exists. When the last element has ended, the voice is freed
    // within the same update, so callers must not touch V after a false answer.
    if (!bElementPlays)
    {
        V->lInstance = -1;
        AdvanceSequence(V);
    }
    if (V->bActive) return true;
    FreeSequence(V);
    return false;
}

void SequencePause(s32 lVoice)
{
    SND_fn_vPauseResourceInstance(VoiceAt<SequenceVoice>(lVoice)->lInstance);
}

void SequenceResume(s32 lVoice)
{
    SND_fn_vResumeResourceInstance(VoiceAt<SequenceVoice>(lVoice)->lInstance);
}

bool SequenceUpdate(s32 lVoice, SND_tdstVoiceParams* pParams, SND_tdstMultiLayerParams* pMultiLayer,
                    void* pTypeData)
{
    SequenceVoice* V = VoiceAt<SequenceVoice>(lVoice);
    // Passing true skips the advance, so an inactive voice is simply freed.
    if (!V->bActive) return SequenceGoesOn(V, true);
    // The extra parameters captured when the sequence started stay in force.
    if (V->stParams.ulExtraValid && !pParams->ulExtraValid)
    {
        // The captured values go into the caller's parameters before these are saved, so the saved
        // record keeps them for the following updates too.
        pParams->ulExtraValid = V->stParams.ulExtraValid;
        std::copy(V->stParams.a14_lExtra, V->stParams.a14_lExtra + SND_C_ulExtraParamCount,
                  pParams->a14_lExtra);
    }
    // Saved before the element is updated: if that element turns out to have ended, the next one
    // starts in this same call from the new values.
    V->stParams = *pParams;
    V->bHasMultiLayer = pMultiLayer != nullptr;
    if (pMultiLayer) V->stMultiLayer = *pMultiLayer;
    V->pTypeData = pTypeData;
    SND_tdstVoiceParams Copy = V->stParams;
    return SequenceGoesOn(V,
                          SND_fn_bUpdateResourceInstance(V->lInstance, &Copy, MultiLayerOf(V), V->pTypeData));
}

void SequenceStop(s32 lVoice)
{
    SequenceVoice* V = VoiceAt<SequenceVoice>(lVoice);
    SND_fn_vStopResourceInstance(V->lInstance);
    FreeSequence(V);
}

// A sequence has no position of its own.
float SequencePosition(s32)
{
    return -1.0f;
}

bool SequenceUpdateInactive(s32 lVoice, const SND_tdstObjectPair* pPair)
{
    SequenceVoice* V = VoiceAt<SequenceVoice>(lVoice);
    if (!V->bActive) return SequenceGoesOn(V, true);
    return SequenceGoesOn(V, SND_fn_bUpdateInactiveResourceInstance(V->lInstance, pPair));
}

s32 SequenceMarkers(s32 lVoice, void* pOut)
{
    SequenceVoice* V = VoiceAt<SequenceVoice>(lVoice);
    // An inactive sequence answers 1 and leaves pOut untouched.
    return V->bActive ? SND_fn_lGetInstanceWaveMarkers(V->lInstance, pOut) : 1;
}

// ---------------------------------------------------------------------------
// Switches and random choices: one element at a time.

struct ElementVoice
{
    // -1 while no element plays.
    s32 lInstance;
    // What was chosen last, by which SwitchUpdate tells whether a new choice differs.
    _SND_tdstResource* pChosen;
    _SND_tdstResource* pComposite;
    u32 ulEventWord;
    u32 ulEventFlag;
    // Set when there was nothing to choose, such as a random silence or a switch value without a
    // case. The voice then has no instance.
    s32 bFailed;
};

ElementVoice* NewElementVoice(_SND_tdstResource* pComposite, u32 ulEventWord, u32 ulEventFlag)
{
    ElementVoice* V = SND_fn_pAllocFor<ElementVoice>();
    if (V) *V = {-1, nullptr, pComposite, ulEventWord, ulEventFlag, 0};
    return V;
}

// Plays the chosen element; a voice without one is kept, failed, so that its
// first update ends it.
s32 StartElement(ElementVoice* V, _SND_tdstResource* pChosen, s32 lRank, SND_tdstVoiceParams* pParams,
                 SND_tdstMultiLayerParams* pMultiLayer, void* pTypeData)
{
    // The two failures differ. Without a choice the caller still gets a valid voice, marked
    // failed; a chosen element that does not start frees the voice and gives -1.
    V->pChosen = pChosen;
    if (!pChosen)
    {
        V->bFailed = 1;
        return WordOfVoice(V);
    }
    // The element plays on a copy, so the caller's parameters keep their values.
    SND_tdstVoiceParams Copy = *pParams;
    V->lInstance =
        SND_fn_lPlayResource(pChosen, lRank, &Copy, V->ulEventWord, V->ulEventFlag, pMultiLayer, pTypeData);
    if (V->lInstance != -1) return WordOfVoice(V);
    SND_fn_vFreeFor(V);
    return -1;
}

bool EndElementVoice(ElementVoice* V, bool bAlive)
{
    // Frees a voice that has ended and passes the answer on, so it must be the last use of V.
    if (!bAlive) SND_fn_vFreeFor(V);
    return bAlive;
}

void ElementPause(s32 lVoice)
{
    ElementVoice* V = VoiceAt<ElementVoice>(lVoice);
    if (!V->bFailed) SND_fn_vPauseResourceInstance(V->lInstance);
}

void ElementResume(s32 lVoice)
{
    SND_fn_vResumeResourceInstance(VoiceAt<ElementVoice>(lVoice)->lInstance);
}

void ElementStop(s32 lVoice)
{
    ElementVoice* V = VoiceAt<ElementVoice>(lVoice);
    SND_fn_vStopResourceInstance(V->lInstance);
    SND_fn_vFreeFor(V);
}

float ElementPosition(s32 lVoice)
{
    ElementVoice* V = VoiceAt<ElementVoice>(lVoice);
    return V->bFailed ? -1.0f : SND_fn_fGetInstancePosition(V->lInstance);
}

bool ElementUpdateInactive(s32 lVoice, const SND_tdstObjectPair* pPair)
{
    ElementVoice* V = VoiceAt<ElementVoice>(lVoice);
    return EndElementVoice(V, SND_fn_bUpdateInactiveResourceInstance(V->lInstance, pPair));
}

s32 ElementMarkers(s32 lVoice, void* pOut)
{
    ElementVoice* V = VoiceAt<ElementVoice>(lVoice);
    return V->bFailed ? 1 : SND_fn_lGetInstanceWaveMarkers(V->lInstance, pOut);
}

bool SwitchUpdate(s32 lVoice, SND_tdstVoiceParams* pParams, SND_tdstMultiLayerParams* pMultiLayer,
                  void* pTypeData)
{
    ElementVoice* V = VoiceAt<ElementVoice>(lVoice);
    if (V->bFailed) return EndElementVoice(V, false);
    const auto* pSwitch = static_cast<const SND_tdstSwitchResource*>(V->pComposite);
    if (pSwitch->ulOptions & SND_C_ulSwitchRechooses)
    {
        _SND_tdstResource* pChosen = SND_fn_pChooseSwitchCase(pSwitch, pParams);
        // The comparison is by resource, not by value: two cases that name the same resource go on
        // without a restart. Otherwise the old instance is stopped before the new one starts, and
        // the new one gets no further update in this call.
        if (pChosen != V->pChosen)
        {
            SND_fn_vStopResourceInstance(V->lInstance);
            // Cleared so that a choice of nothing and an element that fails to start both end the
            // voice through the test below.
            V->lInstance = -1;
            V->pChosen = pChosen;
            if (pChosen)
            {
                SND_tdstVoiceParams Copy = *pParams;
                V->lInstance = SND_fn_lPlayResource(pChosen, -1, &Copy, V->ulEventWord, V->ulEventFlag,
                                                    pMultiLayer, pTypeData);
            }
            return EndElementVoice(V, V->lInstance != -1);
        }
    }
    SND_tdstVoiceParams Copy = *pParams;
    return EndElementVoice(V, SND_fn_bUpdateResourceInstance(V->lInstance, &Copy, pMultiLayer, pTypeData));
}

bool RandomUpdate(s32 lVoice, SND_tdstVoiceParams* pParams, SND_tdstMultiLayerParams* pMultiLayer,
                  void* pTypeData)
{
    // The pick was made when the voice started; updates carry that instance on and do not pick
    // again.
    ElementVoice* V = VoiceAt<ElementVoice>(lVoice);
    SND_tdstVoiceParams Copy = *pParams;
    return EndElementVoice(V, SND_fn_bUpdateResourceInstance(V->lInstance, &Copy, pMultiLayer, pTypeData));
}

// ---------------------------------------------------------------------------
// Themes

} // namespace

// A managed theme player: the theme player, the theme it plays and the flag
// its theme voice's wave-marker callback sets.
struct SND_tdstThemePlayer
{
    // Owned by this structure and deleted with it in DeleteThemePlayer.
    CThemePlayer* pPlayer;
    // The key by which a later play of the same theme finds this player.
    _SND_tdstResource* pTheme;
    // Lets SND_fn_lPlayTheme pass over a finished player that has had a marker and make a new one.
    s32 bWaveMarker;
};

struct SND_tdstThemeManager
{
    SndList<SND_tdstThemePlayer*> Players;
};
// While this is null no theme can play, and the searches for a player find none.
SND_tdstThemeManager* SND_g_pThemeManager = nullptr;

namespace
{
s32 ThemeSequenceWord(CThemeSequence* pSequence)
{
    // A theme's voice handle is the address word of its sequence, not of its player. PlayerOf has
    // to search for the player, since one player can hold several sequences.
    return s32(appPointerToWord(pSequence));
}

CThemeSequence* ThemeSequenceAt(s32 lVoice)
{
    return appWordToPointer<CThemeSequence>(u32(lVoice));
}

SND_tdstThemePlayer* NewThemePlayer(_SND_tdstResource* pTheme)
{
    // The structure comes from the sound allocator and the player from new; DeleteThemePlayer
    // gives each back in the matching way.
    SND_tdstThemePlayer* P = SND_fn_pAllocFor<SND_tdstThemePlayer>();
    CThemePlayer* pPlayer = P ? new CThemePlayer(0, 0) : nullptr;
    if (!pPlayer)
    {
        SND_fn_vFreeFor(P);
        return nullptr;
    }
    *P = {pPlayer, pTheme, 0};
    return P;
}

void DeleteThemePlayer(SND_tdstThemePlayer* P)
{
    delete P->pPlayer;
    SND_fn_vFreeFor(P);
}

// A player is finished once it holds no sequence.
bool ThemePlayerFinished(const SND_tdstThemePlayer* P)
{
    return P->pPlayer->bIsIdle();
}

void RemovePlayer(SND_tdstThemePlayer* pPlayer)
{
    // The manager must exist here. The player is unlinked first, so that no search can meet a
    // deleted one.
    for (auto* N = SND_g_pThemeManager->Players.Head(); N; N = N->pNext)
        if (N->Value == pPlayer)
        {
            SND_g_pThemeManager->Players.Erase(N);
            break;
        }
    DeleteThemePlayer(pPlayer);
}

SND_tdstThemePlayer* PlayerOf(s32 lVoice)
{
    // Null when no managed player holds the sequence, which the theme operations test for before
    // they go on.
    return SND_fn_pFindThemePlayerForInstance(ThemeSequenceAt(lVoice));
}

// The managed player of a theme voice's callback argument, or null.
SND_tdstThemePlayer* ManagedPlayer(const void* pPlayer)
{
    // The argument is only compared with the listed players' addresses and is not read through, so
    // a player that has left the list gives null.
    if (!pPlayer || !SND_g_pThemeManager) return nullptr;
    for (auto* N = SND_g_pThemeManager->Players.Head(); N; N = N->pNext)
        if (N->Value->pPlayer == pPlayer) return N->Value;
    return nullptr;
}

void ThemePause(s32 lVoice)
{
    if (SND_tdstThemePlayer* P = PlayerOf(lVoice)) P->pPlayer->vPause();
}

void ThemeResume(s32 lVoice)
{
    if (SND_tdstThemePlayer* P = PlayerOf(lVoice)) P->pPlayer->vResume();
}

bool ThemeUpdate(s32 lVoice, SND_tdstVoiceParams* pParams, SND_tdstMultiLayerParams*, void*)
{
    SND_tdstThemePlayer* P = PlayerOf(lVoice);
    // A sequence that no player holds has ended, so its instance ends too.
    if (!P) return false;
    SND_tdstPlayRecord Record;
    SND_fn_vMakePlayRecord(pParams, &Record);
    CThemePlayer* pPlayer = P->pPlayer;
    CThemeSequence* pSequence = ThemeSequenceAt(lVoice);
    // A retired sequence still heard whose voice has ended is handed back to
    // its owner, this play, rather than destroyed: the player then has no
    // voice left, so it stops, and the play destroys its sequence.
    const bool bHandedBack =
        pSequence == pPlayer->pPlaying && pPlayer->Retired.Find(pSequence) && !pSequence->bIsFinished();
    // The refresh can change the state that bHandedBack was read from, which is why that was
    // worked out first.
    const bool bPlaying = pPlayer->bRefreshSequence(pSequence, &Record, 0);
    if (!bPlaying && bHandedBack)
    {
        pPlayer->vStop(nullptr);
        // The player must not keep a pointer to the sequence deleted on the next line.
        if (pPlayer->pPrevious == pSequence) pPlayer->pPrevious = nullptr;
        delete pSequence;
    }
    // This may delete P and its player, so nothing after it may use them; the answer is already in
    // a local.
    SND_fn_vRemoveFinishedThemePlayers();
    return bPlaying;
}

void ThemeStop(s32 lVoice)
{
    SND_tdstThemePlayer* P = PlayerOf(lVoice);
    if (!P) return;
    P->pPlayer->vStop(ThemeSequenceAt(lVoice));
    // The player may still hold other sequences, and is removed only when this was its last.
    if (ThemePlayerFinished(P)) RemovePlayer(P);
}

float ThemePosition(s32 lVoice)
{
    SND_tdstThemePlayer* P = PlayerOf(lVoice);
    return P ? P->pPlayer->fGetTime(ThemeSequenceAt(lVoice)) : -1.0f;
}

// The object pair is the wave-marker pair of the sequence's markers.
bool ThemeUpdateInactive(s32 lVoice, const SND_tdstObjectPair* pPair)
{
    SND_tdstThemePlayer* P = PlayerOf(lVoice);
    if (!P) return false;
    // Without a pair the player's markers stay as they were and the release is given -1 instead of
    // 0.
    if (pPair) P->pPlayer->stMarkers = {s32(pPair->ulType), s32(pPair->Object)};
    return P->pPlayer->bReleaseSequence(ThemeSequenceAt(lVoice), pPair ? 0 : -1);
}

s32 ThemeMarkers(s32 lVoice, void* pOut)
{
    SND_tdstThemePlayer* P = PlayerOf(lVoice);
    if (!P)
    {
        SND_fn_vReportError(0, "Theme channel not found.", 1);
        return 0;
    }
    const s32 lCount = P->pPlayer->bUpdateWaveMarkers(pOut) ? 1 : 0;
    if (lCount == 0) SND_fn_vReportError(0, "Failed to retrieve Wave Markers", 1);
    return lCount;
}

bool IsPartType(s32 lType)
{
    // The types a theme accepts as a part; composites are not among them, so a theme cannot
    // contain a sequence, switch, random or other theme.
    return lType == SND_C_lTypeSample || lType == SND_C_lTypeMultitrack || lType == SND_C_lTypeSilence;
}

// The theme's default transition times and curves: the settings' plain
// words at +272/+296 and +276/+300.
constexpr s32 kDefaultTransition = -65536;
} // namespace

// The entries are positional: pause, resume, update, stop, position, inactive update, markers.
// Switches and random choices share all but the update, because a switch may choose again while it
// plays.
const SND_tdstResourceOps SND_g_SequenceOps = {SequencePause,  SequenceResume,   SequenceUpdate,
                                               SequenceStop,   SequencePosition, SequenceUpdateInactive,
                                               SequenceMarkers};
const SND_tdstResourceOps SND_g_SwitchOps = {ElementPause,  ElementResume,   SwitchUpdate,
                                             ElementStop,   ElementPosition, ElementUpdateInactive,
                                             ElementMarkers};
const SND_tdstResourceOps SND_g_RandomOps = {ElementPause,  ElementResume,   RandomUpdate,
                                             ElementStop,   ElementPosition, ElementUpdateInactive,
                                             ElementMarkers};
const SND_tdstResourceOps SND_g_ThemeOps = {ThemePause,    ThemeResume,         ThemeUpdate, ThemeStop,
                                            ThemePosition, ThemeUpdateInactive, ThemeMarkers};

// ---------------------------------------------------------------------------
// Preparation

bool SND_fn_bPrepareSequence(const void* pRecord, _SND_tdstResource* pResource, const SND_tdstBankBlock& Data)
{
    auto* S = static_cast<SND_tdstSequenceResource*>(pResource);
    TakeHead(pRecord, pResource);
    S->lLoopEnabled = s32(SND_fn_ulRecordWord(pRecord, 28));
    S->lLoopStart = s32(SND_fn_ulRecordWord(pRecord, 32));
    S->lLoopEnd = s32(SND_fn_ulRecordWord(pRecord, 36));
    S->lLoopCount = s32(SND_fn_ulRecordWord(pRecord, 40));
    S->ulElementCount = SND_fn_ulRecordWord(pRecord, 44);
    const u32 ulDuration = SND_fn_ulRecordWord(pRecord, 48);
    // The record word holds the bits of a float, so they are copied across rather than converted
    // as a number.
    std::memcpy(&S->fDuration, &ulDuration, sizeof(float));
    S->ulCarried = SND_fn_ulRecordWord(pRecord, 52);
    // An element table outside the data block leaves the sequence without
    // elements: it then never plays.
    S->pElements = reinterpret_cast<u32*>(TableOf(pRecord, Data, S->ulElementCount, 4));
    // The count is zeroed along with the table, so the loop below does not run on a null table and
    // SND_fn_lPlaySequence refuses the empty sequence.
    if (!S->pElements) S->ulElementCount = 0;
    for (u32 i = 0; i < S->ulElementCount; ++i)
        ResolveInPlace(&S->pElements[i]);
    return true;
}

bool SND_fn_bPrepareSwitch(const void* pRecord, _SND_tdstResource* pResource, const SND_tdstBankBlock& Data)
{
    auto* S = static_cast<SND_tdstSwitchResource*>(pResource);
    TakeHead(pRecord, pResource);
    S->ulCaseCount = SND_fn_ulRecordWord(pRecord, 28);
    S->ulParameter = SND_fn_ulRecordWord(pRecord, 32);
    S->lDefault = s32(SND_fn_ulRecordWord(pRecord, 36));
    S->ulOptions = SND_fn_ulRecordWord(pRecord, 40);
    S->pCases = reinterpret_cast<SND_tdstSwitchCase*>(TableOf(pRecord, Data, S->ulCaseCount, 8));
    // A switch without its table is still prepared, but finds no case for any value.
    if (!S->pCases) S->ulCaseCount = 0;
    for (u32 i = 0; i < S->ulCaseCount; ++i)
        ResolveInPlace(&S->pCases[i].ulResource);
    // The parameter index selects one of the record's game parameters: one
    // past them is refused here rather than read past the record later.
    return S->ulParameter < SND_C_ulExtraParamCount;
}

bool SND_fn_bPrepareRandom(const void* pRecord, _SND_tdstResource* pResource, const SND_tdstBankBlock& Data)
{
    auto* R = static_cast<SND_tdstRandomResource*>(pResource);
    TakeHead(pRecord, pResource);
    R->ulEntryCount = SND_fn_ulRecordWord(pRecord, 28);
    R->lSilenceProbability = s32(SND_fn_ulRecordWord(pRecord, 32));
    // Starting with the round marked finished makes the first shuffle pick clear the played marks
    // and set ulLeft, as at the start of any other round.
    R->ulOptions = SND_fn_ulRecordWord(pRecord, 36) | SND_C_ulRandomRoundFinished;
    R->lLastPick = SND_C_lPickNone;
    R->lLastSound = SND_C_lPickNone;
    R->ulLeft = 0;
    R->pEntries = reinterpret_cast<SND_tdstRandomEntry*>(TableOf(pRecord, Data, R->ulEntryCount, 12));
    if (!R->pEntries) R->ulEntryCount = 0;
    for (u32 i = 0; i < R->ulEntryCount; ++i)
        ResolveInPlace(&R->pEntries[i].ulResource);
    return true;
}

bool SND_fn_bPrepareTheme(const void* pRecord, _SND_tdstResource* pResource, const SND_tdstBankBlock& Data)
{
    auto* T = static_cast<SND_tdstThemeResource*>(pResource);
    TakeHead(pRecord, pResource);
    T->lLoopStart = s32(SND_fn_ulRecordWord(pRecord, 28));
    T->lLoopCount = s32(SND_fn_ulRecordWord(pRecord, 32));
    const u32 ulDuration = SND_fn_ulRecordWord(pRecord, 36);
    std::memcpy(&T->fDuration, &ulDuration, sizeof(float));
    T->lTransitionMode = s32(SND_fn_ulRecordWord(pRecord, 40));
    T->ulPartCount = SND_fn_ulRecordWord(pRecord, 44);
    T->lFadeIn = s32(SND_fn_ulRecordWord(pRecord, 52));
    T->lFadeCurve = s32(SND_fn_ulRecordWord(pRecord, 56));
    // This value means that the theme has no fade-in of its own. Time and curve are then both
    // taken from the settings, and the curve in the record is dropped.
    if (T->lFadeIn == kDefaultTransition)
    {
        T->lFadeIn = s32(SND_fn_ulGetPlainWord(272));
        T->lFadeCurve = s32(SND_fn_ulGetPlainWord(296));
    }
    T->lFadeOut = s32(SND_fn_ulRecordWord(pRecord, 60));
    T->lFadeOutCurve = s32(SND_fn_ulRecordWord(pRecord, 64));
    if (T->lFadeOut == kDefaultTransition)
    {
        T->lFadeOut = s32(SND_fn_ulGetPlainWord(276));
        T->lFadeOutCurve = s32(SND_fn_ulGetPlainWord(300));
    }
    T->ulThemeFlags = SND_fn_ulRecordWord(pRecord, 68);
    T->ulFadeOutTrackMask = SND_fn_ulRecordWord(pRecord, 72);
    T->ulCarried = SND_fn_ulRecordWord(pRecord, 76);
    // Stays null through the early returns below and is set once the extra part's place has been
    // checked.
    T->pEndPart = nullptr;
    T->pParts = reinterpret_cast<SND_tdstThemePart*>(TableOf(pRecord, Data, T->ulPartCount, 16));
    if (!T->pParts)
    {
        // A part table outside the data block: an invalid theme.
        T->ulPartCount = 0;
        SND_fn_vReportError(30, "", 1);
        return false;
    }
    for (u32 i = 0; i < T->ulPartCount; ++i)
        ResolveInPlace(&T->pParts[i].ulResource);
    // The extra part lies at an offset from the part table, which must keep it
    // inside the data block.
    const u32 ulExtra = SND_fn_ulRecordWord(pRecord, 48);
    // All bits set means that the theme has no extra part.
    if (ulExtra != 0xFFFFFFFFu)
    {
        // The offset counts from the part table, so the table's own place in the block is added
        // before the check: a table at 64 and an offset of 32 give 96. The sum is 64 bits wide so
        // that a large offset cannot wrap back into the block.
        const u64 ullAt = u64(reinterpret_cast<u8*>(T->pParts) - Data.pBase) + ulExtra;
        if (ullAt + sizeof(SND_tdstThemePart) > Data.ulSize || (ullAt & 3))
        {
            SND_fn_vReportError(30, "", 1);
            return false;
        }
        T->pEndPart = reinterpret_cast<SND_tdstThemePart*>(Data.pBase + ullAt);
        ResolveInPlace(&T->pEndPart->ulResource);
    }
    return SND_fn_bCheckThemeParts(T);
}

bool SND_fn_bCheckThemeParts(const SND_tdstThemeResource* pTheme)
{
    if (pTheme->ulPartCount == 0)
    {
        SND_fn_vReportError(29, "\nThe Theme have no part\n", 1);
        return false;
    }
    // The cast also refuses a negative start: -1 becomes 0xFFFFFFFF, which is past any part count
    // it is compared with here.
    if (u32(pTheme->lLoopStart) >= pTheme->ulPartCount) return false;
    // Flag 1 opens a group of parts and flag 2 closes it. Groups may not nest and must be closed
    // by the last part: flags 1, 0, 2 give depths 1, 1, 0 and pass, while 1, 1 reaches 2 and a
    // leading 2 reaches -1. A part with both flags is a group by itself, because the opening is
    // counted first.
    s32 lDepth = 0;
    for (u32 i = 0; i < pTheme->ulPartCount; ++i)
    {
        const SND_tdstThemePart& Part = pTheme->pParts[i];
        const _SND_tdstResource* pPart = ResourceAt(Part.ulResource);
        // A part that is not loaded passes here whatever its type; SND_fn_lPlayTheme refuses to
        // play the theme while a part is missing.
        if (pPart && (pPart->ulFlags & 1) && !IsPartType(pPart->lType))
        {
            SND_fn_vReportError(
                29, "\nTheme resource only accept TYPE_SAMPLE, TYPE_MULTITRACK or TYPE_SILENCE as a part.",
                1);
            return false;
        }
        if ((Part.ulFlags & 1) && ++lDepth > 1) return false;
        if ((Part.ulFlags & 2) && --lDepth < 0) return false;
    }
    return lDepth == 0;
}

// ---------------------------------------------------------------------------
// Plays

s32 SND_fn_lPlaySequence(_SND_tdstResource* pResource, SND_tdstVoiceParams* pParams, u32 ulEventWord,
                         u32 ulEventFlag, SND_tdstMultiLayerParams* pMultiLayer, void* pTypeData)
{
    auto* S = static_cast<SND_tdstSequenceResource*>(pResource);
    SequenceVoice* V = SND_fn_pAllocFor<SequenceVoice>();
    if (!V) return -1;
    // The voice is listed first, so that FreeSequence can undo everything if the first element
    // fails below.
    if (!GSequences.PushBack(V))
    {
        SND_fn_vFreeFor(V);
        return -1;
    }
    V->pSequence = S;
    V->ulEventWord = ulEventWord;
    V->ulEventFlag = ulEventFlag;
    V->lIndex = 0;
    V->lLoopCounter = 0;
    V->bLoopFinished = 0;
    // The voice counts as active only after its first element has started.
    V->bActive = 0;
    V->lInstance = -1;
    V->stParams = *pParams;
    V->pTypeData = pTypeData;
    V->bHasMultiLayer = pMultiLayer != nullptr;
    if (pMultiLayer) V->stMultiLayer = *pMultiLayer;
    // The fields above must be set by now, since PlaySequenceElement reads the saved parameters
    // and event from the voice. If the first element does not start, the caller gets no voice at
    // all.
    if (S->ulElementCount == 0 || !PlaySequenceElement(V))
    {
        FreeSequence(V);
        return -1;
    }
    V->bActive = 1;
    return WordOfVoice(V);
}

_SND_tdstResource* SND_fn_pChooseSwitchCase(const SND_tdstSwitchResource* pSwitch,
                                            const SND_tdstVoiceParams* pParams)
{
    if (pSwitch->ulParameter >= SND_C_ulExtraParamCount) return nullptr;
    const s32 lValue = pParams->a14_lExtra[pSwitch->ulParameter];
    // The first case with the value wins. If its resource word is 0 the answer is null, and the
    // default is not tried.
    for (u32 i = 0; i < pSwitch->ulCaseCount; ++i)
        if (pSwitch->pCases[i].lValue == lValue) return ResourceAt(pSwitch->pCases[i].ulResource);
    // The default is a case value, not an index, and -1 means none. With cases 1, 2 and 5 and a
    // default of 5, a parameter of 3 matches nothing in the first loop and plays case 5.
    if (pSwitch->lDefault == -1) return nullptr;
    for (u32 i = 0; i < pSwitch->ulCaseCount; ++i)
        if (pSwitch->pCases[i].lValue == pSwitch->lDefault) return ResourceAt(pSwitch->pCases[i].ulResource);
    return nullptr;
}

s32 SND_fn_lPlaySwitch(_SND_tdstResource* pResource, s32 lRank, SND_tdstVoiceParams* pParams, u32 ulEventWord,
                       u32 ulEventFlag, SND_tdstMultiLayerParams* pMultiLayer, void* pTypeData)
{
    ElementVoice* V = NewElementVoice(pResource, ulEventWord, ulEventFlag);
    if (!V) return -1;
    return StartElement(V, SND_fn_pChooseSwitchCase(static_cast<SND_tdstSwitchResource*>(pResource), pParams),
                        lRank, pParams, pMultiLayer, pTypeData);
}

namespace
{
// A random 16.16 fraction in [0, 1], 1.0 included.
s32 RandomFraction()
{
    return SND_fn_lRandom16(0x10000);
}

SND_tdstRandomEntry* ShufflePick(SND_tdstRandomResource* R)
{
    // Each entry is picked once per round, in random order. A new round clears the played marks of
    // all entries.
    if (R->ulOptions & SND_C_ulRandomRoundFinished)
    {
        for (u32 i = 0; i < R->ulEntryCount; ++i)
            R->pEntries[i].ulFlags &= ~SND_C_ulRandomEntryPlayed;
        R->ulOptions &= ~SND_C_ulRandomRoundFinished;
        R->ulLeft = R->ulEntryCount;
    }
    const s32 lFraction = RandomFraction();
    // Scales the fraction to a position among the entries left: with 4 left, 0x8000 gives 2. A
    // fraction of exactly 1.0 would give 4, one past the end, so it is taken back to 3.
    s64 k = (s64(lFraction) * R->ulLeft) >> 16;
    if (lFraction == 0x10000) --k;
    // Keeps the first pick of a round from repeating the last pick of the round before. Nothing is
    // marked played at that moment, so positions and indices agree and k can be compared with
    // lLastPick. With 4 entries and a last pick of 3, k = 3 wraps to 0; a single entry has no
    // other choice and repeats.
    if (R->ulLeft == R->ulEntryCount && R->lLastPick != SND_C_lPickNone && k == R->lLastPick)
        k = k == s64(R->ulLeft) - 1 ? 0 : k + 1;
    s64 lPosition = 0;
    for (u32 i = 0; i < R->ulEntryCount; ++i)
    {
        SND_tdstRandomEntry& E = R->pEntries[i];
        if (E.ulFlags & SND_C_ulRandomEntryPlayed) continue;
        // k counts unplayed entries only: with entry 1 of four played, k = 1 picks entry 2.
        if (lPosition++ != k) continue;
        E.ulFlags |= SND_C_ulRandomEntryPlayed;
        if (--R->ulLeft == 0)
        {
            // Only the pick that closes a round is remembered, as the next round's first pick is
            // the one compared with it.
            R->lLastPick = s32(i);
            R->ulOptions |= SND_C_ulRandomRoundFinished;
        }
        return &E;
    }
    return nullptr;
}

SND_tdstRandomEntry* WeightedPick(SND_tdstRandomResource* R)
{
    const auto Repeats = [R](s32 lIndex)
    { return (R->pEntries[lIndex].ulFlags & SND_C_ulRandomEntryRepeats) != 0; };
    // The last sound heard is barred unless its entry may repeat. Silence does not change
    // lLastSound, so the same sound cannot return straight after a silence either.
    const s32 lExcluded = R->lLastSound >= 0 && !Repeats(R->lLastSound) ? R->lLastSound : SND_C_lPickNone;
    // The last pick, silence included, if it may not be repeated. It blocks a second silence here
    // and decides the fallback below.
    s32 lForced = SND_C_lPickNone;
    if (R->lLastPick == SND_C_lPickSilence && !(R->ulOptions & SND_C_ulRandomSilenceRepeats))
        lForced = SND_C_lPickSilence;
    else if (R->lLastPick >= 0 && !Repeats(R->lLastPick))
        lForced = R->lLastPick;
    s64 r = RandomFraction();
    s32 lPick = SND_C_lPickNone;
    // The comparison is strict, so a silence probability of 0 is not met even by a draw of 0.
    if (r < R->lSilenceProbability && lForced != SND_C_lPickSilence)
        lPick = SND_C_lPickSilence;
    else
    {
        // The entries share the range after the silence. With a silence of 0x4000 and two weights
        // of 0x6000, a draw of 0xB000 leaves 0x7000, passes entry 0 with 0x1000 left and picks
        // entry 1. If silence was drawn but barred, r is now negative and the first allowed entry
        // takes it.
        r -= R->lSilenceProbability;
        for (u32 i = 0; i < R->ulEntryCount && lPick == SND_C_lPickNone; ++i)
        {
            // A barred entry's weight is still subtracted, so a draw that falls on it goes to the
            // next allowed entry.
            if (r <= R->pEntries[i].lWeight && s32(i) != lExcluded)
                lPick = s32(i);
            else
                r -= R->pEntries[i].lWeight;
        }
        // Reached when the draw lies past all the weights or falls on a barred entry with none
        // after it. Entry 0 is the fallback, unless it was the last pick and may not repeat, or
        // there are no entries; then it is silence.
        if (lPick == SND_C_lPickNone) lPick = lForced == 0 || R->ulEntryCount == 0 ? SND_C_lPickSilence : 0;
    }
    R->lLastPick = lPick;
    if (lPick == SND_C_lPickSilence) return nullptr;
    R->lLastSound = lPick;
    return &R->pEntries[lPick];
}
} // namespace

_SND_tdstResource* SND_fn_pPickRandom(SND_tdstRandomResource* pRandom)
{
    // Both ways of picking write their history into the resource itself, so all plays of one
    // random resource share it, and calling this uses up a pick.
    SND_tdstRandomEntry* pEntry =
        (pRandom->ulOptions & SND_C_ulRandomShuffle) ? ShufflePick(pRandom) : WeightedPick(pRandom);
    return pEntry ? ResourceAt(pEntry->ulResource) : nullptr;
}

s32 SND_fn_lPlayRandom(_SND_tdstResource* pResource, s32 lRank, SND_tdstVoiceParams* pParams, u32 ulEventWord,
                       u32 ulEventFlag, SND_tdstMultiLayerParams* pMultiLayer, void* pTypeData)
{
    // The voice is allocated before the pick, so a failed allocation leaves the shuffle round and
    // the last pick as they were.
    ElementVoice* V = NewElementVoice(pResource, ulEventWord, ulEventFlag);
    if (!V) return -1;
    return StartElement(V, SND_fn_pPickRandom(static_cast<SND_tdstRandomResource*>(pResource)), lRank,
                        pParams, pMultiLayer, pTypeData);
}

s32 SND_fn_lPlayTheme(_SND_tdstResource* pResource, SND_tdstVoiceParams* pParams)
{
    auto* T = static_cast<SND_tdstThemeResource*>(pResource);
    for (u32 i = 0; i < T->ulPartCount; ++i)
    {
        const _SND_tdstResource* pPart = ResourceAt(T->pParts[i].ulResource);
        if (!pPart || !(pPart->ulFlags & 1))
        {
            SND_fn_vReportError(8, "One or more parts of Theme is not loaded.", 1);
            return -1;
        }
    }
    if (!SND_g_pThemeManager) return -1;
    // A theme that already has a player is not given a second one as a rule: the new sequence
    // joins the existing player, which handles the change from one to the other.
    SND_tdstThemePlayer* pPlayer = SND_fn_pFindThemePlayerForResource(pResource);
    // Every theme voice here is a transition voice, which links: the
    // hardware-stream themes that cannot are not built.
    if (pPlayer && pPlayer->bWaveMarker && pPlayer->pPlayer->eGetState() == SND_C_lThemeFinished)
        pPlayer = nullptr;
    if (!pPlayer)
    {
        pPlayer = NewThemePlayer(pResource);
        if (!pPlayer) return -1;
        if (!SND_g_pThemeManager->Players.PushBack(pPlayer))
        {
            DeleteThemePlayer(pPlayer);
            return -1;
        }
    }
    CThemeSequence* pSequence = new CThemeSequence(T);
    if (!pSequence)
    {
        // The player may have been made just above and hold nothing; one that still has sequences
        // is kept.
        if (ThemePlayerFinished(pPlayer)) RemovePlayer(pPlayer);
        return -1;
    }
    SND_tdstPlayRecord Record;
    SND_fn_vMakePlayRecord(pParams, &Record);
    CThemePlayer* pThemePlayer = pPlayer->pPlayer;
    pThemePlayer->vSetSequence(pSequence, &Record);
    const s32 lState = pThemePlayer->eGetState();
    // Only a new or finished player has to be started. One that is already running received the
    // sequence through vSetSequence.
    if ((lState == SND_C_lThemeNew || lState == SND_C_lThemeFinished) &&
        pThemePlayer->lStart(&Record, 0, 0, 0) == -1)
        return -1;
    return ThemeSequenceWord(pSequence);
}

// ---------------------------------------------------------------------------
// Running sequences

void SND_fn_vInitSequences()
{
    // Empties the list without freeing the voices in it.
    GSequences.Clear();
}

// Running sequence voices are not freed here: their instances still own them.
void SND_fn_vDesInitSequences() {}

s32 SND_fn_lRunningSequenceCount()
{
    return GSequences.Count();
}

// ---------------------------------------------------------------------------
// The theme manager

SND_tdstThemeManager* SND_fn_pCreateThemeManager()
{
    // The manager is returned but not stored in SND_g_pThemeManager; the caller has to set that
    // pointer before a theme can play.
    SND_tdstThemeManager* pManager = SND_fn_pAllocFor<SND_tdstThemeManager>();
    if (pManager) new (pManager) SND_tdstThemeManager;
    return pManager;
}

void SND_fn_vDestroyThemeManager(SND_tdstThemeManager* pManager)
{
    if (!pManager) return;
    // Players still running are deleted as well, together with what they own, so theme voice
    // handles are dead after this.
    while (!pManager->Players.IsEmpty())
        DeleteThemePlayer(pManager->Players.PopFront());
    pManager->~SND_tdstThemeManager();
    SND_fn_vFreeFor(pManager);
}

// The per-frame step of the players' pending track fades.
void SND_fn_vTickThemePlayers()
{
    if (!SND_g_pThemeManager) return;
    for (auto* N = SND_g_pThemeManager->Players.Head(); N; N = N->pNext)
        N->Value->pPlayer->vUpdateTrackFade();
}

SND_tdstThemePlayer* SND_fn_pFindThemePlayerForResource(const _SND_tdstResource* pTheme)
{
    if (!SND_g_pThemeManager) return nullptr;
    // The first match is returned, and as new players join at the back, that is the oldest.
    for (auto* N = SND_g_pThemeManager->Players.Head(); N; N = N->pNext)
        if (N->Value->pTheme == pTheme) return N->Value;
    return nullptr;
}

SND_tdstThemePlayer* SND_fn_pFindThemePlayerForInstance(const CThemeSequence* pSequence)
{
    if (!SND_g_pThemeManager) return nullptr;
    for (auto* N = SND_g_pThemeManager->Players.Head(); N; N = N->pNext)
        if (N->Value->pPlayer->bIsSequenceInUse(pSequence)) return N->Value;
    return nullptr;
}

void SND_fn_vRemoveFinishedThemePlayers()
{
    if (!SND_g_pThemeManager) return;
    for (auto* N = SND_g_pThemeManager->Players.Head(); N;)
    {
        // Read before the erase, which invalidates N.
        auto* Next = N->pNext;
        if (ThemePlayerFinished(N->Value))
        {
            SND_tdstThemePlayer* pPlayer = N->Value;
            SND_g_pThemeManager->Players.Erase(N);
            DeleteThemePlayer(pPlayer);
        }
        N = Next;
    }
}

s32 SND_fn_lThemePlayerCount()
{
    return SND_g_pThemeManager ? SND_g_pThemeManager->Players.Count() : 0;
}

// The theme voice moved to the part it was handed: the player takes it as
// the part now heard and hands the voice the one after it.
void SND_fn_vOnThemeWaveMarker(void* pPlayer)
{
    SND_tdstThemePlayer* P = ManagedPlayer(pPlayer);
    if (!P) return;
    // The flag stays set for the rest of the player's life, as nothing here clears it.
    P->bWaveMarker = 1;
    P->pPlayer->vOnTransition();
    P->pPlayer->vAdvance();
}

// A part's end was heard. The theme voice itself ends after the last part
// the player handed it, and the player learns that at its sequences' next
// update (the voice refuses the record): nothing to do here.
void SND_fn_vOnThemeResourceEnd(void*) {}
