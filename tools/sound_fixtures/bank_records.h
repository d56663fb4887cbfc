// Bank records, for the voice layer's tests and the sample disc: sample
// records laid out as the bank's resource table holds them (84 bytes),
// multitrack entries (68 bytes) and silence entries (32 bytes), with the
// fields set by name.
#pragma once

#include "core/base/core_types.h"

#include <vector>

struct BankSample
{
    u32 ulId = 0x10001;
    u32 ulRate = 44100;
    u32 ulChannels = 1;
    u32 ulOptions = 0;     // bit 0 keeps pan, bit 2 streamed, bit 3 encoded (software mixed), bit 4 loops
    u32 ulDataOffset = 0;  // data (or file) offset
    u32 ulByteLength = 0;  // PCM byte length
    u32 ulIntroFrames = 0; // frames before the loop: the loop start
    u32 ulIntroBytes = 0;  // bytes before the loop
    u32 ulLoopFrames = 0;  // frames of the loop
    u32 ulLoopBytes = 0;   // bytes of the loop (encoded data)
    u32 ulNameOffset = 0;  // header offset of the stream's file name
    u32 ulCodec = 1;       // decoder of encoded data
    u32 ulMarkerCount = 0;
    u32 ulMarkerOffset = 0; // header offset of the marker table
};

struct BankMultitrack
{
    u32 ulTrackOffset = 0;
    u32 ulDataOffset = 0;
    u32 ulVolume = 0;
    u32 ulStatus = 0;
    u32 ulKey = 0;
    u32 ulTracks = 0;
    u32 ulOptions = 0; // bits 0-2 flags, bit 3 streamed
    u32 ulDataRate = 0;
    u32 ulByteLength = 0;
    u32 ulFileOffset = 0;
    u32 ulNameOffset = 0;
    u32 ulMarkerCount = 0;
    u32 ulMarkerOffset = 0;
};

std::vector<u8> MakeSampleRecord(const BankSample& Sample);
std::vector<u8> MakeMultitrackEntry(const BankMultitrack& Multitrack);
std::vector<u8> MakeSilenceEntry(u32 ulVolume, u32 ulStatus, float fDuration);

// Little-endian words into a byte block.
void PutWord(std::vector<u8>* pBytes, u32 ulOffset, u32 ulValue);
void PutFloat(std::vector<u8>* pBytes, u32 ulOffset, float fValue);
