/*
 * Binds the sample, multitrack and silence entries of a sound bank to runtime descriptors, and
 * answers questions about the bound ones. Binding checks offsets against the size of their block,
 * relocates the marker names in place, then lets the renderer fill the descriptor (samples) or
 * fills it here (multitracks, silences). Marker and track tables are not copied, so the header
 * block must outlive the descriptors that point into it. Queries that accept several types look at
 * lType before they downcast, and the duration and position queries divide by rates that binding
 * has already refused when zero.
 */
#include "sound/zuna/sources/snd_descriptors.h"
#include "sound/zuna/voices/snd_voice_manager.h"

#include <algorithm>
#include <cstring>

namespace
{
// Bytes at the offset that lie wholly inside the block.
bool IsInBlock(const SND_tdstBankBlock& Block, u32 ulOffset, u64 ullBytes)
{
    // The first test keeps the subtraction from wrapping below zero, and subtracting avoids an
    // offset + length sum that could overflow. In a block of 100 bytes, offset 96 takes 4 bytes
    // but not 5, and offset 100 takes a length of 0 alone.
    return ulOffset <= Block.ulSize && ullBytes <= Block.ulSize - ulOffset;
}

// A table of 32-bit words (track entries, markers) inside the block.
bool IsTableInBlock(const SND_tdstBankBlock& Block, u32 ulOffset, u64 ullBytes)
{
    // The entries are read through a cast pointer, so their offset must be a multiple of the word
    // size.
    return ulOffset % 4 == 0 && IsInBlock(Block, ulOffset, ullBytes);
}

// A zero-terminated text that starts and ends inside the block.
bool IsTextInBlock(const SND_tdstBankBlock& Block, u32 ulOffset)
{
    // An offset equal to the size is refused, since not even a terminator fits there. The search
    // stops at the block's end, so an unterminated text is refused without reading past it.
    return ulOffset < Block.ulSize &&
           std::memchr(Block.pBase + ulOffset, 0, Block.ulSize - ulOffset) != nullptr;
}

// Whether a text inside the block (through its terminator) shares a byte with
// the range.
bool TextOverlaps(const SND_tdstBankBlock& Block, u32 ulText, u32 ulStart, u64 ullBytes)
{
    // The text must already have passed IsTextInBlock, or the length below would be taken from an
    // offset outside the block.
    const char* szText = reinterpret_cast<const char*>(Block.pBase + ulText);
    // One past the terminator: "abc" at 40 ends at 44, so a table starting at 44 does not overlap
    // it and one starting at 43 does.
    const u64 ullTextEnd = u64(ulText) + strnlen(szText, Block.ulSize - ulText) + 1;
    return ulText < ulStart + ullBytes && ullTextEnd > ulStart;
}

// The marker list: the names' offsets become addresses of the header. A list
// whose table or names leave the header is refused and left as it is.
bool RelocateMarkers(SND_tdstWaveMarkerList* pList, u32 ulCount, u32 ulOffset,
                     const SND_tdstBankBlock& Header)
{
    // Without markers the offset is not looked at, so an entry may hold anything there.
    if (ulCount == 0)
    {
        *pList = {nullptr, 0};
        return true;
    }
    // The product is taken in 64 bits, because a huge count times 8 would wrap in 32 bits and pass
    // the range check as a small table.
    const u64 ullTableBytes = u64(ulCount) * sizeof(SND_tdstWaveMarkerEntry);
    if (!IsTableInBlock(Header, ulOffset, ullTableBytes)) return false;
    SND_tdstWaveMarkerEntry* pEntries = reinterpret_cast<SND_tdstWaveMarkerEntry*>(Header.pBase + ulOffset);
    // Relocating rewrites the table, so a name lying in it would lose its terminator.
    for (u32 i = 0; i < ulCount; ++i)
        if (!IsTextInBlock(Header, pEntries[i].ulName) ||
            TextOverlaps(Header, pEntries[i].ulName, ulOffset, ullTableBytes))
            return false;
    // Writing waits until the loop above has accepted every name, which is what leaves a refused
    // table untouched. From here on ulName holds an address word instead of an offset, so the same
    // table cannot go through this function twice.
    for (u32 i = 0; i < ulCount; ++i)
        pEntries[i].ulName = appPointerToWord(Header.pBase + pEntries[i].ulName);
    *pList = {pEntries, ulCount};
    return true;
}

// The cast is unchecked: the caller must know that lType is SND_C_lTypeSample.
const SND_tdstSampleResource* AsSample(const _SND_tdstResource* pResource)
{
    return static_cast<const SND_tdstSampleResource*>(pResource);
}

// Unchecked as well, for SND_C_lTypeMultitrack.
const SND_tdstMultitrackResource* AsMultitrack(const _SND_tdstResource* pResource)
{
    return static_cast<const SND_tdstMultitrackResource*>(pResource);
}
} // namespace

