// Skeletal meshes: the asset of a skinned character (the LOD geometry, a
// reference skeleton, bone aliases, bound primitives for bounds and traces,
// the cell table and the drawable skin sections built at load), and its
// per-actor instance with the animation, override and pose state the
// animation code fills.
//
// Costs: at load every skin section is converted into hardware-skinned
// batches (the skin converter), after which the source geometry is freed;
// only the skeleton, sections, batches, bound primitives, aliases and the
// cell table stay. Counts and indices from the file are checked before use:
// a mesh whose skeleton or skin data do not hold together sets the archive's
// error and keeps no bones, or no sections.
#pragma once

#include "engine/actor/resource_records.h"
#include "engine/mesh/lod_mesh.h"
#include "engine/mesh/skin_converter.h"

class UMaterial;
class UMeshAnimation;
class USkeletalMeshInstance;

// The per-animation bone map of the instance. The scale slot and bone
// override records (FBoneScaleOverride, FBoneOverride) are with the records.
using FAnimLinkState = FAnimObjectList;

class USkeletalMesh : public ULodMesh
{
    DECLARE_CLASS(USkeletalMesh, ULodMesh, 0x40, Engine)
public:
    static constexpr s32 VirtualSlotCount = 39;
    USkeletalMesh();

    void FinishLoad() override;    // 8: the aim-bone lookup after the base step
    void DestroyObject() override; // 9: frees the section batches
    // The LOD mesh, then the skeletal data; loading ends with the load-time
    // build (normals, sections, link-list data, release of the source data).
    void Serialize(FArchive& Ar) override; // 10
    // The instance's box when an actor is given and the box is valid, else the mesh's.
    FBox GetDrawBox(AActor* Actor) override; // 31
    // The instance's sphere for an actor with animated bounds and a valid
    // instance box, else the mesh's.
    FSphere GetDrawSphere(AActor* Actor) override; // 32
    // The box chosen as for the sphere, carried into the world by the
    // instance's mesh-to-world matrix.
    FBox GetCollisionBox(AActor* Actor) override; // 33
    UClass* GetInstanceClass() override;          // 37: USkeletalMeshInstance

    // Converts section Index into its batches, SkinDataRefs[Index].
    void BuildSection(FLodSection& Section, s32 Index);

    // Traces with flag 0x10000 or 0x800 test the posed bound capsules and
    // spheres (priority before time, the part number in the hit's Item);
    // others, or a mesh without bound primitives, test the cylinder.
    s32 CheckLine(FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,
                  const FVector& Extent, u32 TraceFlags, u32 ExtraFlags) override; // 30
    // The bound points of the pose in world space, gathered at most once per engine frame.
    void GatherBoundPoints(USkeletalMeshInstance* Instance);
    // Moves Attached to its bone (AttachBone, through the alias table first)
    // on Owner's pose; 0 when the bone is not found.
    s32 UpdateBoneAttachment(AActor* Owner, AActor* Attached);

    u8 AimSpineBone, AimNeckBone, AimHeadBone, AimUpperArmBone, AimForearmBone, AimHandBone;
    TArray<FVector> SkinPoints;
    TArray<FVector> PointNormals;
    TArray<FMeshBone> RefSkeleton;
    TArray<TArray<FSkinBatch>*> SkinDataRefs; // owned, one per section
    float SkinScale;                          // 3 x the length of the bounding box's half-extent
    u32 RawWord;
    TArray<FLodSection> Sections;
    TArray<FInfluenceList> InfluenceLists;
    TArray<FInfluencePair> InfluencePairs;
    UMeshAnimation* DefaultAnimation;
    FLodModel SectionGroups[4];
    TArray<FBoundPoint> BoundPoints;
    TArray<FBoundCapsule> BoundCapsules;
    TArray<FBoundSphere> BoundSpheres;
    FSkeletalCellGrid CellTable;
    TArray<FCoords> InverseRefPose;
    TArray<FName> BoneAliases;
    TArray<FName> BoneAliasTargets;
    TArray<FCoords> AliasCoords;

private:
    void BuildAtLoad(FArchive& Ar);
    bool SkeletonIsValid() const;
    bool BoundPrimitivesAreValid() const;
    bool SkinSourceIsValid() const;
    bool SkinBatchesAreValid() const;
    void BuildPointNormals();
    void FreeSkinData();
    void SerializeSkinData(FArchive& Ar);
};

// A mesh-space bone frame in world space: the axes of the inverted frame and
// the origin, both carried through the instance's mesh-to-world frame.
FCoords BoneFrameToWorld(const FCoords& Bone, const FCoords& MeshToWorld);

