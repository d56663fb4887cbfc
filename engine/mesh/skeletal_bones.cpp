// Bone services of the skeletal instance: scale slots and bone overrides,
// world-space bone queries, the once-a-frame pose with its skinning matrices,
// root motion and root locking, the aim state and the aim turn of a bone,
// and the mesh-level scale, bounds and skinned-draw set-up.
#include "core/base/runtime_math.h"
#include "core/base/trace.h"
#include "core/io/block_file.h"
#include "core/math/math_constants.h"
#include "core/text/output_device.h"
#include "engine/actor/actor.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/render/platform_render.h"

#include <algorithm>

namespace
{

// Scale slots 0 to this exist; each override array holds at most this many records.
constexpr s32 MaxScaleSlot = 256;
constexpr s32 MaxOverrides = 256;

// GE words of the skinned set-up: material colours do not come from the
// vertices, and the material colour is opaque white (ambient colour and
// alpha, diffuse, specular).
constexpr u32 kColorMaterialNone = 0x53000000u;
constexpr u32 kWhiteMaterial[4] = {0x55FFFFFFu, 0x580000FFu, 0x56FFFFFFu, 0x57FFFFFFu};
// The render state of skinned sections: alpha blending, alpha test on, no depth write.
constexpr u8 kSkinnedBlendMode = 2;
constexpr u32 kAlphaTestFlag = 0x80;
constexpr u32 kDepthWriteFlag = 0x10;

float Clamp(float Value, float Low, float High)
{
    if (Value < Low) Value = Low;
    if (Value > High) Value = High;
    return Value;
}

// Moves Value toward Target by at most Step, never past it.
float MoveToward(float Value, float Target, float Step)
{
    if (Value < Target) return std::min(Value + Step, Target);
    return std::max(Value - Step, Target);
}

// The steps of a pair that moves by DeltaA and DeltaB: when both move, the
// one with the smaller share slows down so that both arrive together.
void ProportionSteps(float DeltaA, float DeltaB, float& StepA, float& StepB)
{
    if (DeltaA == 0.0f || DeltaB == 0.0f) return;
    const float Ratio = DeltaA / DeltaB;
    if (appFabs(Ratio) <= 1.0f)
        StepA = appFabs(StepA * Ratio);
    else
        StepB = appFabs(StepB / Ratio);
}

FVector Flat(const FVector& V)
{
    return FVector{V.X, V.Y, 0.0f, 0.0f}.NormalOrZero();
}

} // namespace

// ---------------------------------------------------------------------------
// Scale slots and overrides.

