// A test double for every consumer of sources: a single-input source that
// answers eRender and eRead from a script of result codes and counts.
#pragma once

#include "sound/zuna/sources/snd_source.h"

#include <vector>

class ScriptedSource : public SSingleInputSource
{
public:
    // One answer: the result code, the units reported, and the byte written
    // into each byte of the reported units (nothing is written for the
    // silent codes).
    struct Step
    {
        s32 lResult;
        u32 ulCount;
        u8 ucFill = 0x5A;
    };

    explicit ScriptedSource(std::vector<Step> Script = {}, bool bAcceptsInputs = true);

    bool bAcceptsInputFormat(const WaveFormat& Format) override;
    // Idle states answer as every source does; otherwise the next step (at
    // most the requested count). Past the script the source finishes.
    s32 eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer) override;
    s32 eRead(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer, s32 lMustDeliver) override;

    // Bytes per unit of eRender: a frame of the source's format (2 bytes
    // when no format is set).
    u32 FrameBytes() const;

    std::vector<Step> Script;
    size_t NextStep = 0;
    bool bAccepts;
    // Every request count asked, in order, and the last consumer.
    std::vector<u32> Requests;
    void* pLastConsumer = nullptr;

private:
    s32 Answer(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer, u32 ulUnitBytes);
};
