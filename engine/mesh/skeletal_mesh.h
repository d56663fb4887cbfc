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

class UMeshAnimation;

// Script slot and bone records of the instance (their operations belong to
// the bone code): a scale slot, a bone-space or world-space override, and the
// per-animation bone map.
using FBoneScaleOverride = FAnimSixValues;
using FBoneOverride = FAnimFourteenValues;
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
    bool SkinSourceIsValid() const;
    void BuildPointNormals();
    void FreeSkinData();
    void SerializeSkinData(FArchive& Ar);
};

class USkeletalMeshInstance;

// The pose-evaluation steps the animation update runs (the aim decay before
// the channels, the bounds refresh after them); each is skipped while unset.
struct FSkeletalPoseHooks
{
    void (*UpdateAimDecay)(USkeletalMeshInstance& Instance) = nullptr;
    void (*RefreshSkeletalBounds)(USkeletalMeshInstance& Instance, AActor* Actor) = nullptr;
};
extern FSkeletalPoseHooks GSkeletalPoseHooks;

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
    s32 PlayAnimation(s32 Channel, FName SequenceName, float Rate, float TweenTime, s32 bLoop, s32 bReversed,
                      s32 bKeepFrame, s32 bSyncToFrame) override;     // 44
    s32 GetSequenceCount() override;                                  // 45
    UObject* GetSequenceByIndex(s32 Index) override;                  // 46
    UObject* FindSequence(FName Name) override;                       // 47
    FName GetSequenceName(UObject* Sequence) override;                // 48
    FName GetSequenceGroup(UObject* Sequence) override;               // 49
    s32 IsSequenceInGroup(UObject* Sequence, FName Group) override;   // 50
    float GetSequenceFrames(UObject* Sequence) override;              // 51
    float GetSequenceRate(UObject* Sequence) override;                // 52
    s32 GetNotifyCount(UObject* Sequence) override;                   // 53
    float GetNotifyTime(UObject* Sequence, s32 Index) override;       // 54
    const char* GetNotifyText(UObject* Sequence, s32 Index) override; // 55
    FName GetNotifyName(UObject* Sequence, s32 Index) override;       // 56
    s32 IsChannelAnimating(s32 Channel) override;                     // 57
    s32 StopAllChannels() override;                                   // 58
    s32 IsChannelTweening(s32 Channel) override;                      // 59
    s32 IsChannelLooping(s32 Channel) override;                       // 60
    s32 IsChannelReversed(s32 Channel) override;                      // 61
    s32 IsChannelAtEnd(s32 Channel) override;                         // 62
    s32 StopChannelLooping(s32 Channel) override;                     // 63
    FName GetChannelSequence(s32 Channel) override;                   // 64
    float GetChannelRate(s32 Channel) override;                       // 65
    float GetChannelFrame(s32 Channel) override;                      // 66
    void SetChannelFrame(s32 Channel, float Frame) override;          // 67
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
    s32 EvaluatedFrame;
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

private:
    FAnimChannel* ChannelAt(s32 Channel);
    void LinkDefaultAnimationIfNone();
    // True when the actor is drawn as a mesh and the channel is animating.
    bool ActorSeesChannelAnimating(s32 Channel);
    void StartSyncTween(FAnimChannel& C, float TweenTime);
    void RaiseNotify(const FMeshAnimNotify& Notify);
    void AdvanceChannel(s32 Index, float DeltaTime);
};
