// Test support: a mesh instance that records the animation calls the actor
// code makes (slots 43-69) and answers channel queries from a table the test
// fills. Collision slots answer "no hit" and the stored bounds.
#pragma once

#include "engine/mesh/mesh.h"
#include "engine/world/collision/trace_hit.h"

#include <map>
#include <vector>

// PlayAnimation and SetChannelFrame write the channel table and the channel queries read it back,
// each logging its slot. The collision, bounds, actor, mesh and status methods are not logged.
class UFakeMeshInstance : public UMeshInstance
{
    DECLARE_CLASS(UFakeMeshInstance, UMeshInstance, 0, Core)
public:
    UFakeMeshInstance() {}

    struct FCall
    {
        s32 Slot;
        // Not a channel in every slot: 43 stores its flag here and 69 the material index, while 47
        // and 58 store 0.
        s32 Channel;
        FName Name;
        // Delta time for slot 43, rate for 44, frame for 67, otherwise 0.
        float Value;
    };
    struct FChannel
    {
        s32 Animating = 0;
        s32 AtEnd = 0;
        // What IsChannelLooping returns. PlayAnimation doesn't set it from its Loop argument, so a
        // test that needs a looping channel sets it here.
        s32 EndRequest = 0; // slot 60, cleared by slot 63
        // Takes OptionA of PlayAnimation and comes back through IsChannelReversed.
        s32 PlayFlag = 0;   // slot 61
        s32 Tweening = 0;
        FName Sequence{};
        float Rate = 0.0f;
        float Frame = 0.0f;
    };
    std::vector<FCall> Calls;
    std::map<s32, FChannel> Channels;
    std::vector<UObject*> SlotMaterials;
    AActor* BoundActor = nullptr;
    UMesh* BoundMesh = nullptr;
    s32 Status = 0;

    s32 CountOf(s32 Slot) const
    {
        s32 N = 0;
        for (const FCall& C : Calls)
            N += C.Slot == Slot;
        return N;
    }

    // 1 means no hit; the hit record is left unwritten.
    s32 CheckPoint(FTraceHit&, AActor*, const FVector&, const FVector&) override { return 1; }
    s32 CheckLine(FTraceHit&, AActor*, const FVector&, const FVector&, const FVector&, u32, u32) override
    {
        return 1;
    }
    FBox GetDrawBox(AActor*) override { return BoundingBox; }
    FSphere GetDrawSphere(AActor*) override { return BoundingSphere; }
    FBox GetCollisionBox(AActor*) override { return BoundingBox; }
    // Half the box size, while the centre below is the midpoint: Min -10 and Max 30 on an axis
    // give extent 20 and centre 10.
    FVector GetCollisionExtent(AActor*) override { return (BoundingBox.Max - BoundingBox.Min) * 0.5f; }
    FVector GetCollisionCentre(AActor*) override { return (BoundingBox.Min + BoundingBox.Max) * 0.5f; }

    AActor* GetActor() override { return BoundActor; }
    void SetActor(AActor* Actor) override { BoundActor = Actor; }
    UMesh* GetMesh() override { return BoundMesh; }
    void SetMesh(UMesh* Mesh) override { BoundMesh = Mesh; }
    void SetStatus(s32 InStatus) override { Status = InStatus; }
    s32 GetStatus() override { return Status; }
    s32 UpdateAnimation(s32 Flag, float DeltaTime) override
    {
        Calls.push_back({43, Flag, FName(), DeltaTime});
        return 0;
    }
    s32 PlayAnimation(s32 Channel, FName Sequence, s32 Loop, s32 OptionA, s32 OptionB, s32 OptionC,
                      float Rate, float TweenTime) override
    {
        (void)Loop, (void)OptionB, (void)OptionC, (void)TweenTime;
        Calls.push_back({44, Channel, Sequence, Rate});
        // Creates the channel on first use. On a replay Frame, Tweening and EndRequest keep their
        // old values, so the frame is not rewound.
        FChannel& C = Channels[Channel];
        C.Sequence = Sequence;
        C.Rate = Rate;
        C.PlayFlag = OptionA;
        C.Animating = 1;
        C.AtEnd = 0;
        return 1;
    }
    UObject* FindSequence(FName Name) override
    {
        Calls.push_back({47, 0, Name, 0.0f});
        // Finds nothing for any name, but the name asked for is in the log.
        return nullptr;
    }
    s32 IsChannelAnimating(s32 Channel) override { return Query(57, Channel).Animating; }
    s32 StopAllChannels() override
    {
        Calls.push_back({58, 0, FName(), 0.0f});
        // Taken by reference so the change reaches the table. Only Animating is cleared; sequence,
        // rate and frame can still be queried afterwards.
        for (auto& [Index, C] : Channels)
            C.Animating = 0;
        return 1;
    }
    s32 IsChannelTweening(s32 Channel) override { return Query(59, Channel).Tweening; }
    s32 IsChannelLooping(s32 Channel) override { return Query(60, Channel).EndRequest; }
    s32 IsChannelReversed(s32 Channel) override { return Query(61, Channel).PlayFlag; }
    s32 IsChannelAtEnd(s32 Channel) override { return Query(62, Channel).AtEnd; }
    s32 StopChannelLooping(s32 Channel) override
    {
        // Query logs slot 63 and returns the stored channel, so this assignment makes the next
        // IsChannelLooping answer 0.
        Query(63, Channel).EndRequest = 0;
        return 1;
    }
    // Slot 69 answers from SlotMaterials (none past its end).
    UObject* GetMaterial(s32 Index, AActor* Actor) override
    {
        (void)Actor;
        Calls.push_back({69, Index, FName(), 0.0f});
        // With two materials, index 1 gives the second, and 2 or -1 gives null.
        return Index >= 0 && size_t(Index) < SlotMaterials.size() ? SlotMaterials[size_t(Index)] : nullptr;
    }
    FName GetChannelSequence(s32 Channel) override { return Query(64, Channel).Sequence; }
    float GetChannelRate(s32 Channel) override { return Query(65, Channel).Rate; }
    float GetChannelFrame(s32 Channel) override { return Query(66, Channel).Frame; }
    void SetChannelFrame(s32 Channel, float Frame) override
    {
        // Logged directly because Query would record 0 instead of the frame.
        Calls.push_back({67, Channel, FName(), Frame});
        Channels[Channel].Frame = Frame;
    }

private:
    // Returns a reference into Channels so that callers can write as well as read. Asking about an
    // unknown channel adds it with default values, so it answers 0 and Channels grows by one.
    FChannel& Query(s32 Slot, s32 Channel)
    {
        Calls.push_back({Slot, Channel, FName(), 0.0f});
        return Channels[Channel];
    }
};
