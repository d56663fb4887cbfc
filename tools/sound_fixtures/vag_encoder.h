// Encodes 16-bit mono PCM as PS-ADPCM (VAG) data, the SAS core's 16-byte
// blocks of 28 samples (see vag_builder.h for the block layout). Each block
// takes the filter and shift whose decoding, with the decoder's rounding and
// history, lies closest to the input. A one-shot sample's last block carries
// the end flag; a looped sample's first block marks the loop start and its
// last block the loop's end and repeat, so it plays whole, over and over.
// The input is padded with silence to whole blocks.
#pragma once

#include "core/base/core_types.h"

#include <vector>

std::vector<u8> EncodeVag(const std::vector<s16>& Samples, bool bLoop);
// The samples a decoder makes of Data (every block, flags ignored).
std::vector<s16> DecodeVag(const std::vector<u8>& Data);