namespace
{

// The slot array grown to hold Slot (new slots free) and trimmed to its count.
FBoneScaleOverride* ScaleSlot(TArray<FBoneScaleOverride>& Slots, s32 Slot)
{
    if (Slot < 0 || Slot > MaxScaleSlot) return nullptr;
    if (Slots.Num() <= Slot)
    {
        const s32 First = Slots.AddZeroed(Slot + 1 - Slots.Num());
        for (s32 i = First; i < Slots.Num(); i++)
            Slots[i].BoneIndex = -1;
    }
    if (Slots.Max() != Slots.Num())
    {
        Slots.FArray::Max = Slots.Num();
        Slots.Realloc(sizeof(FBoneScaleOverride));
    }
    return &Slots[Slot];
}

void FreeScaleSlot(FBoneScaleOverride& S)
{
    S.BoneIndex = -1;
    S.BoneName = FName(NAME_None);
}

// The record named BoneName, or a new one for its bone; none once the array
// is full (an existing record included) or when the bone is unknown.
FBoneOverride* FindOrAddOverride(USkeletalMeshInstance& Instance, TArray<FBoneOverride>& Records,
                                 FName BoneName)
{
    if (Records.Num() >= MaxOverrides) return nullptr;
    for (FBoneOverride& R : Records)
        if (R.BoneName == BoneName) return &R;
    const s32 Bone = Instance.FindBoneIndex(BoneName);
    if (Bone < 0) return nullptr;
    FBoneOverride& R = Records[Records.AddZeroed()];
    R.BoneIndex = Bone;
    R.BoneName = BoneName;
    return &R;
}

// The weight fields of one half (location or rotation) of an override.
struct FOverrideHalf
{
    float FBoneOverride::*FadeInRate;
    float FBoneOverride::*FadeOutRate;
    float FBoneOverride::*Alpha;
    s32 FBoneOverride::*bFadingIn;
};
constexpr FOverrideHalf LocationHalf = {&FBoneOverride::LocationFadeInRate,
                                        &FBoneOverride::LocationFadeOutRate, &FBoneOverride::LocationAlpha,
                                        &FBoneOverride::bLocationFadingIn};
constexpr FOverrideHalf RotationHalf = {&FBoneOverride::RotationFadeInRate,
                                        &FBoneOverride::RotationFadeOutRate, &FBoneOverride::RotationAlpha,
                                        &FBoneOverride::bRotationFadingIn};

// A half starts at Alpha and fades in while its fade-in rate is positive.
void SetHalf(FBoneOverride& R, const FOverrideHalf& Half, float FadeInRate, float FadeOutRate, float Alpha)
{
    R.*Half.FadeInRate = FadeInRate;
    R.*Half.FadeOutRate = FadeOutRate;
    R.*Half.Alpha = Alpha;
    R.*Half.bFadingIn = FadeInRate > 0.0f;
}

} // namespace

bool USkeletalMeshInstance::SetBoneScale(s32 Slot, float Scale, FName BoneName)
{
    FBoneScaleOverride* S = ScaleSlot(BoneScaleOverrides, Slot);
    if (!S) return false;
    if (Scale != 1.0f && !BoneName.IsNone())
    {
        const s32 Bone = FindBoneIndex(BoneName);
        // An unknown bone answers true with the slot unchanged: script callers rely on the answer.
        if (Bone < 0) return true;
        *S = {Bone, BoneName, Scale, FVector{Scale, Scale, Scale, 0.0f}};
        return true;
    }
    FreeScaleSlot(*S);
    return true;
}

bool USkeletalMeshInstance::SetBoneScale3D(s32 Slot, const FVector& ScaleVector, FName BoneName)
{
    FBoneScaleOverride* S = ScaleSlot(BoneScaleOverrides, Slot);
    if (!S) return false;
    if (BoneName.IsNone())
    {
        FreeScaleSlot(*S);
        return true;
    }
    const s32 Bone = FindBoneIndex(BoneName);
    if (Bone >= 0) *S = {Bone, BoneName, -1.0f, ScaleVector};
    return true;
}

bool USkeletalMeshInstance::SetBoneLocation(FName BoneName, const FVector& Location, float FadeInRate,
                                            float FadeOutRate, float Alpha)
{
    FBoneOverride* R = FindOrAddOverride(*this, BoneLocalOverrides, BoneName);
    if (!R) return false;
    R->Location = Location;
    SetHalf(*R, LocationHalf, FadeInRate, FadeOutRate, Alpha);
    return true;
}

bool USkeletalMeshInstance::SetBoneRotation(FName BoneName, const FRotator& Rotation, s32 Space,
                                            float FadeInRate, float FadeOutRate, float Alpha)
{
    FBoneOverride* R = FindOrAddOverride(*this, BoneLocalOverrides, BoneName);
    if (!R) return false;
    R->Rotation = Rotation;
    R->RotationSpace = Space;
    SetHalf(*R, RotationHalf, FadeInRate, FadeOutRate, Alpha);
    return true;
}

bool USkeletalMeshInstance::SetBoneDirection(FName BoneName, const FRotator& Rotation,
                                             const FVector& Location, float Alpha)
{
    FBoneOverride* R = FindOrAddOverride(*this, BoneWorldOverrides, BoneName);
    if (!R) return false;
    R->Rotation = Rotation;
    R->Location = Location;
    R->RotationSpace = 0;
    R->RotationAlpha = Alpha;
    R->LocationAlpha = Alpha;
    return true;
}