// A skinning frame (a point p goes to Origin + (p expressed in the frame's
// axes)) as the GE bone matrix that moves a point the same way: the GE takes
// the point as a row vector, so the axes become the matrix's columns and the
// origin its translation row.
FMatrix SkinningBoneMatrix(const FCoords& Skinning);

class USkeletalMeshInstance : public ULodMeshInstance
{
    DECLARE_CLASS(USkeletalMeshInstance, ULodMeshInstance, CLASS_Transient, Engine)
public:
    static constexpr s32 VirtualSlotCount = 76;
    USkeletalMeshInstance();

    // The LOD instance part, then (non-persistent archives only) the
    // channel, override, link and pose arrays.
    void Serialize(FArchive& Ar) override; // 10
    // Also takes the bounds of the actor's mesh.
    void SetActor(AActor* InActor) override; // 38
    // The actor's override for Index, else the mesh's material by index,
    // with the actor's first override standing in for slot 0.
    UObject* GetMaterial(s32 Index, AActor* InActor) override; // 69

    // --- Animation channels. Positions are normalised (0 the first frame, 1
    // one frame past the last); rates are normalised units per second.
    // Queries on a missing channel answer 0, false or none; setters ignore it.
    // Advances every channel; notifies and end events run inside.
    s32 UpdateAnimation(s32 bUpdateAim, float DeltaTime) override; // 43
    // Loop, OptionA (reversed), OptionB (keep frame) and OptionC (sync to
    // frame) as the actor passes them. 1 when the sequence was started.
    s32 PlayAnimation(s32 Channel, FName SequenceName, s32 bLoop, s32 bReversed, s32 bKeepFrame,
                      s32 bSyncToFrame, float Rate, float TweenTime) override; // 44
    s32 GetSequenceCount() override;                                           // 45
    UObject* GetSequenceByIndex(s32 Index) override;                           // 46
    UObject* FindSequence(FName Name) override;                                // 47
    FName GetSequenceName(UObject* Sequence) override;                         // 48
    FName GetSequenceGroup(UObject* Sequence) override;                        // 49
    s32 IsSequenceInGroup(UObject* Sequence, FName Group) override;            // 50
    float GetSequenceFrames(UObject* Sequence) override;                       // 51
    float GetSequenceRate(UObject* Sequence) override;                         // 52
    s32 GetNotifyCount(UObject* Sequence) override;                            // 53
    float GetNotifyTime(UObject* Sequence, s32 Index) override;                // 54
    const char* GetNotifyText(UObject* Sequence, s32 Index) override;          // 55
    FName GetNotifyName(UObject* Sequence, s32 Index) override;                // 56
    s32 IsChannelAnimating(s32 Channel) override;                              // 57
    s32 StopAllChannels() override;                                            // 58
    s32 IsChannelTweening(s32 Channel) override;                               // 59
    s32 IsChannelLooping(s32 Channel) override;                                // 60
    s32 IsChannelReversed(s32 Channel) override;                               // 61
    s32 IsChannelAtEnd(s32 Channel) override;                                  // 62
    s32 StopChannelLooping(s32 Channel) override;                              // 63
    FName GetChannelSequence(s32 Channel) override;                            // 64
    float GetChannelRate(s32 Channel) override;                                // 65
    float GetChannelFrame(s32 Channel) override;                               // 66
    void SetChannelFrame(s32 Channel, float Frame) override;                   // 67
    // Moves the channel to NewFrame of SequenceName without events; true
    // when a notify lies in (old frame, NewFrame].
    s32 SeekChannelForNotify(s32 Channel, FName SequenceName, float NewFrame) override; // 68

    // Channels 0 to 256; grows the array with zero-filled channels.
    bool EnsureChannel(s32 Channel);
    s32 LinkAnimation(UMeshAnimation* Anim);
    UMeshAnimation* FindAnimationForSequence(FName Name);
    UMeshAnimation* GetChannelAnimation(s32 Channel);
    FName GetNotifyObjectName(UObject* Sequence, s32 Index);
    void SetChannelSequence(s32 Channel, FName Name);
    void SetChannelRateScale(s32 Channel, float Scale);
    float GetChannelBlendAlpha(s32 Channel);
    void SetChannelBlendAlpha(s32 Channel, float Alpha);
    void StepChannelBlendAlpha(s32 Channel, float Target, float Step);
    void StartChannelBlendToAlpha(s32 Channel, float Target, float Time);
    bool SetChannelBlendParams(s32 Channel, FName BoneName, float Alpha, float Param1, float Param2);
    bool EnableChannelNotify(s32 Channel, s32 bEnable);
    float ReadChannelFrame(s32 Channel);