// The order matters: ranges are checked first, then the markers are relocated, then the renderer
// gets the entry, and the rate is tested last because it is read from the descriptor the renderer
// fills.
s32 SND_fn_lBeginSampleTransfer(u8* pEntry, SND_tdstSampleResource* pDescriptor,
                                const SND_tdstBankBlock& Data, const SND_tdstBankBlock& Header)
{
    // The renderer hands the data (or the stream's file name) to the hardware
    // as it stands: it must lie inside its block.
    const u32 ulOptions = SND_fn_ulEntryWord(pEntry, 32);
    // The streamed bit decides which words count: a streamed sample is located by a file name in
    // the header (word at 68), the others by an offset into the data block (word at 16).
    const bool bStreamed = (ulOptions & 0x4) != 0;
    // With bit 3 set the length is the sum of two words, added in 64 bits: 0xFFFFFFFF + 2 would
    // wrap to 1 in 32 bits and slip through the range check.
    const u64 ullBytes = (ulOptions & 0x8)
                             ? u64(SND_fn_ulEntryWord(pEntry, 56)) + SND_fn_ulEntryWord(pEntry, 64)
                             : SND_fn_ulEntryWord(pEntry, 8);
    if (bStreamed ? !IsTextInBlock(Header, SND_fn_ulEntryWord(pEntry, 68))
                  : !IsInBlock(Data, SND_fn_ulEntryWord(pEntry, 16), ullBytes))
        return -1;
    const u32 ulMarkers = SND_fn_ulEntryWord(pEntry, 76);
    const u32 ulMarkerOffset = SND_fn_ulEntryWord(pEntry, 80);
    // Relocating the markers rewrites their table: the file name must lie outside it.
    if (bStreamed && ulMarkers != 0 &&
        TextOverlaps(Header, SND_fn_ulEntryWord(pEntry, 68), ulMarkerOffset,
                     u64(ulMarkers) * sizeof(SND_tdstWaveMarkerEntry)))
        return -1;
    if (!RelocateMarkers(&pDescriptor->stMarkers, ulMarkers, ulMarkerOffset, Header)) return -1;
    if (!SND_M_IsLinked(SND_fn_lRendererBeginTransfer)) return -1;
    const s32 lResult = SND_fn_lRendererBeginTransfer(pEntry, pDescriptor, Data.pBase, Header.pBase);
    // A failure code of the renderer goes back to the caller unchanged.
    if (lResult != 0) return lResult;
    // Durations and positions divide by the rate: a sample without one is refused.
    if (SND_fn_ulSampleRate(pDescriptor) == 0)
    {
        // The transfer has already begun, so it is ended before the sample is refused. This works
        // only if lType already says sample, because SND_fn_vUnbindResource tests it.
        SND_fn_vUnbindResource(pDescriptor);
        return -1;
    }
    return 0;
}

s32 SND_fn_lGetTransferStatus(const _SND_tdstResource* pDescriptor)
{
    return SND_M_IsLinked(SND_fn_lRendererTransferStatus) ? SND_fn_lRendererTransferStatus(pDescriptor) : 0;
}

