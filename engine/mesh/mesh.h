// Meshes and mesh instances. A mesh asset (UMesh) is shared by every actor
// that shows it; what differs per actor (animation channels, bone poses,
// bounds) lives in its mesh instance (UMeshInstance), which the actor gets
// only through UMesh::GetInstanceForActor. Each mesh class names the class of
// its instances; the base instance gives neutral answers and asks its mesh
// every collision and bounds query. The actor's animation hooks call slots
// 43-69.
//
// Costs: one instance object per actor drawn with a mesh, created on first
// request and replaced when the actor's mesh changes.
#pragma once

#include "core/containers/string.h"
#include "engine/render/model.h"

class UMeshInstance;
struct FMeshDrawItem;
struct FMeshRenderContext;
struct FLightNode;

// Registered only.
class USortedPathList : public UObject
{
    DECLARE_CLASS(USortedPathList, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    USortedPathList() {}
};

class UMesh : public UPrimitive
{
    DECLARE_CLASS(UMesh, UPrimitive, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 39;
    UMesh() {}

    // The primitive part, then (non-persistent archives only) DefaultInstance.
    void Serialize(FArchive& Ar) override; // 10

    // The class of this mesh's instances; none means UMeshInstance.
    virtual UClass* GetInstanceClass() { return nullptr; } // 37
    // The actor's own instance of this mesh, made or replaced on demand; a
    // missing or deleted actor gets the mesh's default instance.
    virtual UMeshInstance* GetInstanceForActor(AActor* Actor); // 38

    UMeshInstance* DefaultInstance;

protected:
    UMeshInstance* CreateInstance(AActor* Actor);
};

// The per-actor instance with neutral answers. Slot numbers follow the
// UPrimitive slots; the actor code's reading of a slot is noted where its
// name differs.
class UMeshInstance : public UPrimitive
{
    DECLARE_CLASS(UMeshInstance, UPrimitive, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 75;
    UMeshInstance() {}

    // The collision and bounds queries go to the mesh with the same
    // arguments; without a mesh they answer "no hit" and empty bounds.
    s32 CheckPoint(FTraceHit& Result, AActor* Owner, const FVector& Location,
                   const FVector& Extent) override; // 29
    s32 CheckLine(FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,
                  const FVector& Extent, u32 TraceFlags, u32 ExtraFlags) override; // 30
    FBox GetDrawBox(AActor* Owner) override;                                       // 31
    FSphere GetDrawSphere(AActor* Owner) override;                                 // 32
    FBox GetCollisionBox(AActor* Owner) override;                                  // 33
    FVector GetCollisionExtent(AActor* Owner) override;                            // 35
    FVector GetCollisionCentre(AActor* Owner) override;                            // 36

    virtual AActor* GetActor() { return nullptr; }         // 37
    virtual void SetActor(AActor* Actor) { (void)Actor; }  // 38
    virtual UMesh* GetMesh() { return nullptr; }           // 39
    virtual void SetMesh(UMesh* Mesh) { (void)Mesh; }      // 40
    virtual void SetStatus(s32 Status) { (void)Status; }   // 41
    virtual s32 GetStatus() { return 0; }                  // 42
    virtual s32 UpdateAnimation(s32 Flag, float DeltaTime) // 43
    {
        (void)Flag, (void)DeltaTime;
        return 0;
    }
    // Channel, sequence, loop, three options, rate and tween time, as the
    // actor's PlayAnim passes them.
    virtual s32 PlayAnimation(s32 Channel, FName Sequence, s32 Loop, s32 OptionA, s32 OptionB, s32 OptionC,
                              float Rate, float TweenTime) // 44
    {
        (void)Channel, (void)Sequence, (void)Loop, (void)OptionA, (void)OptionB, (void)OptionC, (void)Rate,
            (void)TweenTime;
        return 0;
    }
    virtual s32 GetSequenceCount() { return 0; }                                          // 45
    virtual UObject* GetSequenceByIndex(s32 Index) { return (void)Index, nullptr; }       // 46
    virtual UObject* FindSequence(FName Name) { return (void)Name, nullptr; }             // 47
    virtual FName GetSequenceName(UObject* Sequence) { return (void)Sequence, FName(); }  // 48
    virtual FName GetSequenceGroup(UObject* Sequence) { return (void)Sequence, FName(); } // 49
    virtual s32 IsSequenceInGroup(UObject* Sequence, FName Group)
    {
        return (void)Sequence, (void)Group, 0;
    }                                                                                   // 50
    virtual float GetSequenceFrames(UObject* Sequence) { return (void)Sequence, 0.0f; } // 51
    virtual float GetSequenceRate(UObject* Sequence) { return (void)Sequence, 0.0f; }   // 52
    virtual s32 GetNotifyCount(UObject* Sequence) { return (void)Sequence, 0; }         // 53
    virtual float GetNotifyTime(UObject* Sequence, s32 Index)
    {
        return (void)Sequence, (void)Index, 0.0f;
    } // 54
    virtual const char* GetNotifyText(UObject* Sequence, s32 Index)
    {
        return (void)Sequence, (void)Index, "";
    } // 55
    virtual FName GetNotifyName(UObject* Sequence, s32 Index)
    {
        return (void)Sequence, (void)Index, FName();
    }                                                                        // 56
    virtual s32 IsChannelAnimating(s32 Channel) { return (void)Channel, 0; } // 57
    virtual s32 StopAllChannels() { return 0; }                              // 58
    virtual s32 IsChannelTweening(s32 Channel) { return (void)Channel, 0; }  // 59
    // Actor code: the channel's end-request test.
    virtual s32 IsChannelLooping(s32 Channel) { return (void)Channel, 0; } // 60
    // Actor code: the channel's first play option.
    virtual s32 IsChannelReversed(s32 Channel) { return (void)Channel, 0; } // 61
    virtual s32 IsChannelAtEnd(s32 Channel) { return (void)Channel, 0; }    // 62
    // Actor code: clears the end request.
    virtual s32 StopChannelLooping(s32 Channel) { return (void)Channel, 0; }               // 63
    virtual FName GetChannelSequence(s32 Channel) { return (void)Channel, FName(); }       // 64
    virtual float GetChannelRate(s32 Channel) { return (void)Channel, 0.0f; }              // 65
    virtual float GetChannelFrame(s32 Channel) { return (void)Channel, 0.0f; }             // 66
    virtual void SetChannelFrame(s32 Channel, float Frame) { (void)Channel, (void)Frame; } // 67
    virtual s32 SeekChannelForNotify(s32 Channel, FName SequenceName, float NewFrame)
    {
        return (void)Channel, (void)SequenceName, (void)NewFrame, 0;
    }                                                                                                    // 68
    virtual UObject* GetMaterial(s32 Index, AActor* Actor) { return (void)Index, (void)Actor, nullptr; } // 69
    // Poses the instance for its actor; Mode as the skeletal instance reads it.
    virtual void EvaluatePose(AActor* Actor, s32 Mode) { (void)Actor, (void)Mode; } // 70
    virtual FMatrix GetMeshToWorldMatrix();                                         // 71: the identity
    // Draws the instance for the scene (mesh_draw.h): Item for the actor, an
    // optional instance whose pose is drawn instead, the render context, the
    // actor's light list; bSkip draws nothing. Nothing in the base.
    virtual void Draw(const FMeshDrawItem& Item, UMeshInstance* PoseSource, const FMeshRenderContext* Context,
                      const FLightNode* Lights, s32 bSkip) // 72
    {
        (void)Item, (void)PoseSource, (void)Context, (void)Lights, (void)bSkip;
    }
    virtual void SetMeshScale(const FVector& Scale) { (void)Scale; } // 73
    virtual void GetBoundingBox() {}                                 // 74
};

// An instance that records its mesh, its actor and its update status.
class ULodMeshInstance : public UMeshInstance
{
    DECLARE_CLASS(ULodMeshInstance, UMeshInstance, CLASS_Transient, Engine)
public:
    static constexpr s32 VirtualSlotCount = 76;
    // Status bits: an update is running; delete at the end of the update.
    static constexpr s32 STATUS_Updating = 1;
    static constexpr s32 STATUS_DeleteAfterUpdate = 2;

    ULodMeshInstance();

    AActor* GetActor() override { return Actor; }                // 37
    void SetActor(AActor* InActor) override { Actor = InActor; } // 38
    UMesh* GetMesh() override { return Mesh; }                   // 39
    void SetMesh(UMesh* InMesh) override { Mesh = InMesh; }      // 40
    void SetStatus(s32 InStatus) override { Status = InStatus; } // 41
    s32 GetStatus() override { return Status; }                  // 42
    virtual void PostUpdateHook() {}                             // 75

    // The update bracket: BeginUpdate marks the instance as updating;
    // EndUpdate deletes it when it was replaced meanwhile (true: it is gone,
    // touch nothing of it) and otherwise clears the status.
    void BeginUpdate() { Status = STATUS_Updating; }
    bool EndUpdate();

    UMesh* Mesh;
    AActor* Actor;
    s32 Status;
};