    // The reference-skeleton index of Name, through the mesh's alias table
    // first; -1 for none or a missing bone.
    s32 FindBoneIndex(FName Name);

    // --- Bones. Scale slots 0 to 256 grow the slot array; a scale of 1 or
    // the none name frees the slot; an unknown bone leaves it as it was (and
    // the call still answers true). The per-axis form marks Scale -1.
    bool SetBoneScale(s32 Slot, float Scale, FName BoneName);
    bool SetBoneScale3D(s32 Slot, const FVector& ScaleVector, FName BoneName);
    // One bone-space record per name holds a location half and a rotation
    // half; world-space records are separate. Each array takes at most 256
    // records: a full array refuses every call, an unknown bone too.
    bool SetBoneLocation(FName BoneName, const FVector& Location, float FadeInRate, float FadeOutRate,
                         float Alpha);
    bool SetBoneRotation(FName BoneName, const FRotator& Rotation, s32 Space, float FadeInRate,
                         float FadeOutRate, float Alpha);
    bool SetBoneDirection(FName BoneName, const FRotator& Rotation, const FVector& Location, float Alpha);
    // A bone's world frame and rotation, posing the skeleton first when it
    // never was; the identity frame and the zero rotator without an actor or
    // for a bone outside the pose.
    FCoords GetBoneCoords(s32 BoneIndex);
    FRotator GetBoneRotation(s32 BoneIndex);
    // --- Pose. A full evaluation (any mode but POSE_RootOnly) runs at most
    // once per engine frame: a second one in the same frame recomputes only
    // MeshToWorld. Root-only mode poses bone 0 from channel 0 for the root
    // queries and leaves the stamp, the caches and the full pose alone.
    void EvaluatePose(AActor* InActor, s32 Mode) override; // 70
    // Scale, mesh rotation, actor rotation, then the actor's location; mesh
    // points are first moved by -Origin unless bNoOrigin is set.
    FMatrix GetMeshToWorldMatrix() override; // 71
    // The aim angles step toward the requested aim (AimMode) or relax; the
    // mode is cleared, so aiming is asked for again every frame.
    void UpdateAimDecay();
    // The instance's box and sphere from the posed bound primitives, or from
    // the collision cylinder and the root track; only after a first pose.
    void RefreshSkeletalBounds(AActor* InActor);

    // Poses the skeleton and builds the skinning matrices at most once per
    // engine frame, however many callers ask.
    void EnsurePoseEvaluated(AActor* InActor, USkeletalMesh* InMesh);
    // One matrix per bone: the bone frame after the inverse reference frame,
    // axes scaled by the mesh's skin scale. A pose with another bone count
    // than the mesh is a failed check.
    void BuildSkinningMatrices(USkeletalMesh* InMesh);

    // --- Root motion. Queries pose the root alone when the pose is dirty.
    // The location delta is current minus previous, the yaw delta previous
    // minus current; each query moves its previous value on.
    FVector GetRootLocation();
    FRotator GetRootRotation();
    FVector GetRootLocationDelta();
    FRotator GetRootRotationDelta();
    // Locks (or unlocks) the root at the actor's present frame; false without an actor.
    bool LockRootMotion(s32 bLock, s32 Param);

    // --- Aim. Limits are given in degrees and kept in radians; angles move
    // at most rate x LastDeltaTime per step.
    void SetAimControl(s32 Mode, const FVector& BodyDirection, const FVector& Direction, float LimitAMin,
                       float LimitAMax, float LimitBMin, float LimitBMax);
    void SetAimRates(float SteerRate, float RelaxRate);
    void RelaxAimAngle(float* Angle);
    // Both reach 0 together when both are non-zero.
    void RelaxAimAnglePair(float* A, float* B);
    // Toward the body direction's pitch x Scale; answers that pitch (radians).
    float SteerAimAngle(float* Angle, float Scale, float Rate);
    // Horizontally toward the angle between body and aim direction, vertically
    // as SteerAimAngle; answers the unsigned horizontal angle.
    float SteerAimAnglePair(float* Horizontal, float* Vertical, float Scale, float Rate);
    // Turns BoneCoords[Bone] by the aim angles when it is one of the mesh's
    // six aim bones; true when it turned.
    bool ApplyAimToBone(s32 Bone, USkeletalMesh* InMesh);

