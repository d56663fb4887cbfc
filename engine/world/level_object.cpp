// The level object's own operations: its archive form, destruction, the
// detail switch, collision on and off, direct placement, the player login,
// the level info's clock fields, the zones' terrain lists and the scene
// render's counters.
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "core/math/coords.h"
#include "engine/actor/serialisation.h"
#include "engine/gameplay/info.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/model.h"
#include "engine/runtime/viewport.h"
#include "engine/world/collision/collision_octree.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"

#include <cstring>
#include <unordered_set>

namespace
{
// Obsolete data of packages older than this version.
constexpr s32 kOldLevelVersion = 104;
constexpr s32 kOldLevelBytes = 34;
// The six colour factors are stored from this secondary version on.
constexpr s32 kColourFactorsVersion = 18;
// The render options a logged-in controller starts with.
constexpr u32 kLoginRenderOptions = 0x010CC80C;
// The login's options text keeps at most this many characters.
constexpr s32 kLoginOptionsMax = 1023;

void SerializeRawFloat(FArchive& Ar, float& Value)
{
    ByteOrderSerialize(Ar, &Value, 4);
}

// Carries the attached actors of Parent along after it was placed.
void PlaceAttached(ULevel* Level, AActor* Parent)
{
    for (s32 i = 0; i < Parent->Attached.Num(); i++)
    {
        AActor* Child = Parent->Attached[i];
        if (!Child) continue;
        const FCoords Frame = AttachedActorFrame(Parent, Child);
        Level->PlaceActorNoCollision(Child, Frame.Origin, Frame.ToRotator());
    }
}
} // namespace

FCoords AttachedActorFrame(AActor* Parent, const AActor* Child)
{
    // The child's frame in its parent's space, expressed through the parent's
    // world-to-local frame, is its world frame.
    FCoords Frame = GMathConstants.IdentityCoords.DivideByRotator(Child->RelativeRotation);
    Frame.Origin = Frame.Origin + Child->RelativeLocation;
    return Frame.TransformByCoords(Parent->GetWorldToLocalCoords());
}

FArchive& operator<<(FArchive& Ar, FURLRecord& URL)
{
    Ar << URL.Protocol << URL.Host << URL.Map << URL.Portal;
    Ar << URL.Options;
    Ar << URL.Port << URL.bValid;
    return Ar;
}

void ULevelBase::Serialize(FArchive& Ar)
{
    UObject::Serialize(Ar);
    if (!Ar.IsTransacting())
    {
        Ar.ReportArraySize(4 * Actors.Num(), 4 * Actors.Max());
        s32 Count = Actors.Num();
        s32 Capacity = Actors.Num();
        Ar << Count << Capacity;
        if (Ar.IsLoading())
        {
            Actors.Empty();
            // The count comes from the file: refuse one the bytes left cannot hold.
            if (CheckArchiveCount(Ar, Count, 1) && Count > 0)
            {
                Actors.Empty(Count);
                Actors.AddZeroed(Count);
            }
        }
        // An entry naming anything but an actor is left empty, as a
        // destroyed actor's slot is; the first is the level info.
        for (s32 i = 0; i < Actors.Num(); i++)
            if (i == 0)
                SerializeCheckedObjectRef(Ar, reinterpret_cast<ALevelInfo*&>(Actors[i]), "level info");
            else
                SerializeCheckedObjectRef(Ar, Actors[i], "actor list");
    }
    Ar << URL;
}

AActor* FindRepeatedActor(const ULevel* Level)
{
    std::unordered_set<const AActor*> Seen;
    Seen.reserve(size_t(Level->Actors.Num()));
    for (AActor* Actor : Level->Actors)
        if (Actor && !Seen.insert(Actor).second) return Actor;
    return nullptr;
}

void ULevel::Serialize(FArchive& Ar)
{
    ULevelBase::Serialize(Ar);
    SerializeCheckedObjectRef(Ar, Model, "model");
    float SavedTime = LevelTime;
    SerializeRawFloat(Ar, SavedTime); // the loaded time is dropped
    SerializeCheckedObjectRef(Ar, PendingDestroy, "pending destroy list");
    for (UObject*& Reserved : ReservedObjects)
        Ar.SerializeObjectRef(Reserved);
    Ar << LevelText;
    if (Model && !Ar.IsTransacting()) Ar.LoadObjectData(reinterpret_cast<UObject*>(Model));
    if (Ar.IsLoading() && Ar.Ver() < kOldLevelVersion)
    {
        u8 Obsolete[kOldLevelBytes];
        Ar.Serialize(Obsolete, kOldLevelBytes);
    }
    if (Ar.SecondaryVersion >= kColourFactorsVersion)
        for (float* Factor : {&HueScale, &SaturationScale, &ValueScale, &RedScale, &GreenScale, &BlueScale})
            SerializeRawFloat(Ar, *Factor);
}

