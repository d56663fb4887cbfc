// Test support: a link-list stream in memory with the load-order check on.
// Record() makes the next loads record their values ("-ml"); Replay() makes
// them read the recorded values back ("-ul") from the start, counting again.
// The destructor turns both modes and the check off.
#pragma once

#include "engine/render/link_list_values.h"

#include "core/base/launcher_services.h"
#include "core/io/archive.h"
#include "core/io/link_list.h"

class FMemoryLinkList
{
public:
    FMemoryLinkList()
    {
        GLinkListOrderCheck = 1;
        LinkListValues::ResetSequence();
    }
    ~FMemoryLinkList()
    {
        GUseLinkList = GMakeLinkList = 0;
        GLinkListRecorder = GLinkListReader = nullptr;
        GLinkListOrderCheck = 0;
    }
    FMemoryLinkList(const FMemoryLinkList&) = delete;
    FMemoryLinkList& operator=(const FMemoryLinkList&) = delete;

    void Record()
    {
        GUseLinkList = 0;
        GMakeLinkList = 1;
        GLinkListReader = nullptr;
        GLinkListRecorder = &Writer;
    }
    void Replay()
    {
        GMakeLinkList = 0;
        GUseLinkList = 1;
        GLinkListRecorder = nullptr;
        Reader.Seek(0);
        GLinkListReader = &Reader;
        LinkListValues::ResetSequence();
    }

    TArray<u8> Stream;

private:
    FArrayWriter Writer{Stream};
    FArrayReader Reader{Stream};
};
