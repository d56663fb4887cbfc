// Script moves and placement: the natives choose the level operation and its
// options (every move and placement here passes first option 0), compute the
// relative placements in the base's frame and apply the collision and draw
// setters of the actor.
#include "core/base/runtime_math.h"
#include "core/math/coords.h"
#include "core/math/math_constants.h"
#include "engine/actor/actor.h"
#include "engine/actor/actor_natives.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/model.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

namespace
{
// Lets script move, place and configure actors. A native reads its operands from the script frame
// in order, closes the list with FinishParms and then acts, so the reads must match the script
// declaration. Swept moves and turns go through MoveTo, checked placements through PlaceAt; both
// reduce the level's answer to 0 or 1 and give 0 when NativeLevel yields no level. The relative
// setters store their operand first and then derive a world position or rotation from Base.
// Natives without an answer return NR_NoValue and leave Result unwritten.
constexpr FVector kFloorUp{0.0f, 0.0f, 1.0f, 0.0f};

// A swept move (or, for a zero delta, a turn) with the options all 0.
u32 MoveTo(AActor* Self, void* Result, const FVector& Delta, const FRotator& NewRotation, const char* Native)
{
    // MoveActor needs it, but it is dropped on return: script learns whether the move was made,
    // not what was hit.
    FTraceHit Hit;
    u32 Moved = 0;
    if (ULevel* Level = NativeLevel(Self, Native))
        Moved = Level->MoveActor(Self, Delta, NewRotation, Hit) ? 1 : 0;
    return WriteResult(Result, Moved);
}

// Whether the level placed the actor at NewLocation.
u32 PlaceAt(AActor* Self, void* Result, const FVector& NewLocation, s32 bNoCheck, s32 bKeepBase,
            const char* Native)
{
    u32 Placed = 0;
    if (ULevel* Level = NativeLevel(Self, Native))
        Placed = Level->SetActorLocation(Self, NewLocation, 0, bNoCheck, bKeepBase) ? 1 : 0;
    return WriteResult(Result, Placed);
}

// A boolean operand whose default is the actor's collision bit.
s32 ReadCollisionSwitch(FScriptFrame& Stack, u32 Flags, u32 Bit)
{
    // Masking leaves the bit at its own value, so it is reduced to 0 or 1; a bit of 0x8 yields 1.
    // An omitted operand therefore keeps the present setting.
    return ReadParamOr<s32>(Stack, (Flags & Bit) ? 1 : 0);
}
} // namespace

u32 AActor::execMove(FScriptFrame& Stack, void* Result)
{
    u8 LocalDelta[16];
    // Copied out by value, so Delta does not depend on the buffer or on the script variable it
    // came from.
    const FVector Delta = ReadStructRefAs<FVector>(Stack, LocalDelta);
    FinishParms(Stack);
    // Passing the current Rotation makes this a pure translation.
    return MoveTo(this, Result, Delta, Rotation, "Move");
}
// The number is the index under which compiled script calls the native, so it must agree with the
// script declaration.
IMPLEMENT_NATIVE(AActor, Move, 266)

u32 AActor::execMoveSmooth(FScriptFrame& Stack, void* Result)
{
    u8 LocalDelta[16];
    const FVector Delta = ReadStructRefAs<FVector>(Stack, LocalDelta);
    FinishParms(Stack);
    // Cleared ahead of the level check, so the flag drops even when no move follows.
    MotionFlags &= ~MF_PlacedDirectly;
    u32 Moved = 0;
    if (NativeLevel(this, "MoveSmooth")) Moved = MoveSmooth(Delta) ? 1 : 0;
    return WriteResult(Result, Moved);
}
IMPLEMENT_NATIVE(AActor, MoveSmooth, 681)

u32 AActor::execSetLocation(FScriptFrame& Stack, void* Result)
{
    u8 LocalLocation[16];
    const FVector NewLocation = ReadStructRefAs<FVector>(Stack, LocalLocation);
    // The value is discarded, but the operand still has to be consumed before FinishParms closes
    // the list.
    ReadParamOr<s32>(Stack, 0); // the level's ignored sixth argument
    FinishParms(Stack);
    return PlaceAt(this, Result, NewLocation, 0, 0, "SetLocation");
}
IMPLEMENT_NATIVE(AActor, SetLocation, 267)

u32 AActor::execSetRotation(FScriptFrame& Stack, void* Result)
{
    u8 LocalRotation[16];
    const FRotator NewRotation = ReadStructRefAs<FRotator>(Stack, LocalRotation);
    FinishParms(Stack);
    return MoveTo(this, Result, kZeroVector, NewRotation, "SetRotation");
}
IMPLEMENT_NATIVE(AActor, SetRotation, 299)

