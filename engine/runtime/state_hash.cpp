/*
 * Folds a level's live actors and then the random generators' state into one 32-bit value. A local
 * hasher carries the running value from fold to fold, so the order of the folds is part of the
 * result.
 */
#include "engine/runtime/state_hash.h"

#include "core/base/runtime_helpers.h"
#include "engine/gameplay/pawn.h"
#include "engine/world/level.h"

#include <bit>

namespace
{
struct FStateHasher
{
    u32 Value = 2166136261u;

    // Shifts take the lowest byte first whatever the host's byte order: 0x01020304 goes in as 04,
    // 03, 02, 01.
    void Word(u32 Bits)
    {
        for (s32 i = 0; i < 4; i++)
        {
            Value ^= (Bits >> (8 * i)) & 0xFF;
            Value *= 16777619u;
        }
    }
    void Vector(const FVector& V)
    {
        // The bits are hashed, not the number, so 0.0 and -0.0 count as different.
        Word(std::bit_cast<u32>(V.X));
        Word(std::bit_cast<u32>(V.Y));
        Word(std::bit_cast<u32>(V.Z));
    }
};
} // namespace

FGameStateWords GGameStateWords = nullptr;

u32 LevelStateHash(const ULevel* Level)
{
    FStateHasher Hash;
    if (Level)
        for (s32 i = 0; i < Level->Actors.Num(); i++)
        {
            const AActor* Actor = Level->Actors[i];
            if (!Actor || IsDeleted(Actor)) continue;
            Hash.Word(u32(i));
            Hash.Vector(Actor->Location);
            Hash.Vector(Actor->Velocity);
            Hash.Vector(Actor->Acceleration);
            Hash.Word(u32(Actor->Rotation.Pitch));
            Hash.Word(u32(Actor->Rotation.Yaw));
            Hash.Word(u32(Actor->Rotation.Roll));
            // A shot's damage: what is left of a target's health.
            if (Actor->IsA(ATargetable::StaticClass()))
                Hash.Word(u32(static_cast<const ATargetable*>(Actor)->Health));
            if (GGameStateWords)
            {
                u32 Words[kGameStateWords] = {};
                const s32 Count = GGameStateWords(Actor, Words);
                // The callback's count is capped at the array's length: an answer of 6 would still
                // read four words.
                for (s32 w = 0; w < Count && w < kGameStateWords; w++)
                    Hash.Word(Words[w]);
            }
        }
    const u64 General = appRandState();
    Hash.Word(u32(General));
    Hash.Word(u32(General >> 32));
    Hash.Word(GRandSeed);
    return Hash.Value;
}
