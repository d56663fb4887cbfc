// Test support: the lazy arrays a test archive attached, as a package loader
// keeps them. The archive clears every record still attached when it goes, so
// an object loaded through it may outlive it; a lazy array that goes first
// detaches itself through the archive's DetachLazyArray.
#pragma once

#include "core/io/archive.h"

#include <algorithm>
#include <vector>

class FLazyArrayList
{
public:
    FLazyArrayList() = default;
    FLazyArrayList(const FLazyArrayList&) = delete;
    FLazyArrayList& operator=(const FLazyArrayList&) = delete;
    ~FLazyArrayList()
    {
        for (FLazyArrayRecord* Record : Records)
        {
            Record->SavedArchive = nullptr;
            Record->SavedPosition = 0;
        }
    }

    // The record remembers Archive and Position.
    void Attach(FArchive* Archive, FLazyArrayRecord* Record, s32 Position)
    {
        Records.push_back(Record);
        Record->SavedArchive = Archive;
        Record->SavedPosition = Position;
    }
    void Detach(FLazyArrayRecord* Record)
    {
        Records.erase(std::remove(Records.begin(), Records.end(), Record), Records.end());
        Record->SavedArchive = nullptr;
        Record->SavedPosition = 0;
    }

private:
    std::vector<FLazyArrayRecord*> Records;
};