u32 AActor::execSetRelativeLocation(FScriptFrame& Stack, void* Result)
{
    u8 LocalRelative[16];
    // Stored before any check, so the new offset stays even when the call answers false or the
    // level refuses the placement.
    RelativeLocation = ReadStructRefAs<FVector>(Stack, LocalRelative);
    FinishParms(Stack);
    // With a bone attachment only the stored offset changes here; the actor is not placed and the
    // answer is 1.
    if (!AttachBone.IsNone()) return WriteResult(Result, u32(1));
    // Mended: without a base the result is false rather than whatever the caller's slot held.
    if (!Base) return WriteResult(Result, u32(0));
    // The base's forward, right and up axes.
    const FCoords C = GMathConstants.IdentityCoords.DivideByRotator(Base->Rotation);
    // With the base at (100, 0, 0) and its X axis pointing along world Y, a relative (10, 0, 5)
    // lands at (100, 10, 5), provided its Z axis is still up.
    const FVector NewLocation = Base->Location + C.XAxis * RelativeLocation.X + C.YAxis * RelativeLocation.Y +
                                C.ZAxis * RelativeLocation.Z;
    // bKeepBase is 1, unlike in SetLocation, because the offset only has meaning against the base
    // the actor already has.
    return PlaceAt(this, Result, NewLocation, 0, 1, "SetRelativeLocation");
}
IMPLEMENT_NATIVE(AActor, SetRelativeLocation, 843)

u32 AActor::execSetRelativeRotation(FScriptFrame& Stack, void* Result)
{
    u8 LocalRelative[16];
    RelativeRotation = ReadStructRefAs<FRotator>(Stack, LocalRelative);
    FinishParms(Stack);
    if (!AttachBone.IsNone()) return WriteResult(Result, u32(1));
    // Mended: without a base the result is false rather than whatever the caller's slot held.
    if (!Base) return WriteResult(Result, u32(0));
    const FCoords& Identity = GMathConstants.IdentityCoords;
    // Both rotations become frames before they are combined, since adding pitch, yaw and roll one
    // by one is right only when both turn about the same axis.
    const FCoords BaseFrame = Identity.DivideByRotator(Base->Rotation);
    const FCoords RelativeFrame = Identity.DivideByRotator(RelativeRotation);
    const FRotator NewRotation = RelativeFrame.TransformByInverseCoords(BaseFrame).ToRotator();
    return MoveTo(this, Result, kZeroVector, NewRotation, "SetRelativeRotation");
}
IMPLEMENT_NATIVE(AActor, SetRelativeRotation, 842)

u32 AActor::execMoveNoCollision(FScriptFrame& Stack, void* Result)
{
    u8 LocalDelta[16];
    const FVector Delta = ReadStructRefAs<FVector>(Stack, LocalDelta);
    FinishParms(Stack);
    // Lights are placed through the level with bNoCheck set and report its answer. The other
    // actors take the direct write below, where the answer is 0 although Location has changed.
    if (IsA(ALight::StaticClass())) return PlaceAt(this, Result, Location + Delta, 1, 0, "MoveNoCollision");
    // Other actors only change Location: the collision structure, base and
    // attached actors are not told (script relies on the cheap move).
    Location = Location + Delta;
    // Mended: the result is false rather than whatever the caller's slot held.
    return WriteResult(Result, u32(0));
}
IMPLEMENT_INDEX_NATIVE(AActor, MoveNoCollision, 268)

u32 AActor::execSetBase(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* NewBase = ReadParamOr<AActor*>(Stack, nullptr);
    u8 LocalNormal[16];
    // An omitted normal means a level floor facing straight up.
    const FVector FloorNormal = ReadStructRefAs<FVector>(Stack, LocalNormal, &kFloorUp);
    const s32 bSkipBoneRefresh = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    SetBase(NewBase, FloorNormal, 1, bSkipBoneRefresh);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, SetBase, 298)

u32 AActor::execSetOwner(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* NewOwner = ReadParamOr<AActor*>(Stack, nullptr);
    FinishParms(Stack);
    SetOwner(NewOwner);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, SetOwner, 272)

u32 AActor::execFindBase(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    // Here the level serves only as a precondition; without one the present base is left alone.
    if (NativeLevel(this, "FindBase")) UpdateBaseFromFloor();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AActor, FindBase, 683)

