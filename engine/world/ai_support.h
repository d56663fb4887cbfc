// The engine's small AI support objects that script builds and the level
// tick and the framework AI read: factory type tables, the script-visible
// singly linked object list, patrol and event records, the target-info
// manager with its queued damage ring, and the ribbon-trail and radial-blur
// managers the renderer draws.
//
// Costs: plain objects; a list node is one object; the target-info update
// walks a bounded number of nodes a frame. Slots declared pure belong to the
// AI support code.
#pragma once

#include "core/containers/string.h"
#include "core/math/engine_math.h"
#include "core/object/object.h"

class AActor;
class AController;
class ALevelInfo;

struct FFactoryParamDesc
{
    FString Strings[4];
    u8 Byte;
};
struct FFactoryTypeDesc
{
    FString Name;
    TArray<FFactoryParamDesc> Params;
};

class UIFactory : public UObject
{
    DECLARE_CLASS(UIFactory, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 30;
    UIFactory() {}
    // The factory's type table, indexed by type byte; the base leaves Table null.
    virtual void DescribeTypes(TArray<FFactoryTypeDesc>*& Table) { (void)Table; } // 29
};

class UEListNode;

// Owns its nodes, not their values.
class UESList : public UObject
{
    DECLARE_CLASS(UESList, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UESList() {}
    UEListNode* Head;
};

class UEListNode : public UObject
{
    DECLARE_CLASS(UEListNode, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UEListNode() {}
    UObject* Value; // compared by identity
    UEListNode* Next;
};

class UEPatrolInfo : public UObject
{
    DECLARE_CLASS(UEPatrolInfo, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UEPatrolInfo() {}
    void DestroyObject() override = 0; // 9: empties the arrays first

    TArray<u32> PatrolArrays[3];
    u8 ScriptBlockA[32];
    UObject* Reference;
    u8 ScriptBlockB[20];
};

class UEAIEvent : public UObject
{
    DECLARE_CLASS(UEAIEvent, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UEAIEvent() {}
    u8 ScriptBlock[52];
};

class UTargetInfoNode : public UObject
{
    DECLARE_CLASS(UTargetInfoNode, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UTargetInfoNode() {}
    AActor* Target;   // null: the update removes the node
    u32 VisibleFlags; // bit 0 seen from player 0's pawn, bit 1 from player 1's
    u32 ScriptWord;
    UTargetInfoNode* NextNode;
};

// One queued damage record (60 bytes, vectors packed).
struct FQueuedDamage
{
    float First[3];
    float Second[3];
    float Third[3];
    s32 Amount;
    u32 ExtraA;
    u32 ExtraB;
    u32 Flags; // bit 0 used
    AActor* Receiver;
    u32 LastWord;
};

constexpr s32 DAMAGE_QUEUE_SIZE = 15;

class UTargetInfoManager : public UObject
{
    DECLARE_CLASS(UTargetInfoManager, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UTargetInfoManager() {}

    // One frame of the visibility sweep: at most NodeCount nodes and
    // TraceBudget visibility refreshes (each worth 80 plain visits), going on
    // where the last call stopped; logs when one sweep took longer than
    // TimeWarning.
    void Update(float DeltaTime);
    // Bits 0 and 1 of the node's VisibleFlags: whether each player's pawn
    // (not the target itself) has a clear line to the target; the full sight
    // counts blocking actors, the other only the level.
    void TraceTarget(UTargetInfoNode* Node, s32 bFullSight);
    // Sends "TakeDamage" for the record at QueueRead (when it names a
    // receiver) and advances the ring; clears QueueFlags bit 0 once it is empty.
    void DeliverQueuedDamage();

    s32 NodeCount; // no update visits more nodes
    UTargetInfoNode* FirstNode;
    u32 ScriptWord;
    UTargetInfoNode* ResumeNode; // null: start at FirstNode
    ALevelInfo* LevelInfo;
    float TimeWarning;
    s32 TraceBudget;
    float PassTime;
    AController* FirstPlayer;
    AController* SecondPlayer;
    FQueuedDamage DamageQueue[DAMAGE_QUEUE_SIZE];
    u32 QueueFlags; // bit 0: records pending
    s32 QueueRead;
    s32 QueueWrite;
};

// One ribbon trail (112 bytes on the console); script-only bytes keep their place.
struct FRibbonTrail
{
    AActor* Actor;
    FName FirstBone;
    FName SecondBone;
    s32 Head;
    s32 PointCount;
    s32 FirstBoneIndex;
    s32 SecondBoneIndex;
    u8 Color[4]; // B, G, R, A
    float Lifetime;
    float Age;
    u32 Flags;       // bit 0 active, 1 fading, 2 expired, 3 bones resolved
    FVector* Points; // pairs: first edge, second edge
    s32 Capacity;
    u8 ScriptBlock[48];
};

class URibbonTrailManager : public UObject
{
    DECLARE_CLASS(URibbonTrailManager, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    URibbonTrailManager() {}
    u32 ScriptWord;
    ALevelInfo* LevelInfo;
    TArray<FRibbonTrail> TrailRows;
};

class URadialBlurManager : public UObject
{
    DECLARE_CLASS(URadialBlurManager, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    URadialBlurManager() {}
    u32 BlurFlags; // bit 0 active, 1 fading, 2 effect mode, 3 fade back, 4 clear when done
    u8 BlurColor[4];
    float Intensity; // 0..1
    float FadeStart;
    float FadeTarget;
    float FadeDuration;
    float FadeTimeLeft;
    float LastStep;
    ALevelInfo* LevelInfo;
};
