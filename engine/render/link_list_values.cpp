/*
 * Passes 4-byte values to the link-list recorder and from its reader, optionally with a running
 * number ahead of each, so recording and replay must run with the same GLinkListOrderCheck
 * setting.
 */
#include "engine/render/link_list_values.h"

#include "core/base/trace.h"
#include "core/io/archive.h"
#include "core/io/link_list.h"

s32 GLinkListOrderCheck = 0;

namespace
{
u32 WriteSequence = 0;
u32 ReadSequence = 0;
} // namespace

void LinkListValues::Write(u32 Value)
{
    if (!GLinkListRecorder) return;
    if (GLinkListOrderCheck)
    {
        // Counts only with a recorder present, so after a reset the first recorded value is
        // numbered 0.
        u32 Sequence = WriteSequence++;
        *GLinkListRecorder << Sequence;
    }
    *GLinkListRecorder << Value;
}

u32 LinkListValues::Read()
{
    check(GLinkListReader);
    if (GLinkListOrderCheck)
    {
        u32 Recorded = 0;
        *GLinkListReader << Recorded;
        const u32 LinkListReadSequence = ReadSequence++;
        check(Recorded == LinkListReadSequence);
    }
    u32 Value = 0;
    *GLinkListReader << Value;
    return Value;
}

void LinkListValues::ResetSequence()
{
    WriteSequence = 0;
    ReadSequence = 0;
}
