// Static-mesh, keypoint and projector actors: static meshes placed in the
// level (drawn in groups of up to 32 with a cached world matrix), marker
// actors that only script reads, and projectors that cast a material along a
// frustum onto the level and the actors they attach to.
//
// Costs: one actor each; a static mesh caches its world matrix on first
// request (and keeps it: a moved static mesh draws where it was first
// asked for); a projector builds its frustum when attached or moved, not
// per frame, and holds one count of its shared render record.
#pragma once

#include "engine/actor/actor.h"

class AStaticMeshGroup;
class FRenderInterface;
class FLevelRenderView;
struct FLightNode;
class UMaterial;
class UProjectorRenderInfo;

class AStaticMeshActor : public AActor
{
    DECLARE_CLASS(AStaticMeshActor, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    AStaticMeshActor() {}

    // Caches the world bounds of the mesh; an actor without a mesh is
    // destroyed (kept, with empty bounds, in the alternative collision mode).
    void FinishLoad() override; // 8
    // The actor's matrix, built on the first request and never again.
    FMatrix GetLocalToWorldMatrix() override; // 37
    // The blocking answers (slots 41 and 93) without the hidden and solid
    // tests: a hidden or non-solid static mesh still answers traces.
    UPrimitive* AcceptsTrace(AActor* Source, u32 TraceFlags) override; // 40
    UPrimitive* PassesTraceQuery() override;                           // 92

    FBox WorldBounds;
    FSphere WorldSphere;
    FMatrix CachedLocalToWorld;
    AStaticMeshGroup* Group;
    u32 LoadKindFlag; // non-zero: the load sets KindFlags bit 31
    u8 ScriptBlockM[21];
    u8 bLocalToWorldCached;
    u8 HostPadding[14]; // keeps subclasses from packing into the tail
};

class ACollisionMeshActor : public AStaticMeshActor
{
    DECLARE_CLASS(ACollisionMeshActor, AStaticMeshActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    ACollisionMeshActor() {}
    u8 ScriptBlockC[16];
};

class AColCancelStickyCamMeshActor : public ACollisionMeshActor
{
    DECLARE_CLASS(AColCancelStickyCamMeshActor, ACollisionMeshActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    AColCancelStickyCamMeshActor() {}
};

class AStaticMeshGroup : public AActor
{
    DECLARE_CLASS(AStaticMeshGroup, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    AStaticMeshGroup() {}

    // Drops the members without a mesh and gathers the others' mesh boxes
    // (last member first), then the render leaves.
    void FinishLoad() override; // 8
    // The group's matrix, built on the first request and never again.
    FMatrix GetLocalToWorldMatrix() override; // 37
    // After the per-tick update refilled Members: GroupBounds from the
    // members' WorldBounds, first to last (an invalid box drops what came
    // before it), then the render leaves.
    void RecomputeBounds();
    // Draws every member in order with its own render record, the view and
    // the light list.
    void SetupMemberDraws(FLevelRenderView* View, FLightNode* Lights);

    TArray<AStaticMeshActor*> Members; // at most 32, refilled every tick
    TArray<u32> GroupArrays[2];
    FMatrix CachedLocalToWorld;
    FBox GroupBounds;
    u32 UpdateWord; // cleared by every group update
    // Members seen this frame, one bit a member index; [1] in render mode 9.
    u32 VisibleMembers[2];
    u8 bLocalToWorldCached;
};

class AKeypoint : public AActor
{
    DECLARE_CLASS(AKeypoint, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    AKeypoint() {}
};

#define DECLARE_KEYPOINT(TClass)                                                                             \
    class TClass : public AKeypoint                                                                          \
    {                                                                                                        \
        DECLARE_CLASS(TClass, AKeypoint, 0, Engine)                                                          \
    public:                                                                                                  \
        static constexpr s32 VirtualSlotCount = 111;                                                         \
        TClass() {}                                                                                          \
    };
DECLARE_KEYPOINT(ALookTarget)
DECLARE_KEYPOINT(AInterpolationPoint)
DECLARE_KEYPOINT(APolyMarker)
DECLARE_KEYPOINT(AClipMarker)
#undef DECLARE_KEYPOINT

// Projector flag bits.
enum EProjectFlags : u32
{
    PROJ_OnLevel = 0x1,       // project on level geometry
    PROJ_OnActors = 0x4,      // project on actors
    PROJ_ClipToPlanes = 0x20, // clip level geometry to the frustum planes
    PROJ_Flag40 = 0x40,       // carried into the render info's flags
};

class AProjector : public AActor
{
    DECLARE_CLASS(AProjector, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 116;
    AProjector();
    // The name-table look-up of the class's natives (native_lookup.cpp).
    static FNativeEntry* FindNative(const char* Text);
    // Attach (901) and with one actor (902), Detach (903), an abandon
    // (904: the record expires Lifetime seconds from now unless 0, and the
    // projector lets go of it), and one count more (905) or fewer (906) for
    // an actor's list.
    DECLARE_NATIVE(AttachProjector)
    DECLARE_NATIVE(AttachProjectorWithActor)
    DECLARE_NATIVE(DetachProjector)
    DECLARE_NATIVE(AbandonProjector)
    DECLARE_NATIVE(AttachActor)
    DECLARE_NATIVE(DetachActor)

    void DestroyObject() override;                        // 9: Detach(true) first
    UPrimitive* GetPrimitive(s32 PreferDefault) override; // 42: the shared projector primitive
    void PostTick(float DeltaTime) override;              // 53: the frustum again in physics mode 4
    // Rebuilds the frustum, makes a fresh render info and attaches it to
    // the level surfaces in the frustum and to Actor (or, without one, to
    // every flagged actor in the frustum's box with the target tag).
    virtual void AttachProjection(AActor* Actor); // 111
    // The record expires now (with Force it also forgets the projector) and
    // the projector lets go of it.
    virtual void Detach(s32 Force); // 112
    // The projector lets go of its record, which lives on in the actors'
    // lists until its expiry.
    virtual void ReleaseRenderInfo(); // 113
    // The frustum of the projector's own location, rotation, draw scale and
    // material: six inward planes, eight corners, their box, the texture
    // matrix and (when asked) the gradient matrix. Nothing without a material.
    virtual void BuildFrustum(); // 114
    // The same from a caller's view frame, half angle (radians) and aspect
    // ratio; no gradient.
    virtual void BuildFrustumFromView(const FCoords& View, float HalfAngle, float Aspect); // 115

    u8 ProjectorByte0; // copied into the render info as it is
    u8 ProjectorByte1;
    UMaterial* ProjectedMaterial;
    float ProjectionAngle; // full cone, degrees; 0 projects in parallel
    s32 MaxDistance;       // reach beyond the near rectangle
    u32 ProjectFlags;      // EProjectFlags
    FName TargetTag;       // not None: only actors with this Tag receive the projection
    u32 GradientFlags;     // bit 0: build the gradient matrix
    UMaterial* GradientMaterial;
    FPlane FrustumPlanes[6];   // near, top, right, bottom, left, far; normals point inward
    FVector FrustumCorners[8]; // near top-left, top-right, bottom-right, bottom-left, then far
    FBox FrustumBox;
    UProjectorRenderInfo* ProjectorRenderInfo; // one count held
    FMatrix GradientMatrix;                    // world point to (0, gradient, 0, 1)
    FMatrix SecondaryMatrix;                   // written by the projector's other code
    FMatrix TextureMatrix;                     // world point to projected texture coordinates
    FVector AttachLocation;                    // where the alternative collision mode attached
    u32 MirrorFlags;                           // bit 0: mirror U of the parallel projection
};