u32 AActor::execAutonomousPhysics(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const float DeltaSeconds = ReadParamOr<float>(Stack, 0.0f);
    FinishParms(Stack);
    // One decimal, cut toward zero, so both peers integrate the same value.
    Acceleration.X = float(appTruncToInt(Acceleration.X * 10.0f)) * 0.1f;
    // For example 12.37 becomes 123.7, is cut to 123 and ends as 12.3, while -0.09 becomes 0:
    // components under a tenth vanish.
    Acceleration.Y = float(appTruncToInt(Acceleration.Y * 10.0f)) * 0.1f;
    Acceleration.Z = float(appTruncToInt(Acceleration.Z * 10.0f)) * 0.1f;
    // The rounded Acceleration is stored either way; an actor without physics merely skips the
    // step.
    if (PhysicsMode != PHYS_None) PerformPhysics(DeltaSeconds);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, AutonomousPhysics, 682)

u32 AActor::execSetPhysics(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const u8 NewMode = ReadParamOr<u8>(Stack, 0);
    const s32 bSkipFloorCheck = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    // Script cannot name a floor here, so none is passed and the normal defaults to straight up.
    SetPhysics(NewMode, nullptr, kFloorUp, bSkipFloorCheck);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, SetPhysics, 686)

u32 AActor::execSetCollision(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // One snapshot supplies all the defaults. A call that gives only the first switch changes that
    // one and hands the other three back as they were.
    const u32 Flags = CollisionFlags;
    const s32 bCollideActors = ReadCollisionSwitch(Stack, Flags, CF_CollideActors);
    const s32 bBlockActors = ReadCollisionSwitch(Stack, Flags, CF_BlockActors);
    const s32 bBlockPlayers = ReadCollisionSwitch(Stack, Flags, CF_BlockPlayers);
    const s32 bFourthSwitch = ReadCollisionSwitch(Stack, Flags, CF_FourthSwitch);
    FinishParms(Stack);
    SetCollision(bCollideActors, bBlockActors, bBlockPlayers, bFourthSwitch);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, SetCollision, 262)

u32 AActor::execSetCollisionSize(FScriptFrame& Stack, void* Result)
{
    // An omitted size reads as 0, not as the current one, unlike the switches of SetCollision.
    const float NewRadius = ReadParamOr<float>(Stack, 0.0f);
    const float NewHeight = ReadParamOr<float>(Stack, 0.0f);
    FinishParms(Stack);
    SetCollisionSize(0, NewRadius, NewHeight);
    // Always true, whatever the size change met (kept as is: scripts rely on
    // the answer).
    return WriteResult(Result, u32(1));
}
IMPLEMENT_NATIVE(AActor, SetCollisionSize, 283)

u32 AActor::execSetDrawType(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const u8 NewDrawType = ReadParamOr<u8>(Stack, 0);
    FinishParms(Stack);
    SetDrawType(NewDrawType);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, SetDrawType, 841)

u32 AActor::execSetDrawScale(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const float NewScale = ReadParamOr<float>(Stack, 0.0f);
    FinishParms(Stack);
    SetDrawScale(NewScale);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, SetDrawScale, 839)

u32 AActor::execSetDrawScale3D(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    u8 LocalScale[16];
    const FVector NewScale = ReadStructRefAs<FVector>(Stack, LocalScale);
    FinishParms(Stack);
    SetDrawScale3D(NewScale);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, SetDrawScale3D, 840)

u32 AActor::execFloorRotation(FScriptFrame& Stack, void* Result)
{
    u8 LocalNormal[16], LocalRotation[16];
    const FVector FloorNormal = ReadStructRefAs<FVector>(Stack, LocalNormal);
    const FRotator InRotation = ReadStructRefAs<FRotator>(Stack, LocalRotation);
    FinishParms(Stack);
    // The answer is a rotation rather than a 0 or 1, so Result must have room for the whole value.
    return WriteResult(Result, FloorAlignedRotation(FloorNormal, InRotation));
}
IMPLEMENT_INDEX_NATIVE(AActor, FloorRotation, 689)

u32 AActor::execAddToAllLeaves(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    // Emptied before the level is looked up, so without a level or model the list ends empty
    // instead of keeping old leaves.
    RenderLeaves.Empty();
    ULevel* L = NativeLevel(this, "AddToAllLeaves");
    if (!L || !L->Model) return NR_NoValue;
    // Leaves -1 and 0 are skipped and the rest are added once, in node order. Back and front pairs
    // (3, -1), (0, 3) and (5, 3) give the list 3, 5.
    for (const FModelNode& Node : L->Model->Nodes)
        for (const s32 Leaf : {Node.BackLeaf, Node.FrontLeaf})
            if (Leaf != -1 && Leaf != 0 && !RenderLeaves.ContainsItem(Leaf)) RenderLeaves.AddItem(Leaf);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AActor, AddToAllLeaves, 200)
