// Meshes and mesh instances. A mesh asset (UMesh) is shared by every actor
// that shows it; what differs per actor (animation channels, bone poses,
// bounds) lives in its mesh instance (UMeshInstance). The base instance gives
// neutral answers; the LOD and skeletal instances of the mesh code fill them
// in. The actor's animation hooks call slots 43-69.
#pragma once

#include "core/containers/string.h"
#include "engine/render/model.h"

class UMeshInstance;

class UMesh : public UPrimitive
{
    DECLARE_CLASS(UMesh, UPrimitive, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 39;
    UMesh() {}

    virtual UClass* GetInstanceClass() { return nullptr; }         // 37
    virtual UMeshInstance* GetInstanceForActor(AActor* Actor) = 0; // 38

    UMeshInstance* DefaultInstance;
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
    // Channel, sequence, rate, tween time, loop and three options, as the
    // actor's PlayAnim passes them.
    virtual s32 PlayAnimation(s32 Channel, FName Sequence, float Rate, float TweenTime, s32 Loop, s32 OptionA,
                              s32 OptionB, s32 OptionC) // 44
    {
        (void)Channel, (void)Sequence, (void)Rate, (void)TweenTime, (void)Loop, (void)OptionA, (void)OptionB,
            (void)OptionC;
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
    virtual s32 SeekChannelForNotify(s32 Channel, FName Notify)
    {
        return (void)Channel, (void)Notify, 0;
    }                                                                                                    // 68
    virtual UObject* GetMaterial(s32 Index, AActor* Actor) { return (void)Index, (void)Actor, nullptr; } // 69
    virtual void EvaluatePose() {}                                                                       // 70
    virtual FMatrix GetMeshToWorldMatrix();                          // 71: the identity
    virtual void Draw() {}                                           // 72
    virtual void SetMeshScale(const FVector& Scale) { (void)Scale; } // 73
    virtual void GetBoundingBox() {}                                 // 74
};