// Each return of false comes before the first write to the descriptor, so a refused multitrack
// leaves it as it was. RelocateMarkers is the last step that can fail.
bool SND_fn_bBindMultitrack(u8* pEntry, SND_tdstMultitrackResource* pDescriptor,
                            const SND_tdstBankBlock& Data, const SND_tdstBankBlock& Header)
{
    const u32 ulTracks = SND_fn_ulEntryWord(pEntry, 32);
    const u32 ulTrackOffset = SND_fn_ulEntryWord(pEntry, 12);
    // The track table, the data (or the stream's file name) must lie inside
    // their blocks, and every track needs a rate to divide by.
    if (!IsTableInBlock(Header, ulTrackOffset, u64(ulTracks) * sizeof(SND_tdstTrackEntry))) return false;
    SND_tdstTrackEntry* pTracks = reinterpret_cast<SND_tdstTrackEntry*>(Header.pBase + ulTrackOffset);
    // The duration query divides by the first track's rate without testing it again.
    for (u32 i = 0; i < ulTracks; ++i)
        if (pTracks[i].ulRate == 0) return false;
    const u32 ulOptions = SND_fn_ulEntryWord(pEntry, 36);
    const bool bStreamed = (ulOptions & 0x8) != 0;
    const u32 ulByteLength = SND_fn_ulEntryWord(pEntry, 44);
    if (bStreamed ? !IsTextInBlock(Header, SND_fn_ulEntryWord(pEntry, 56))
                  : !IsInBlock(Data, SND_fn_ulEntryWord(pEntry, 16), ulByteLength))
        return false;
    const u32 ulMarkers = SND_fn_ulEntryWord(pEntry, 60);
    const u32 ulMarkerOffset = SND_fn_ulEntryWord(pEntry, 64);
    // Relocating the markers rewrites their table: the file name must lie outside it.
    if (bStreamed && ulMarkers != 0 &&
        TextOverlaps(Header, SND_fn_ulEntryWord(pEntry, 56), ulMarkerOffset,
                     u64(ulMarkers) * sizeof(SND_tdstWaveMarkerEntry)))
        return false;
    if (!RelocateMarkers(&pDescriptor->stMarkers, ulMarkers, ulMarkerOffset, Header)) return false;

    // Without tracks the pointer is null, yet the table offset still had to be word-aligned and
    // inside the header.
    pDescriptor->stTracks = {ulTracks ? pTracks : nullptr, ulTracks};
    pDescriptor->lVolume = static_cast<s32>(SND_fn_ulEntryWord(pEntry, 20));
    // Bit 0 of the entry's word becomes bit 1 of ulFlags and the other flags stay: flags of 5
    // become 7 with the bit set and stay 5 without it.
    pDescriptor->ulFlags = (pDescriptor->ulFlags & ~2u) | (SND_fn_ulEntryWord(pEntry, 24) & 1) << 1;
    // The low three option bits keep their places and the track count sits above them, from bit 3:
    // options 0xA with 2 tracks give 2 | 16 = 0x12. The streamed bit (0x8) is left out here, since
    // lStreamed carries it.
    pDescriptor->ulTrackFlags = (ulOptions & 7) | (ulTracks & 0xFFFF) << 3;
    pDescriptor->ulKey = SND_fn_ulEntryWord(pEntry, 28);
    DataLocation& Location = pDescriptor->stLocation;
    Location.lStreamed = bStreamed ? -1 : 0;
    // One field holds two kinds of address, the file name's or the data's, so a reader must look
    // at lStreamed first.
    Location.ulMemoryAddress = bStreamed ? appPointerToWord(Header.pBase + SND_fn_ulEntryWord(pEntry, 56))
                                         : appPointerToWord(Data.pBase + SND_fn_ulEntryWord(pEntry, 16));
    Location.ulFileOffset = bStreamed ? SND_fn_ulEntryWord(pEntry, 48) : 0;
    Location.lDataRate = static_cast<s32>(SND_fn_ulEntryWord(pEntry, 40));
    Location.ulByteLength = ulByteLength;
    // Multitrack lengths come from the track table instead; see SND_fn_fGetMultitrackDuration.
    Location.ulFrameLength = 0;
    return true;
}

// A silence refers to no other data, so there is no range to check and binding cannot fail.
bool SND_fn_bBindSilence(const u8* pEntry, SND_tdstSilenceResource* pDescriptor)
{
    pDescriptor->lVolume = static_cast<s32>(SND_fn_ulEntryWord(pEntry, 20));
    pDescriptor->ulFlags = (pDescriptor->ulFlags & ~2u) | (SND_fn_ulEntryWord(pEntry, 24) & 1) << 1;
    const u32 ulDuration = SND_fn_ulEntryWord(pEntry, 28);
    // The word holds the bit pattern of a float, so it is copied, not converted: 0x3F800000
    // becomes 1.0 second, where a cast would give 1065353216.
    std::memcpy(&pDescriptor->fDuration, &ulDuration, sizeof(float));
    return true;
}