void ULevel::DestroyObject()
{
    ReleaseActorPools();
    if (CollisionStructure)
    {
        delete CollisionStructure;
        CollisionStructure = nullptr;
    }
    UObject::DestroyObject();
}

void ULevel::MarkModified()
{
    RecordModification();
    if (Model) reinterpret_cast<UObject*>(Model)->RecordModification();
}

void ULevel::NotifyDetailChange(s32 bHighDetail)
{
    ALevelInfo* Info = Actors.Num() ? static_cast<ALevelInfo*>(Actors[0]) : nullptr;
    if (!Info) return;
    if (bHighDetail)
        Info->ModeFlags |= LIF_HighDetail;
    else
        Info->ModeFlags &= ~LIF_HighDetail;
    if (Info->Game)
        Info->Game->CallEvent(Info->Game->FindEventFunction(FName::FromText("DetailChange"), 0), nullptr);
}

void ULevel::SetActorCollision(s32 bCollision, s32 bKeepActorsListed)
{
    if (bCollision && !CollisionStructure)
    {
        CollisionStructure = CreateCollisionStructure();
        if (!CollisionStructure) return; // no memory: the level runs without actor collision
        for (AActor* Actor : Actors)
            if (Actor && (Actor->CollisionFlags & CF_CollideActors)) CollisionStructure->AddActor(Actor);
        for (AActor* Actor : Actors)
            if (Actor) ShrinkToCount(Actor->CollisionNodes);
    }
    else if (!bCollision && CollisionStructure)
    {
        if (!bKeepActorsListed)
            for (AActor* Actor : Actors)
                if (Actor && (Actor->CollisionFlags & CF_CollideActors))
                    CollisionStructure->RemoveActor(Actor);
        delete CollisionStructure;
        CollisionStructure = nullptr;
    }
}

s32 ULevel::PlaceActorNoCollision(AActor* Actor, const FVector& NewLocation, const FRotator& NewRotation)
{
    RemoveFromCollision(Actor);
    Actor->Location = NewLocation;
    Actor->Rotation = NewRotation;
    AddToCollision(Actor);
    Actor->MotionFlags |= MF_PlacedDirectly;
    PlaceAttached(this, Actor);
    Actor->UpdateZoneAndVolume(0, 0);
    Actor->UpdateRenderLeaves();
    return 1;
}

bool BuildLoginOptions(const FURLRecord& URL, FString& Options)
{
    FString Text("");
    s32 Length = 0;
    for (const FString& Option : URL.Options)
    {
        Length += 1 + Option.Len();
        // The options text had a 1024-character buffer: a longer one is refused, not cut.
        if (Length > kLoginOptionsMax) return false;
        Text += "?";
        Text += Option;
    }
    Options = Text;
    return true;
}

APlayerController* ULevel::LoginViewportPlayer(UViewport* Viewport, s32 PlayerIndex, s32 PlayerFlag,
                                               const FURLRecord& LoginURL, FString& Error)
{
    Error = FString("");
    FLoginParms Parms{};
    if (!BuildLoginOptions(LoginURL, Parms.Options)) return nullptr;
    Parms.Portal = LoginURL.Portal.Len() ? LoginURL.Portal : FString("");
    Parms.PlayerIndex = PlayerIndex;
    Parms.PlayerFlag = PlayerFlag;
    ALevelInfo* Info = Actors.Num() ? static_cast<ALevelInfo*>(Actors[0]) : nullptr;
    if (Info && Info->Game)
        Info->Game->CallEvent(Info->Game->FindEventFunction(FName::FromText("Login"), 0), &Parms);
    Error = Parms.Error;
    APlayerController* Controller = Parms.Result;
    if (!Controller) return nullptr;
    Controller->SetPlayer(Viewport);
    Controller->RenderOptions = kLoginRenderOptions;
    Controller->ViewRenderMode = RENDER_MODE_NORMAL;
    return Controller;
}

void ULevel::UpdateClockFields(ALevelInfo* Info)
{
    appSystemTime(Info->Year, Info->Month, Info->DayOfWeek, Info->Day, Info->Hour, Info->Minute, Info->Second,
                  Info->SubSecond);
}

void ULevel::RebuildZoneTerrainLists()
{
    if (!Model) return;
    for (FModelZone& Zone : Model->Zones)
        if (Zone.ZoneActor) Zone.ZoneActor->Terrains.Empty();
    for (AActor* Actor : Actors)
    {
        if (!Actor || !Actor->IsA(ATerrainInfo::StaticClass())) continue;
        Actor->UpdateZoneAndVolume(1, 0);
        if (Actor->Zone) Actor->Zone->Terrains.AddUniqueItem(static_cast<ATerrainInfo*>(Actor));
    }
    if (Actors.Num() && Actors[0]) static_cast<ALevelInfo*>(Actors[0])->Terrains.Empty();
}

void ULevel::ResetRenderCounters()
{
    for (s32& Counter : RenderCounters)
        Counter = 0;
}
