// The resource handler table, the voice layer's entries by address word and
// its resource-data entries.
#include "sound/zuna/sources/snd_descriptors.h"
#include "sound/zuna/voices/snd_transition_voice.h"

namespace
{
// The handle is a signed word, so it goes through u32 first: an address with the top bit set is
// then passed on as an unsigned word, not as a negative number.
CVoice* VoiceOf(s32 lVoice)
{
    return appWordToPointer<CVoice>(u32(lVoice));
}

// A null marker pointer becomes key -1, the value for which the voice layer looks up no marker
// list, so callers without markers may pass null.
SND_tdstWaveMarkerPair PairOf(const void* pMarkers)
{
    return pMarkers ? *static_cast<const SND_tdstWaveMarkerPair*>(pMarkers) : SND_tdstWaveMarkerPair{-1, 0};
}

// The voice operations, one copy per row that uses them.
template <int Row> void Pause(s32 lVoice)
{
    vPauseVoice(VoiceOf(lVoice));
}
template <int Row> void Resume(s32 lVoice)
{
    vResumeVoice(VoiceOf(lVoice));
}
template <int Row> bool SetParams(s32 lVoice, const SND_tdstPlayRecord* pRecord, s32 lArgument)
{
    return bSetVoiceParams(VoiceOf(lVoice), pRecord, lArgument);
}
template <int Row> void Stop(s32 lVoice)
{
    vStopVoice(VoiceOf(lVoice));
}
template <int Row> float GetPosition(s32 lVoice)
{
    return fGetVoicePosition(VoiceOf(lVoice));
}
template <int Row> bool Update(s32 lVoice, void* pMarkers)
{
    return bUpdateVoice(VoiceOf(lVoice), PairOf(pMarkers));
}
template <int Row> bool UpdateWaveMarkers(s32 lVoice, void* pMarkers)
{
    return bUpdateVoiceWaveMarkers(VoiceOf(lVoice), PairOf(pMarkers));
}

// Row is not used inside the operations; it only selects which instantiations a row points to.
// With bMarkers false the last slot gets SND_fn_bNoWaveMarkers, which reports success without
// looking at the voice.
template <int Row> constexpr SND_tdstResourceHandlerRow VoiceRow(bool bMarkers)
{
    return {Pause<Row>,
            Resume<Row>,
            SetParams<Row>,
            Stop<Row>,
            GetPosition<Row>,
            Update<Row>,
            bMarkers ? UpdateWaveMarkers<Row> : SND_fn_bNoWaveMarkers};
}

// A row not given: the composite rows while the resource layer is down, and
// the MultiLayer row until the MultiLayer player fills it. Every operation
// fails.
void NoPause(s32) {}
bool NoSetParams(s32, const SND_tdstPlayRecord*, s32)
{
    return false;
}
float NoPosition(s32)
{
    return -1.0f;
}
bool NoUpdate(s32, void*)
{
    return false;
}
// NoPause fills the pause, resume and stop slots and NoUpdate fills both update slots, because
// their signatures match. No slot is null, so a caller may call through this row without testing
// it.
constexpr SND_tdstResourceHandlerRow kEmptyRow = {NoPause,    NoPause,  NoSetParams, NoPause,
                                                  NoPosition, NoUpdate, NoUpdate};

// The transition voices' copies of the voice operations.
constexpr SND_tdstResourceHandlerRow kTransitionRow = VoiceRow<5>(true);

// Indexed by resource type minus one, so type 1 is entry 0. Types 2 to 5 start empty and are the
// ones SND_fn_vSetResourceHandlerRow can replace. Type 9, the last entry, uses the same operations
// as type 1 but reports no wave markers.
SND_tdstResourceHandlerRow GRows[SND_C_lResourceTypeCount] = {
    VoiceRow<1>(true),     kEmptyRow,          kEmptyRow,          kEmptyRow, kEmptyRow, VoiceRow<6>(true),
    SND_g_stMultiLayerRow, VoiceRow<8>(false), VoiceRow<1>(false),
};

// The failure pointer is mapped to -1 by hand rather than converted as an address, so callers can
// test the word against -1.
s32 WordOf(CVoice* pVoice)
{
    return pVoice == reinterpret_cast<CVoice*>(intptr_t(-1)) ? -1 : s32(appPointerToWord(pVoice));
}
} // namespace

bool SND_fn_bNoWaveMarkers(s32, void*)
{
    return true;
}

// Types outside 1 to SND_C_lResourceTypeCount, 0 included, give null. The pointer leads into the
// table itself, so a row set later for types 2 to 5 shows through a pointer fetched earlier.
const SND_tdstResourceHandlerRow* SND_fn_pGetResourceHandlerRow(s32 lType)
{
    return lType >= 1 && lType <= SND_C_lResourceTypeCount ? &GRows[lType - 1] : nullptr;
}