void SND_fn_vUnbindResource(_SND_tdstResource* pResource)
{
    // Only samples were handed to the renderer, so other types need nothing undone here.
    if (pResource->lType == SND_C_lTypeSample && SND_M_IsLinked(SND_fn_vRendererEndTransfer))
        SND_fn_vRendererEndTransfer(pResource);
}

void SND_fn_vNotifyTransfer(_SND_tdstResource* pResource)
{
    if (SND_M_IsLinked(SND_fn_vRendererTransferNotify)) SND_fn_vRendererTransferNotify(pResource);
}

// Each of the three values is a maximum of its own, so the answer may match no single part: {16,
// 1, 44100} and {16, 2, 22050} give {16, 2, 44100}.
void vGetResourceFormat(const _SND_tdstResource* pResource, SND_tdstResourceFormat* pFormat)
{
    *pFormat = {0, 0, 0};
    // The format was zeroed above, so a null resource or a type without a format answers zeros.
    if (!pResource) return;
    switch (pResource->lType)
    {
    case SND_C_lTypeSample:
        *pFormat = {16, SND_fn_ulSampleChannels(AsSample(pResource)),
                    SND_fn_ulSampleRate(AsSample(pResource))};
        break;
    case SND_C_lTypeTheme:
    {
        const SND_tdstThemeResource* pTheme = static_cast<const SND_tdstThemeResource*>(pResource);
        for (u32 i = 0; i < pTheme->ulPartCount; ++i)
        {
            SND_tdstResourceFormat Part;
            // A part may itself be a theme and is then walked the same way; a null part adds
            // nothing to the maxima.
            vGetResourceFormat(SND_fn_pPartResource(&pTheme->pParts[i]), &Part);
            pFormat->ulBits = std::max(pFormat->ulBits, Part.ulBits);
            pFormat->ulChannels = std::max(pFormat->ulChannels, Part.ulChannels);
            pFormat->ulRate = std::max(pFormat->ulRate, Part.ulRate);
        }
        break;
    }
    case SND_C_lTypeMultitrack:
    {
        const SND_tdstTrackTable& Tracks = AsMultitrack(pResource)->stTracks;
        for (u32 i = 0; i < Tracks.ulCount; ++i)
        {
            pFormat->ulBits = std::max(pFormat->ulBits, Tracks.pEntries[i].ulBits);
            pFormat->ulChannels = std::max(pFormat->ulChannels, Tracks.pEntries[i].ulChannels);
            pFormat->ulRate = std::max(pFormat->ulRate, Tracks.pEntries[i].ulRate);
        }
        break;
    }
    default:
        break;
    }
}

// Unlike vGetResourceFormat this does not look into themes: they answer 0, as silences do.
s32 SND_fn_lGetChannelCount(const _SND_tdstResource* pResource)
{
    if (!pResource) return 0;
    if (pResource->lType == SND_C_lTypeSample)
        return static_cast<s32>(SND_fn_ulSampleChannels(AsSample(pResource)));
    if (pResource->lType != SND_C_lTypeMultitrack) return 0;
    u32 ulChannels = 0;
    const SND_tdstTrackTable& Tracks = AsMultitrack(pResource)->stTracks;
    for (u32 i = 0; i < Tracks.ulCount; ++i)
        ulChannels = std::max(ulChannels, Tracks.pEntries[i].ulChannels);
    return static_cast<s32>(ulChannels);
}

// A frame count at a rate as seconds in 16.16 fixed point. A bank's frame
// count and rate can ask for more than that holds (millions of frames at a
// low rate, or no rate at all), so the value saturates instead of
// overflowing the conversion.
static s32 lFramesToSeconds16(u32 ulFrames, u32 ulRate)
{
    // For example, 22050 frames at 44100 are 0.5 seconds, or 32768 in 16.16.
    const float fSeconds16 = static_cast<float>(ulFrames) / static_cast<float>(ulRate) * 65536.0f;
    // NaN is the one value unequal to itself; it arises from 0 frames at rate 0. Other counts at
    // rate 0 give infinity, which the next test saturates.
    if (!(fSeconds16 == fSeconds16)) return 0;
    // 2^31 is the first float too large for s32. The cap stands for just under 32768 seconds.
    if (fSeconds16 >= 2147483648.0f) return 0x7fffffff;
    return static_cast<s32>(fSeconds16);
}

