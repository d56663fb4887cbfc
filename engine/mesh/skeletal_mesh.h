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
};