// ---------------------------------------------------------------------------
// Bone queries and the frame's pose.

FCoords BoneFrameToWorld(const FCoords& Bone, const FCoords& MeshToWorld)
{
    const FCoords Inverted = Bone.Inverse();
    return {Bone.Origin.TransformPoint(MeshToWorld), Inverted.XAxis.TransformDirection(MeshToWorld),
            Inverted.YAxis.TransformDirection(MeshToWorld), Inverted.ZAxis.TransformDirection(MeshToWorld)};
}

FCoords USkeletalMeshInstance::GetBoneCoords(s32 BoneIndex)
{
    if (!Actor) return GMathConstants.IdentityCoords;
    if (FinalBoneCoords.Num() == 0 || s64(PoseStamp) <= 0) EvaluatePose(Actor, POSE_BoneQuery);
    if (BoneIndex < 0 || BoneIndex >= FinalBoneCoords.Num()) return GMathConstants.IdentityCoords;
    return BoneFrameToWorld(FinalBoneCoords[BoneIndex], MeshToWorld);
}

FRotator USkeletalMeshInstance::GetBoneRotation(s32 BoneIndex)
{
    if (!Actor) return FRotator{0, 0, 0};
    if (FinalBoneCoords.Num() == 0 || s64(PoseStamp) <= 0) EvaluatePose(Actor, POSE_BoneQuery);
    if (BoneIndex < 0 || BoneIndex >= FinalBoneCoords.Num()) return FRotator{0, 0, 0};
    return BoneFrameToWorld(FinalBoneCoords[BoneIndex], MeshToWorld).ToRotator();
}

void USkeletalMeshInstance::EnsurePoseEvaluated(AActor* InActor, USkeletalMesh* InMesh)
{
    // Mended: the stamp has the frame counter's full width, so it never matches a counter that wrapped 32
    // bits.
    if (EvaluatedFrame == GFrameCounter) return;
    EvaluatePose(InActor, POSE_Normal);
    BuildSkinningMatrices(InMesh);
    EvaluatedFrame = GFrameCounter;
}

namespace
{
// The skinning frame of a bone: a reference-pose point goes first through the
// bone's inverse reference frame into the bone's own space, then through its
// posed frame back into the mesh (each frame moves p to Origin + p expressed
// in its axes). Chaining the two frames instead would turn the point by the
// transposed reference axes and leave it off its bone wherever the
// reference pose turns a bone.
FCoords SkinningFrame(const FCoords& Posed, const FCoords& InverseRef)
{
    const FVector Columns[3] = {
        {InverseRef.XAxis.X, InverseRef.YAxis.X, InverseRef.ZAxis.X, 0.0f},
        {InverseRef.XAxis.Y, InverseRef.YAxis.Y, InverseRef.ZAxis.Y, 0.0f},
        {InverseRef.XAxis.Z, InverseRef.YAxis.Z, InverseRef.ZAxis.Z, 0.0f},
    };
    auto Row = [&](const FVector& Axis) {
        return FVector{Axis.Dot(Columns[0]), Axis.Dot(Columns[1]), Axis.Dot(Columns[2]), 0.0f};
    };
    const FVector Moved = {InverseRef.Origin.Dot(Posed.XAxis), InverseRef.Origin.Dot(Posed.YAxis),
                           InverseRef.Origin.Dot(Posed.ZAxis), 0.0f};
    return {Posed.Origin + Moved, Row(Posed.XAxis), Row(Posed.YAxis), Row(Posed.ZAxis)};
}
} // namespace