// This row stands apart from the table, so setting handler rows does not affect it.
const SND_tdstResourceHandlerRow* SND_fn_pGetTransitionHandlerRow()
{
    return &kTransitionRow;
}

// The row is copied, so the caller's object need not outlive the call. Null puts the empty row
// back, and a type outside 2 to 5 is ignored without a report.
void SND_fn_vSetResourceHandlerRow(s32 lType, const SND_tdstResourceHandlerRow* pRow)
{
    const bool bGiven = lType >= 2 && lType <= 5;
    if (bGiven) GRows[lType - 1] = pRow ? *pRow : kEmptyRow;
}

s32 SND_fn_lCreateVoice(const void* pResourceReference, const SND_tdstPlayRecord* pRecord, s32 lArgument1,
                        s32 lArgument2, s32 lArgument3)
{
    return WordOf(pCreateVoice(static_cast<SND_tdResourceReference>(pResourceReference), pRecord, lArgument1,
                               lArgument2, lArgument3));
}

// pCallbackArgument ends up in the theme tool, where it is also the key by which deferred calls
// are cancelled when the voice is released.
s32 SND_fn_lPlayTransitionVoice(const void* pThemeReference, const void* pFirstPartReference,
                                const void* pNextPartReference, const SND_tdstPlayRecord* pRecord,
                                s32 lArgument, void* pCallbackArgument)
{
    return WordOf(pPlayTransitionVoice(static_cast<SND_tdResourceReference>(pThemeReference),
                                       static_cast<SND_tdResourceReference>(pFirstPartReference),
                                       static_cast<SND_tdResourceReference>(pNextPartReference), pRecord,
                                       lArgument, pCallbackArgument));
}

bool SND_fn_bSetNextTransition(s32 lVoice, const void* pNextPartReference)
{
    return bSetNextTransition(VoiceOf(lVoice), static_cast<SND_tdResourceReference>(pNextPartReference));
}

// ---------------------------------------------------------------------------
// Resource data

s32 SND_fn_lVoiceBeginSampleTransfer(u8* pEntry, SND_tdstSampleResource* pDescriptor,
                                     const SND_tdstBankBlock& Data, const SND_tdstBankBlock& Header)
{
    // The bracket object lives until the function returns, so the whole transfer call runs inside
    // it. The other entries that start, poll, bind or unbind do the same, while the duration,
    // channel and flag queries take no bracket.
    SND_tdstApiBracket Bracket;
    return SND_fn_lBeginSampleTransfer(pEntry, pDescriptor, Data, Header);
}

s32 SND_fn_lVoicePollSampleTransfer(const _SND_tdstResource* pDescriptor)
{
    SND_tdstApiBracket Bracket;
    return SND_fn_lGetTransferStatus(pDescriptor);
}

bool SND_fn_bVoiceBindMultitrack(u8* pEntry, SND_tdstMultitrackResource* pDescriptor,
                                 const SND_tdstBankBlock& Data, const SND_tdstBankBlock& Header)
{
    SND_tdstApiBracket Bracket;
    return SND_fn_bBindMultitrack(pEntry, pDescriptor, Data, Header);
}

bool SND_fn_bVoiceBindSilence(const u8* pEntry, _SND_tdstResource* pDescriptor)
{
    SND_tdstApiBracket Bracket;
    // The downcast is unchecked: the descriptor must already be a silence resource.
    return SND_fn_bBindSilence(pEntry, static_cast<SND_tdstSilenceResource*>(pDescriptor));
}

void SND_fn_vVoiceUnbindResource(_SND_tdstResource* pDescriptor)
{
    SND_tdstApiBracket Bracket;
    SND_fn_vUnbindResource(pDescriptor);
}

float SND_fn_fVoiceSampleDuration(const _SND_tdstResource* pResource)
{
    return SND_fn_fGetSampleDuration(pResource);
}

float SND_fn_fVoiceMultitrackDuration(const _SND_tdstResource* pResource)
{
    return SND_fn_fGetMultitrackDuration(pResource);
}

float SND_fn_fVoiceSilenceDuration(const _SND_tdstResource* pResource)
{
    return SND_fn_fGetSilenceDuration(pResource);
}

s32 SND_fn_lVoiceChannelCount(const _SND_tdstResource* pResource)
{
    return SND_fn_lGetChannelCount(pResource);
}

bool SND_fn_bVoiceSampleBlockFlagged(const u8* pBlock)
{
    return SND_fn_bIsSampleBlockFlagged(pBlock);
}

bool SND_fn_bVoiceMultitrackBlockFlagged(const u8* pBlock)
{
    return SND_fn_bIsMultitrackBlockFlagged(pBlock);
}
