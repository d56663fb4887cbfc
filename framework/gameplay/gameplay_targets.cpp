// The gameplay object's target search over the local player's pawn, the
// changed actors and the controllers' pawns, and the segment test against
// an upright cylinder. A search walks the changed-actor list once and tests
// at most one controller's pawn.
#include "framework/gameplay/gameplay_objects.h"

#include "engine/actor/actor_natives.h"
#include <cmath>

namespace
{
// The local player's pawn: the game's player controller's.
AActor* LocalPlayerPawnOf(AActor* Actor)
{
    ALevelInfo* Info = Actor->LevelInfo;
    AGameInfo* Game = Info ? Info->Game : nullptr;
    return Game && Game->PlayerController ? Game->PlayerController->Pawn : nullptr;
}

// Whether the first pass looks at J (I: the local player's pawn); sets
// bStop when the pass ends at J.
bool FirstPassTakes(AActor* J, AActor* I, u8 Mode, bool& bStop)
{
    const bool bPawn = (J->KindFlags & KF_Pawn) != 0;
    switch (Mode)
    {
    case 0:
    case 2:
        bStop = J != I;
        return !bStop;
    case 1:
        return bPawn;
    case 3:
        return J == I || !bPawn;
    default:
        return true;
    }
}

float HorizontalSizeSquared(const FVector& V)
{
    return V.X * V.X + V.Y * V.Y;
}

// Whether the segment Start-End meets the upright cylinder standing on Base
// (radius Extent.X, height 2 Extent.Z): through the cap it moves toward, or
// through the side wall where it enters.
bool SegmentHitsUprightCylinder(const FVector& Base, const FVector& Extent, const FVector& Start,
                                const FVector& End)
{
    const float Radius = Extent.X;
    const float Height = 2.0f * Extent.Z;
    FVector Dir = End - Start;
    const float Length = Dir.Size();
    if (Length > 0.0001f) Dir = Dir * (1.0f / Length);

    // The line's horizontal closest approach to the axis.
    const FVector Rel = Start - Base;
    const float DirH2 = HorizontalSizeSquared(Dir);
    const float Closest = DirH2 > 0.0f ? -(Rel.X * Dir.X + Rel.Y * Dir.Y) / DirH2 : 0.0f;
    const FVector Nearest = Rel + Dir * Closest;
    const float Distance2 = HorizontalSizeSquared(Nearest);
    const float Radius2 = Radius * Radius;
    if (Distance2 > Radius2) return false;

    // The cap the line moves toward: the top one going down or level.
    if (Dir.Z != 0.0f)
    {
        const float CapZ = Dir.Z <= 0.0f ? Height : 0.0f;
        const float T = (CapZ - Rel.Z) / Dir.Z;
        if (T > 0.0f && T < Length && HorizontalSizeSquared(Rel + Dir * T) < Radius2) return true;
    }

    // Where the line enters the side wall: half a chord before the closest approach.
    if (DirH2 > 0.0f)
    {
        const float T = Closest - std::sqrt(Radius2 - Distance2) / std::sqrt(DirH2);
        const float Z = Rel.Z + Dir.Z * T;
        if (T > 0.0f && T < Length && Z >= 0.0f && Z <= Height) return true;
    }
    return false;
}
} // namespace

AActor* AEGameplayObject::FindTarget(u8 bIgnoreSpeed, float MinSpeed, u8 Mode)
{
    float BestSpeed = 0.0f;
    AActor* const I = LocalPlayerPawnOf(this);
    AActor* J = I;
    AActor* Changed = LevelInfo ? LevelInfo->ChangedActors : nullptr;
    auto NextOfFirstPass = [&]() -> AActor*
    {
        while (Changed && Changed == I)
            Changed = Changed->NextChanged;
        AActor* Next = Changed;
        if (Changed) Changed = Changed->NextChanged;
        return Next;
    };
    if (!J) J = NextOfFirstPass();
    for (; J; J = NextOfFirstPass())
    {
        bool bStop = false;
        const bool bTake = FirstPassTakes(J, I, Mode, bStop);
        if (bStop) break;
        if (!bTake || J == this) continue;
        if (AcceptCandidate(J, &bIgnoreSpeed, &MinSpeed, &BestSpeed)) return J;
    }
    if (Mode == 0) return nullptr;

    if (!SearchCursor) SearchCursor = LevelInfo ? LevelInfo->ControllerList : nullptr;
    for (;;)
    {
        AController* Taken = static_cast<AController*>(SearchCursor);
        if (!Taken) return nullptr;
        SearchCursor = Taken->NextController;
        if (Taken->Pawn && (Mode == 2 || Mode == 4))
            return AcceptCandidate(Taken->Pawn, &bIgnoreSpeed, &MinSpeed, &BestSpeed) ? Taken->Pawn : nullptr;
    }
}

u32 AEGameplayObject::execFindTarget(FScriptFrame& Stack, void* Result)
{
    u8* FoundOut = ReadOutParam(Stack);
    const u8 bIgnoreSpeed = ReadParam<u8>(Stack);
    const float MinSpeed = ReadParam<float>(Stack);
    const u8 Mode = ReadParam<u8>(Stack);
    FinishParms(Stack);
    StoreActorRef(FoundOut, nullptr);
    AActor* Found = FindTarget(bIgnoreSpeed, MinSpeed, Mode);
    StoreActorRef(FoundOut, Found);
    return WriteBool(Result, Found != nullptr);
}
IMPLEMENT_INDEX_NATIVE(AEGameplayObject, FindTarget, 565)

u32 AEGameplayObject::execSegmentHitsCylinder(FScriptFrame& Stack, void* Result)
{
    alignas(16) u8 Local[4][16];
    const FVector Base = ReadStructRefAs<FVector>(Stack, Local[0]);
    const FVector Extent = ReadStructRefAs<FVector>(Stack, Local[1]);
    const FVector Start = ReadStructRefAs<FVector>(Stack, Local[2]);
    const FVector End = ReadStructRefAs<FVector>(Stack, Local[3]);
    FinishParms(Stack);
    return WriteBool(Result, SegmentHitsUprightCylinder(Base, Extent, Start, End));
}
IMPLEMENT_INDEX_NATIVE(AEGameplayObject, SegmentHitsCylinder, 1204)
