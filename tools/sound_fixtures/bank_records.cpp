/*
 * Encodes named fields into zero-filled byte rows of fixed size, one function per kind of row,
 * each setting its own type word at offset 4. The writes go through PutWord, directly or by way of
 * PutFloat, which shifts the bytes out lowest first whatever the host's byte order. Offsets that
 * are not written stay zero.
 */
#include "tools/sound_fixtures/bank_records.h"

#include "sound/zuna/base/interface.h"

#include <cstring>

void PutWord(std::vector<u8>* pBytes, u32 ulOffset, u32 ulValue)
{
    // Grows the block when the word would pass its end, filling any gap with zeros: offset 8 on an
    // empty vector gives 12 bytes.
    if (pBytes->size() < ulOffset + 4) pBytes->resize(ulOffset + 4);
    for (u32 i = 0; i < 4; ++i)
        (*pBytes)[ulOffset + i] = u8(ulValue >> (8 * i));
}

void PutFloat(std::vector<u8>* pBytes, u32 ulOffset, float fValue)
{
    u32 ulBits;
    std::memcpy(&ulBits, &fValue, 4);
    PutWord(pBytes, ulOffset, ulBits);
}

std::vector<u8> MakeSampleRecord(const BankSample& S)
{
    std::vector<u8> R(84);
    PutWord(&R, 0, S.ulId);
    PutWord(&R, 4, SND_C_lTypeSample);
    PutWord(&R, 8, S.ulByteLength);
    PutWord(&R, 16, S.ulDataOffset);
    PutWord(&R, 32, S.ulOptions);
    PutWord(&R, 40, S.ulChannels);
    PutWord(&R, 44, S.ulRate);
    // Bytes per second at two bytes per sample: 44100 Hz mono gives 88200. The codec does not
    // enter into it.
    PutWord(&R, 48, S.ulRate * S.ulChannels * 2);
    PutWord(&R, 52, S.ulIntroFrames);
    PutWord(&R, 56, S.ulIntroBytes);
    PutWord(&R, 60, S.ulLoopFrames);
    PutWord(&R, 64, S.ulLoopBytes);
    PutWord(&R, 68, S.ulNameOffset);
    PutWord(&R, 72, S.ulCodec);
    PutWord(&R, 76, S.ulMarkerCount);
    PutWord(&R, 80, S.ulMarkerOffset);
    return R;
}

std::vector<u8> MakeMultitrackEntry(const BankMultitrack& M)
{
    std::vector<u8> E(68);
    PutWord(&E, 4, SND_C_lTypeMultitrack);
    PutWord(&E, 12, M.ulTrackOffset);
    PutWord(&E, 16, M.ulDataOffset);
    PutWord(&E, 20, M.ulVolume);
    PutWord(&E, 24, M.ulStatus);
    PutWord(&E, 28, M.ulKey);
    PutWord(&E, 32, M.ulTracks);
    PutWord(&E, 36, M.ulOptions);
    PutWord(&E, 40, M.ulDataRate);
    PutWord(&E, 44, M.ulByteLength);
    PutWord(&E, 48, M.ulFileOffset);
    PutWord(&E, 56, M.ulNameOffset);
    PutWord(&E, 60, M.ulMarkerCount);
    PutWord(&E, 64, M.ulMarkerOffset);
    return E;
}

std::vector<u8> MakeSilenceEntry(u32 ulVolume, u32 ulStatus, float fDuration)
{
    std::vector<u8> E(32);
    PutWord(&E, 4, SND_C_lTypeSilence);
    PutWord(&E, 20, ulVolume);
    PutWord(&E, 24, ulStatus);
    PutFloat(&E, 28, fDuration);
    return E;
}