void USkeletalMeshInstance::BuildSkinningMatrices(USkeletalMesh* InMesh)
{
    if (!InMesh) return;
    const s32 Bones = InMesh->RefSkeleton.Num();
    if (SkinningMatrices.Num() < Bones) SkinningMatrices.AddZeroed(Bones - SkinningMatrices.Num());
    // Mended: a pose of another bone count is reported and not skinned with, instead of stopping the program.
    if (!appCheckOrReport(FinalBoneCoords.Num() == Bones, "numOfTransformations == mesh->RefSkeleton.Num()"))
        return;
    // The evaluation builds the inverse reference frames; one that had no actor to pose built none.
    if (InMesh->InverseRefPose.Num() < Bones) return;
    const float Scale = InMesh->SkinScale;
    for (s32 i = 0; i < Bones; i++)
    {
        FCoords M = SkinningFrame(FinalBoneCoords[i], InMesh->InverseRefPose[i]);
        M.XAxis = M.XAxis * Scale;
        M.YAxis = M.YAxis * Scale;
        M.ZAxis = M.ZAxis * Scale;
        SkinningMatrices[i] = M;
    }
}

// ---------------------------------------------------------------------------
// Root motion.

FVector USkeletalMeshInstance::GetRootLocation()
{
    if (bPoseDirty) EvaluatePose(Actor, POSE_RootOnly);
    return RootLocation;
}

FRotator USkeletalMeshInstance::GetRootRotation()
{
    if (bPoseDirty) EvaluatePose(Actor, POSE_RootOnly);
    return RootRotation;
}

FVector USkeletalMeshInstance::GetRootLocationDelta()
{
    const FVector Delta = GetRootLocation() - PrevRootLocation;
    PrevRootLocation = RootLocation;
    // The animation wrapped since the last query: lock again at the actor's new frame.
    if (bRootRelockPending) LockRootMotion(1, RootLockParam);
    return Delta;
}

FRotator USkeletalMeshInstance::GetRootRotationDelta()
{
    const FRotator Current = GetRootRotation();
    const s32 Yaw = s32(u32(PrevRootRotation.Yaw) - u32(Current.Yaw));
    PrevRootRotation = Current;
    return FRotator{0, Yaw, 0};
}

bool USkeletalMeshInstance::LockRootMotion(s32 bLock, s32 Param)
{
    bPoseDirty = 1;
    bRootLocked = bLock;
    LastRootSampleTime = 0.0f;
    if (!Actor) return false;
    const ULodMesh* Lod = ULodMesh::CastObject(Mesh);
    const FVector MeshScale = Lod ? Lod->Scale : FVector{1.0f, 1.0f, 1.0f, 0.0f};
    FScale Scale = {};
    Scale.Scale = {MeshScale.X * Actor->DrawScale * Actor->DrawScale3D.X,
                   MeshScale.Y * Actor->DrawScale * Actor->DrawScale3D.Y,
                   MeshScale.Z * Actor->DrawScale * Actor->DrawScale3D.Z, 0.0f};
    RootLockFrame = GMathConstants.IdentityCoords.RotateByRotator(Actor->Rotation).ScaleByScale(Scale);
    RootLockFrame.Origin = Actor->Location + Actor->PivotOffset;
    RootLockParam = Param;
    LockedRotation = Actor->Rotation;
    GetRootLocation();
    PrevRootLocation = RootLocation;
    PrevRootRotation = RootRotation;
    LockedRootOrigin = RootBoneCoords.Origin;
    LockedRootWorldCoords = RootWorldCoords;
    bRootRelockPending = 0;
    return true;
}

// ---------------------------------------------------------------------------
// Aim.

void USkeletalMeshInstance::SetAimControl(s32 Mode, const FVector& BodyDirection, const FVector& Direction,
                                          float LimitAMin, float LimitAMax, float LimitBMin, float LimitBMax)
{
    AimMode = Mode;
    AimBodyDirection = BodyDirection;
    AimDirection = Direction;
    AimLimitAMin = DegreesToRadians(LimitAMin);
    AimLimitAMax = DegreesToRadians(LimitAMax);
    AimLimitBMin = DegreesToRadians(LimitBMin);
    AimLimitBMax = DegreesToRadians(LimitBMax);
}

