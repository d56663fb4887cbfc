// Link building at run time: a navigation point checks its placement and
// links itself to the other points of its level, by its link policy, its
// forced names and a scout's walk that measures each ordinary link.
#include "core/text/output_device.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/volumes.h"
#include "engine/runtime/input.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

namespace
{
constexpr u32 kReachSpecObjectFlags = 0x4;
constexpr u16 kNavClassPlacementChecks = 0x200;
constexpr u32 kNavExcluded = 0x200;
constexpr u32 kNavBaseExempt = 0x400;
constexpr u32 kNavNeedsBase = 0x100000;
constexpr float kNavTooCloseSquared = 72.0f;
constexpr s32 kForcedLinkRadius = 36;
constexpr s32 kForcedLinkHeight = 92;
constexpr s32 kForcedLinkFlags = REACH_AnyPawn;
constexpr s32 kBlockedLinkFlags = REACH_Blocked;
constexpr s32 kMeasuredLinkRadius = 36;
constexpr s32 kMeasuredLinkHeight = 90;
constexpr float kScoutTopSpeed = 400.0f;
constexpr float kScoutJumpSpeed = 420.0f;
constexpr float kScoutSafeFallSpeed = 2500.0f;
constexpr u32 kScoutWaterVolume = 0x1;

void ReportPlacement(s32 Severity, UObject* Point, const char* Text)
{
    if (GFeedback) GFeedback->ReportLevelProblem(Severity, Point, Text);
}
} // namespace

UReachSpec* UReachSpec::CreateSpare(AActor* Point)
{
    UObject* Outer = Point->Level ? Point->Level->GetOuter() : nullptr;
    return static_cast<UReachSpec*>(UObject::CreateObject(StaticClass(), Outer, NAME_None,
                                                          kReachSpecObjectFlags, nullptr, GErrorDevice, 0));
}

void UReachSpec::Reset()
{
    LinkLength = 0;
    FromPoint = ToPoint = nullptr;
    MaxRadius = MaxHeight = LinkFlags = LandingSpeed = 0;
    BuildMark = 0;
}

bool UReachSpec::MeasureLink(ANavigationPoint* Start, ANavigationPoint* End, APawn* Scout)
{
    FromPoint = Start;
    ToPoint = End;
    Scout->PhysicsMode = PHYS_Walking;
    Scout->PawnFlags = (Scout->PawnFlags | PAWN_CanWalk) & ~u32(PAWN_LedgeFall);
    Scout->WalkTopSpeed = kScoutTopSpeed;
    Scout->JumpSpeed = kScoutJumpSpeed;
    Scout->SafeFallSpeed = kScoutSafeFallSpeed;
    Scout->SetCollisionSize(0, float(kMeasuredLinkRadius), float(kMeasuredLinkHeight));
    ULevel* Level = Start->Level;
    if (!Level || !Level->SetActorLocation(Scout, Start->Location)) return false;
    if (Scout->PhysicsMode == PHYS_Walking &&
        !(Scout->PhysicsVolume && (Scout->PhysicsVolume->VolumeFlags & kScoutWaterVolume)))
    {
        FTraceHit Hit;
        Level->MoveActor(Scout, FVector{0.0f, 0.0f, -Start->CollisionHeight, 0.0f}, Scout->Rotation, Hit);
    }
    const s32 Flags = Scout->TestPointReachable(End->Location, 0, 0, 0);
    if (!Flags) return false;
    LinkFlags = Flags;
    MaxRadius = kMeasuredLinkRadius;
    MaxHeight = kMeasuredLinkHeight;
    LinkLength = s32((End->Location - Start->Location).Size());
    return true;
}

void ANavigationPoint::BuildReachSpecs(APawn* Scout, s32 OnlyChanged)
{
    if (!OnlyChanged) NavFlags |= NAV_Changed;
    UReachSpec* Spare = UReachSpec::CreateSpare(this);
    const u16 ClassFlags = GetClass()->ClassFlags;

    if (!Base && (ClassFlags & kNavClassPlacementChecks) && !(NavFlags & kNavBaseExempt) &&
        (NavFlags & kNavNeedsBase))
        ReportPlacement(0, this, "Navigation point not on valid base, or too close to steep slope");
    if (ZoneNumber == 0) ReportPlacement(0, this, "Navigation point imbedded in level geometry");

    for (s32 i = 0; Level && i < Level->Actors.Num(); i++)
    {
        AActor* Actor = Level->Actors[i];
        if (!Actor || Actor == this || !Actor->IsA(ANavigationPoint::StaticClass())) continue;
        auto* Other = static_cast<ANavigationPoint*>(Actor);
        if ((Other->RuntimeFlags & RF_Deleted) || (Other->NavFlags & kNavExcluded)) continue;
        if (!((NavFlags | Other->NavFlags) & NAV_Changed)) continue;

        if ((Other->Location - Location).SizeSquared() < kNavTooCloseSquared &&
            (Other->GetClass()->ClassFlags & kNavClassPlacementChecks))
            ReportPlacement(1, this, "May be too close to other navigation points");

        const s32 Policy = RejectPathTo(Other);
        Spare->Reset();
        bool bForced = false;
        for (const FName& Name : ForcedPathNames)
            bForced |= Name == Other->GetFName();

        bool bKeep = false;
        if (Policy == 2)
        {
            Spare->LinkFlags = kBlockedLinkFlags;
            Spare->FromPoint = this;
            Spare->ToPoint = Other;
            bKeep = true;
        }
        else if (bForced)
        {
            Spare->MaxRadius = kForcedLinkRadius;
            Spare->MaxHeight = kForcedLinkHeight;
            Spare->LinkFlags = kForcedLinkFlags;
            Spare->FromPoint = this;
            Spare->ToPoint = Other;
            Spare->LinkLength = s32((Other->Location - Location).Size());
            bKeep = true;
        }
        else if (Policy == 0 && Scout)
            bKeep = Spare->MeasureLink(this, Other, Scout);
        if (!bKeep) continue;
        OutLinks.AddItem(Spare);
        Spare = UReachSpec::CreateSpare(this);
    }
    // The last spare is left to the garbage collector.
}
