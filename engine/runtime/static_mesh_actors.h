// Static-mesh, keypoint and projector actors: static meshes placed in the
// level (drawn in groups of up to 32 with a cached world matrix), marker
// actors that only script reads, and projectors that cast a material along a
// frustum onto the level and the actors they attach to.
//
// Costs: one actor each; a static mesh caches its world matrix on first
// request. Slots declared pure belong to the static-mesh, group and
// projector code.
#pragma once

#include "engine/actor/actor.h"

class AStaticMeshGroup;
class UProjectorRenderInfo;

class AStaticMeshActor : public AActor
{
    DECLARE_CLASS(AStaticMeshActor, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    AStaticMeshActor() {}

    void FinishLoad() override = 0;                                        // 8
    FMatrix GetLocalToWorldMatrix() override = 0;                          // 37
    UPrimitive* AcceptsTrace(AActor* Source, u32 TraceFlags) override = 0; // 40
    UPrimitive* PassesTraceQuery() override = 0;                           // 92

    FBox WorldBounds;
    FSphere WorldSphere;
    FMatrix CachedLocalToWorld;
    AStaticMeshGroup* Group;
    u8 ScriptBlockM[25]; // the load step reads one word of it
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

    void FinishLoad() override = 0;               // 8
    FMatrix GetLocalToWorldMatrix() override = 0; // 37

    TArray<AStaticMeshActor*> Members; // at most 32, refilled every tick
    TArray<u32> GroupArrays[2];
    FMatrix CachedLocalToWorld;
    FBox GroupBounds;
    u32 UpdateWord; // cleared by every group update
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

class AProjector : public AActor
{
    DECLARE_CLASS(AProjector, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 116;
    AProjector() {}
    // The name-table look-up of the class's natives (native_lookup.cpp).
    static FNativeEntry* FindNative(const char* Text);
    // Script natives AttachProjector (901), AttachProjectorWithActor (902),
    // DetachProjector (903), AbandonProjector (904), AttachActor (905),
    // DetachActor (906).

    void DestroyObject() override = 0;                        // 9: Detach(true) first
    UPrimitive* GetPrimitive(s32 PreferDefault) override = 0; // 42: the shared projector primitive
    void PostTick(float DeltaTime) override = 0;              // 53
    virtual void Attach(AActor* Actor) = 0;                   // 111
    virtual void Detach(s32 Force) = 0;                       // 112
    virtual void ReleaseRenderInfo() = 0;                     // 113
    virtual void UpdateFrustum() = 0;                         // 114
    virtual void FrustumHook() = 0;                           // 115

    UProjectorRenderInfo* RenderInfo;
    u8 ScriptBlockP[560]; // the frustum, matrices and script fields
};
