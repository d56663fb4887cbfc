/*
 * Stores the samples as little-endian bytes and describes them in a bank record, from which the
 * descriptor is then filled.
 */
#include "sound/zuna/sources/tests/support/pcm_sample.h"

#include "sound/zuna/psp/snd_hardware_voice.h"
#include "sound/zuna/sources/snd_source.h"
#include "tools/sound_fixtures/bank_records.h"

void MakePcmSample(SND_tdstSampleResource* pSample, std::vector<u8>* pData, u32 ulRate,
                   const std::vector<s16>& Frames, u32 ulLoopStart, u32 ulId)
{
    pData->assign(2 * Frames.size(), 0);
    for (size_t i = 0; i < Frames.size(); ++i)
    {
        (*pData)[2 * i] = u8(Frames[i]);
        (*pData)[2 * i + 1] = u8(u16(Frames[i]) >> 8);
    }
    BankSample S;
    S.ulId = ulId;
    S.ulRate = ulRate;
    S.ulOptions = 0x18;
    // The loop start must not exceed the frame count. With 2000 frames and a start of 500, the
    // intro is 500 frames in 1000 bytes and the loop 1500 frames in 3000.
    S.ulIntroFrames = ulLoopStart;
    S.ulIntroBytes = 2 * ulLoopStart;
    S.ulLoopFrames = u32(Frames.size()) - ulLoopStart;
    S.ulLoopBytes = 2 * S.ulLoopFrames;
    S.ulCodec = SND_C_lDecoderPcm;
    const std::vector<u8> Record = MakeSampleRecord(S);
    *pSample = {};
    SND_fn_vFillSampleDescriptor(Record.data(), pSample, pData->data(), pData->data());
}