    // Sets the scale of the mesh itself, so every instance of it changes.
    void SetMeshScale(const FVector& Scale) override; // 73
    // Recomputes the mesh's bounds from its points, widened for posing.
    void GetBoundingBox() override; // 74
    // Prepares the frame's list for skinned sections; a closed list is a failed check.
    void BeginSkinnedDrawState();
    // Poses the instance (or draws PoseSource's pose when its mesh has as
    // many bones), then, unless skipped or without a context, sets the world
    // transform and up to four lights and draws every section with its
    // material, glow colour and fade; the actor's OnMeshDrawn follows.
    void Draw(const FMeshDrawItem& Item, UMeshInstance* PoseSource, const FMeshRenderContext* Context,
              const FLightNode* Lights, s32 bSkip) override; // 72

    // Modes of the pose evaluation.
    static constexpr s32 POSE_Normal = 0;
    static constexpr s32 POSE_BoneQuery = 2;
    static constexpr s32 POSE_RootOnly = 3;

    u64 PoseStamp;
    TArray<UMeshAnimation*> LinkedAnims;
    TArray<FAnimLinkState> LinkedAnimState;
    s32 bRootLocked;
    FVector RootLocation;
    FRotator RootRotation;
    FVector PrevRootLocation;
    FRotator PrevRootRotation;
    FCoords RootLockFrame;
    s32 bPoseDirty;
    s32 bRootRelockPending;
    FVector LockedRootOrigin;
    FCoords RootBoneCoords;
    FCoords RootWorldCoords;
    TArray<FAnimChannel> Channels;
    TArray<FBoneScaleOverride> BoneScaleOverrides;
    TArray<FBoneOverride> BoneLocalOverrides;
    TArray<FBoneOverride> BoneWorldOverrides;
    s32 NotifyChannel;
    s32 LastEndedChannel;
    TArray<FQuat> BoneRotations;
    TArray<FVector> BonePositions;
    TArray<u32> PoseWordsA; // saved with the instance only
    s32 bPoseInitialised;
    float LastRootSampleTime;
    TArray<FVector> PoseVectors; // these three saved with the instance only
    TArray<u32> PoseWordsB;
    TArray<u8> PoseBytes;
    s32 bForceRefPose;
    TArray<FCoords> BoneCoords;
    TArray<FCoords> FinalBoneCoords;
    FCoords MeshToWorld;
    FRotator LockedRotation;
    s32 RootLockParam;
    u64 EvaluatedFrame; // the engine frame counter of the last EnsurePoseEvaluated
    u64 BoundPointStamp;
    float AimHeadAngles[2];
    float AimSpineNeckRoll;
    float AimHeadTwist;
    float AimUpperArmAngles[2];
    float AimForearmAngles[2];
    float AimSpineAngles[2];
    float LastDeltaTime;
    s32 AimMode;
    float AimLimitAMin, AimLimitAMax, AimLimitBMin, AimLimitBMax;
    FVector AimBodyDirection;
    FVector AimDirection;
    FVector AimSideInMesh;
    FVector AimDirInMesh;
    float AimSteerRate; // 8.0 at construction
    float AimRelaxRate; // 8.0 at construction
    TArray<FCoords> SkinningMatrices;
    TArray<FMatrix> BoneMatrices;     // the skinning frames as the GE takes them, filled by Draw
    FCoords LockedRootWorldCoords;    // the root's world frame when it was locked
    TArray<FVector> WorldBoundPoints; // the mesh's bound points posed in world space
    s32 bNoOrigin;                    // GetMeshToWorldMatrix leaves the mesh's Origin out

private:
    FAnimChannel* ChannelAt(s32 Channel);
    void LinkDefaultAnimationIfNone();
    // True when the actor is drawn as a mesh and the channel is animating.
    bool ActorSeesChannelAnimating(s32 Channel);
    void StartSyncTween(FAnimChannel& C, float TweenTime);
    void RaiseNotify(const FMeshAnimNotify& Notify);
    void AdvanceChannel(s32 Index, float DeltaTime);
    // Steps of the pose evaluation.
    void SampleChannel(s32 Index, USkeletalMesh* Skeletal, u8* BoneSet, u8* InSubtree);
    void AddRootOnlySample(AActor* InActor);
    void BlendSamples(USkeletalMesh* Skeletal, u8* BoneSet);
    void ApplyBoneSpaceOverrides(s32 Bones);
    void ChainBones(USkeletalMesh* Skeletal);
    // Channel 0's root track at the channel's time, as the root-only pose samples it.
    void RootTrackPosition(FVector& Out);
    // Steps of the skinned draw: a section's material for the actor, and the
    // global colour and lights (main light, nearest level light, the actor's
    // list, a viewer light); answers the number of lights set.
    UMaterial* SectionMaterial(USkeletalMesh* Skeletal, s32 Section, AActor* InActor);
    s32 SetUpSkinnedLights(const FMeshDrawItem& Item, const FMeshRenderContext& Context,
                           const FLightNode* Lights, bool bUnlit);
};
