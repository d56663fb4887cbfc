// An actor's owner and base: the owner relation with its child events, the
// base relation with the base's Attached list, the pose recorded relative to
// the base, and the two walks over the attachment tree.
#include "core/math/math_constants.h"
#include "engine/actor/actor.h"
#include "engine/actor/actor_events.h"
#include "engine/world/level.h"

namespace
{
bool IsWorldGeometry(const AActor* Actor)
{
    return (Actor->RuntimeFlags & RF_WorldGeometry) != 0;
}
} // namespace

bool AActor::SetOwner(AActor* NewOwner)
{
    // An owner that would close a cycle is refused: every owner walk (tick
    // order, trace skips, iterators) would never end.
    if (NewOwner && IsInActorChain(NewOwner, this, &AActor::Owner)) return false;
    if (Owner) RaiseActorEvent(Owner, "LostChild", this);
    Owner = NewOwner;
    if (Owner) RaiseActorEvent(Owner, "GainedChild", this);
    return true;
}

void AActor::SetBase(AActor* NewBase, const FVector& FloorNormal, s32 Notify, s32 SkipBoneRefresh)
{
    (void)FloorNormal; // pawns read it in their override
    if (NewBase && IsInActorChain(NewBase, this, &AActor::Base)) return;

    if (NewBase != Base)
    {
        if (Base && !IsWorldGeometry(Base))
        {
            Base->Attached.RemoveItem(this);
            RaiseActorEvent(Base, "Detach", this);
        }
        Base = NewBase;
        if (Base && AttachBone.IsNone())
        {
            const FCoords Frame = Base->GetLocalToWorldCoords();
            const FVector Offset = Location - Base->Location;
            RelativeLocation = {Offset.Dot(Frame.XAxis), Offset.Dot(Frame.YAxis), Offset.Dot(Frame.ZAxis),
                                0.0f};
            UpdateRelativeRotation();
        }
        if (Base && !IsWorldGeometry(Base))
        {
            // No duplicate check: an actor already listed is listed again,
            // and leaving the base removes every entry.
            Base->Attached.AddItem(this);
            RaiseActorEvent(Base, "Attach", this);
        }
        if (!SkipBoneRefresh) RefreshBoneAttachment();
        if (Notify) RaiseNamedEvent(this, "BaseChange");
    }
    if (!Base || IsWorldGeometry(Base)) AttachBone = FName();
}

void AActor::UpdateRelativeRotation()
{
    if (!Base || IsWorldGeometry(Base) || !AttachBone.IsNone()) return;
    const FCoords BaseFrame = GMathConstants.IdentityCoords.DivideByRotator(Base->Rotation);
    const FCoords OwnFrame = GMathConstants.IdentityCoords.DivideByRotator(Rotation);
    RelativeRotation = OwnFrame.TransformByCoords(BaseFrame).ToRotator();
}

void AActor::RefreshBoneAttachment()
{
    const bool OnBone = Base && (!AttachBone.IsNone() || (Base->AttachFlags & AF_OnBone));
    AttachFlags = OnBone ? (AttachFlags | AF_OnBone) : (AttachFlags & ~u32(AF_OnBone));
    for (AActor* Child : Attached)
        if (Child) Child->RefreshBoneAttachment();
}

void AActor::MarkAttachedForRefresh()
{
    for (AActor* Child : Attached)
    {
        if (!Child || (Child->AttachFlags & AF_OnBone)) continue;
        Child->ListFlags |= LF_RefreshAttachment;
        Child->MarkAttachedForRefresh();
    }
}

void AActor::MoveAttachedToHeight()
{
    const FVector Target = Location + FVector{0, 0, 0.5f * CollisionHeight, 0};
    // By index: a placement's events may change the list.
    for (s32 i = 0; i < Attached.Num(); i++)
        if (AActor* Child = Attached[i]; Child && (Child->AttachFlags & AF_OnBone))
            Level->SetActorLocation(Child, Target, 0, 1, 1);
}