void USkeletalMeshInstance::SetAimRates(float SteerRate, float RelaxRate)
{
    AimSteerRate = SteerRate;
    AimRelaxRate = RelaxRate;
}

void USkeletalMeshInstance::RelaxAimAngle(float* Angle)
{
    *Angle = MoveToward(*Angle, 0.0f, AimRelaxRate * LastDeltaTime);
}

void USkeletalMeshInstance::RelaxAimAnglePair(float* A, float* B)
{
    float StepA = AimRelaxRate * LastDeltaTime, StepB = StepA;
    ProportionSteps(*A, *B, StepA, StepB);
    *A = MoveToward(*A, 0.0f, StepA);
    *B = MoveToward(*B, 0.0f, StepB);
}

float USkeletalMeshInstance::SteerAimAngle(float* Angle, float Scale, float Rate)
{
    const float Pitch = appAsin(Clamp(AimBodyDirection.Z, -1.0f, 1.0f));
    *Angle = MoveToward(*Angle, Pitch * Scale, Rate * LastDeltaTime);
    *Angle = Clamp(*Angle, AimLimitBMin * Scale, AimLimitBMax * Scale);
    return Pitch;
}

float USkeletalMeshInstance::SteerAimAnglePair(float* Horizontal, float* Vertical, float Scale, float Rate)
{
    const float Pitch = appAsin(Clamp(AimBodyDirection.Z, -1.0f, 1.0f));
    const float TargetV = Pitch * Scale;
    const FVector Body = Flat(AimBodyDirection);
    const FVector Aim = Flat(AimDirection);
    const float Turn = appAcos(Clamp(Body.Dot(Aim), -1.0f, 1.0f));
    const float TargetH = (Body.Cross(Aim).Z > 0.0f ? -Turn : Turn) * Scale;
    float StepH = Rate, StepV = AimRelaxRate;
    ProportionSteps(TargetH - *Horizontal, TargetV - *Vertical, StepH, StepV);
    *Horizontal = MoveToward(*Horizontal, TargetH, StepH * LastDeltaTime);
    *Vertical = MoveToward(*Vertical, TargetV, StepV * LastDeltaTime);
    *Horizontal = Clamp(*Horizontal, AimLimitAMin * Scale, AimLimitAMax * Scale);
    *Vertical = Clamp(*Vertical, AimLimitBMin * Scale, AimLimitBMax * Scale);
    return Turn;
}

