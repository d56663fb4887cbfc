/*
 * Gives each occurrence its own copy of the marker name in sound memory: both constructors go
 * through bSetName, and the destructor frees what that stored.
 */
#include "sound/zuna/sources/snd_marker_occurrence.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"

#include <cstdio>
#include <cstring>

_SND_tdstWaveMarkerOccurence::_SND_tdstWaveMarkerOccurence(s32 lNewValue, const char* szName)
    : lValue(lNewValue)
{
    bSetName(szName);
}

_SND_tdstWaveMarkerOccurence::_SND_tdstWaveMarkerOccurence(const _SND_tdstWaveMarkerOccurence& Other)
    : lValue(Other.lValue)
{
    bSetName(Other.pName);
}

_SND_tdstWaveMarkerOccurence::~_SND_tdstWaveMarkerOccurence()
{
    SND_fn_vFree(pName);
}

// Being noexcept, a null answer makes the new expression yield null without running the
// constructor.
void* _SND_tdstWaveMarkerOccurence::operator new(size_t Size) noexcept
{
    (void)Size; // one element
    return SND_fn_pAllocFor<_SND_tdstWaveMarkerOccurence>();
}

void _SND_tdstWaveMarkerOccurence::operator delete(void* pBlock) noexcept
{
    SND_fn_vFreeFor(static_cast<_SND_tdstWaveMarkerOccurence*>(pBlock));
}

bool _SND_tdstWaveMarkerOccurence::bSetName(const char* szName)
{
    // The old name goes first, so szName must not point into it; a failed copy then leaves null.
    SND_fn_vFree(pName);
    pName = nullptr;
    if (!szName) return true;
    // The size counts the terminator: a four-letter name takes 5 bytes.
    const size_t Size = std::strlen(szName) + 1;
    pName = static_cast<char*>(SND_fn_pAlloc(u32(Size)));
    if (!pName)
    {
        char szText[1024];
        std::snprintf(szText, sizeof(szText), "Wave Marker Element Name %s : Memory Allocation Failed",
                      szName);
        SND_fn_vReportError(0, szText, 3);
        return false;
    }
    std::memcpy(pName, szName, Size);
    return true;
}
