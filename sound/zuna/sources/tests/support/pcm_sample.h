// A PCM sample for the voice layer's tests: the output driver's fill
// (SND_fn_vFillSampleDescriptor) turns its bank record into its descriptor,
// as in a loaded bank.
#pragma once

#include "sound/zuna/sources/snd_descriptors.h"

#include <vector>

// A software-mixed mono PCM sample in memory: the frames go into *pData
// (which must then stay where it is), the descriptor is filled from its
// record; frames before the loop start make the intro.
void MakePcmSample(SND_tdstSampleResource* pSample, std::vector<u8>* pData, u32 ulRate,
                   const std::vector<s16>& Frames, u32 ulLoopStart = 0, u32 ulId = 0x10001);
