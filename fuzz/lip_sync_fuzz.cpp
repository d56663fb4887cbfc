// Fuzz target: ".lip" lip-sync files as they stand. Every record the parser
// keeps must hold LipKeyCount + 1 keys, and stepping an entry of each sound
// through all its keys must stay inside them.
#include "engine/mesh/lip_sync.h"
#include "fuzz/support/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size > 1 << 16) return 0;
    FuzzStartEngineHeap("lip_sync_fuzz");
    // One manager for every input, as the program keeps one for its life.
    static FLipSynchManager& Manager = *new FLipSynchManager;
    Manager.Reset();
    Manager.ParseLipData(Data, s32(Size));
    TArray<FCoords> Coords;
    TArray<FVector> Positions;
    TArray<FQuat> Rotations;
    for (const FLipData& Record : Manager.LipData)
    {
        if (Record.KeyTimes.Num() != Record.LipKeyCount + 1 ||
            Record.KeyStates.Num() != Record.LipKeyCount + 1)
            std::abort();
        // No actor: the entry is stepped without bone changes.
        Manager.Entries.Empty();
        Manager.AddEntry(nullptr, Record.SoundKey, 0.0f);
        for (s32 Step = 0; Step < 64 && Manager.IsActive(); Step++)
            Manager.ApplyLipSync(nullptr, Coords, Positions, Rotations, 1e9f);
    }
    return 0;
}