bool USkeletalMeshInstance::ApplyAimToBone(s32 Bone, USkeletalMesh* InMesh)
{
    if (!InMesh || Bone < 0 || Bone >= BoneCoords.Num()) return false;
    FCoords& Frame = BoneCoords[Bone];
    const FVector Up = {0.0f, 0.0f, 1.0f, 0.0f};
    // The bone turns about its own joint: the axes turn, the origin stays.
    auto Turn = [&Frame](const FVector& Axis, float Angle)
    {
        const FVector Origin = Frame.Origin;
        Frame = Frame.RotateAboutAxis(Axis, Angle);
        Frame.Origin = Origin;
    };
    auto SideThenUp = [&](float Side, float Upward)
    {
        Turn(AimSideInMesh, Side);
        Turn(Up, Upward);
    };
    auto Set = [](const float(&Pair)[2]) { return Pair[0] != 0.0f || Pair[1] != 0.0f; };

    if (Bone == InMesh->AimSpineBone)
    {
        bool Turned = false;
        if (Set(AimSpineAngles))
        {
            SideThenUp(AimSpineAngles[1], AimSpineAngles[0]);
            Turned = true;
        }
        if (AimSpineNeckRoll != 0.0f)
        {
            Turn(AimSideInMesh, AimSpineNeckRoll * 0.5f);
            Turned = true;
        }
        return Turned;
    }
    if (Bone == InMesh->AimNeckBone)
    {
        if (AimSpineNeckRoll == 0.0f) return false;
        Turn(AimSideInMesh, AimSpineNeckRoll * 0.5f);
        return true;
    }
    if (Bone == InMesh->AimHeadBone)
    {
        if (Set(AimHeadAngles))
            SideThenUp(AimHeadAngles[1], AimHeadAngles[0]);
        else if (AimHeadTwist != 0.0f)
            Turn(AimDirInMesh, AimHeadTwist);
        else if (Set(AimUpperArmAngles))
            SideThenUp(AimUpperArmAngles[1] * 0.5f, AimUpperArmAngles[0] * 0.5f);
        else if (Set(AimForearmAngles))
            SideThenUp(AimForearmAngles[1] * 0.5f, AimForearmAngles[0] * 0.5f);
        else
            return false;
        return true;
    }
    if (Bone == InMesh->AimUpperArmBone)
    {
        if (!Set(AimUpperArmAngles)) return false;
        SideThenUp(AimUpperArmAngles[1], AimUpperArmAngles[0]);
        return true;
    }
    if (Bone == InMesh->AimForearmBone)
    {
        if (!Set(AimForearmAngles)) return false;
        SideThenUp(AimForearmAngles[1], AimForearmAngles[0] * 0.33333f);
        return true;
    }
    if (Bone == InMesh->AimHandBone)
    {
        if (AimForearmAngles[0] == 0.0f) return false;
        Turn(Up, AimForearmAngles[0] * 0.66666f);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Mesh-level operations.

void USkeletalMeshInstance::SetMeshScale(const FVector& Scale)
{
    ULodMesh* Lod = ULodMesh::CastObject(Mesh);
    if (!Lod) return;
    // Kept as designed: the scale belongs to the shared mesh, so every actor showing it changes size.
    Lod->Scale = Scale;
    const float Largest = std::max({appFabs(Scale.X), appFabs(Scale.Y), appFabs(Scale.Z)});
    Lod->ScaledRadius = Lod->BoundingSphere.W * 0.0390625f * Largest;
}

void USkeletalMeshInstance::GetBoundingBox()
{
    if (GFeedback) GFeedback->Printf("Bounding skeletal mesh");
    USkeletalMesh* Skeletal = USkeletalMesh::CastObject(Mesh);
    if (!Skeletal) return;
    const FVector* Points = Skeletal->SkinPoints.GetData();
    const s32 Count = Skeletal->SkinPoints.Num();
    FBox Box = FBox::FromPoints(Points, Count);
    FSphere Sphere = FSphere::FromPoints(Points, Count);
    // Room for posed limbs: the box doubles about its centre, but reaches
    // only a tenth further down, where the feet already are.
    const FVector Centre = (Box.Min + Box.Max) * 0.5f;
    const float MinZ = Box.Min.Z;
    Box.Min = Box.Min + (Box.Min - Centre);
    Box.Max = Box.Max + (Box.Max - Centre);
    Box.Min.Z = MinZ + (MinZ - Centre.Z) * 0.1f;
    Sphere.W *= 1.4f;
    Skeletal->BoundingBox = Box;
    Skeletal->BoundingSphere = Sphere;
}

void USkeletalMeshInstance::BeginSkinnedDrawState()
{
    FRenderBackend* Backend = RenderBackendFor(RBP_SkinnedDraw);
    if (!Backend) return;
    // Mended: drawing outside an open list is reported and queues nothing, instead of stopping the program.
    if (!appCheckOrReport(Backend->IsDrawingStarted(), "m_bDrawingStarted")) return;
    Backend->QueueCommand(kColorMaterialNone);
    Backend->QueueCommands4(kWhiteMaterial);
    Backend->SetRenderState(kSkinnedBlendMode, kAlphaTestFlag, kDepthWriteFlag);
}