float SND_fn_fGetSampleDuration(const _SND_tdstResource* pResource)
{
    if (!pResource || pResource->lType != SND_C_lTypeSample) return -1.0f;
    const SND_tdstSampleResource* pSample = AsSample(pResource);
    // Going through 16.16 rounds the duration down to a step of 1/65536 second and caps it as
    // above.
    const s32 lDuration16 =
        lFramesToSeconds16(pSample->stLocation.ulFrameLength, SND_fn_ulSampleRate(pSample));
    return static_cast<float>(lDuration16) / 65536.0f;
}

float SND_fn_fGetMultitrackDuration(const _SND_tdstResource* pResource)
{
    const SND_tdstTrackTable& Tracks = AsMultitrack(pResource)->stTracks;
    if (Tracks.ulCount == 0) return -1.0f;
    // The first track stands for the whole multitrack; its rate is non-zero because binding
    // refuses a track without one.
    return static_cast<float>(Tracks.pEntries[0].ulFrames) / static_cast<float>(Tracks.pEntries[0].ulRate);
}

float SND_fn_fGetSilenceDuration(const _SND_tdstResource* pResource)
{
    return static_cast<const SND_tdstSilenceResource*>(pResource)->fDuration;
}

bool SND_fn_bIsLooping(const _SND_tdstResource* pResource)
{
    if (!pResource) return false;
    switch (pResource->lType)
    {
    case SND_C_lTypeSample:
        return (AsSample(pResource)->ulSampleFlags & SND_C_ulSampleLoops) != 0;
    case SND_C_lTypeMultitrack:
        // This is bit 1 of the entry's options, which SND_fn_bBindMultitrack keeps in place when
        // it packs the track count above it.
        return (AsMultitrack(pResource)->ulTrackFlags & 0x2) != 0;
    case SND_C_lTypeTheme:
        // A count of 0 means looping without end, so a theme played a set number of times, say 3,
        // is not looping in this sense.
        return static_cast<const SND_tdstThemeResource*>(pResource)->lLoopCount == 0;
    default:
        return false;
    }
}

s32 lGetLoopStart(const CVoice* pVoice)
{
    // The answer is -1.0 in 16.16, which no real loop start can equal.
    if (!SND_g_oVoiceManager.ulInitialised || !pVoice) return -0x10000;
    const _SND_tdstResource* pVoiceResource = pVoice->pResource;
    if (pVoiceResource->lType != SND_C_lTypeSample) return 0;
    const SND_tdstSampleResource* pSample = AsSample(pVoiceResource);
    return lFramesToSeconds16(pSample->ulLoopStartFrames, SND_fn_ulSampleRate(pSample));
}

// The pointer leads into the descriptor itself, so it is valid as long as the resource is, and
// writes through it change the resource.
DataLocation* pGetDataLocation(_SND_tdstResource* pResource)
{
    if (pResource->lType == SND_C_lTypeSample)
        return &static_cast<SND_tdstSampleResource*>(pResource)->stLocation;
    if (pResource->lType == SND_C_lTypeMultitrack)
        return &static_cast<SND_tdstMultitrackResource*>(pResource)->stLocation;
    return nullptr;
}

bool bIsManagedResource(const _SND_tdstResource* pResource)
{
    switch (pResource->lType)
    {
    case SND_C_lTypeSample:
        // Samples are the one type whose answer depends on a flag instead of the type alone.
        return (AsSample(pResource)->ulSampleFlags & SND_C_ulSampleSoftwareMixed) != 0;
    case SND_C_lTypeTheme:
    case SND_C_lTypeMultitrack:
    case SND_C_lTypeSilence:
    case SND_C_lTypeSampleVariant:
        return true;
    default:
        return false;
    }
}

bool SND_fn_bIsSampleBlockFlagged(const u8* pBlock)
{
    return (SND_fn_ulEntryWord(pBlock, 4) & 0x4) != 0;
}

bool SND_fn_bIsMultitrackBlockFlagged(const u8* pBlock)
{
    return (SND_fn_ulEntryWord(pBlock, 8) & 0x8) != 0;
}
