// The engine's small AI support objects that script builds and the level
// tick and the framework AI read: factory type tables, the script-visible
// singly linked object list, patrol and event records, the target-info
// manager with its queued damage ring, and the ribbon-trail and radial-blur
// managers the renderer draws.
//
// Costs: plain objects; a list node is one object, and every list operation
// walks the list at most once; the target-info update walks a bounded number
// of nodes a frame; the trail fill writes into one preallocated buffer.
#pragma once

#include "core/containers/string.h"
#include "core/math/engine_math.h"
#include "core/object/object.h"
#include "core/script/script.h"

class AActor;
class AController;
class ALevelInfo;
class FLevelRenderView;
class FRenderInterface;
class UMaterial;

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

using FFactoryTypeTable = TArray<FFactoryTypeDesc>;

class UIFactory : public UObject
{
    DECLARE_CLASS(UIFactory, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 30;
    UIFactory() {}
    // The factory's type table, indexed by type byte; the base leaves Table null.
    virtual void DescribeTypes(FFactoryTypeTable*& Table) { (void)Table; } // 29

    // Table building for describing factories. SetTypeName grows the table
    // with empty records up to Type and names it; answers Type.
    static s32 SetTypeName(FFactoryTypeTable& Table, s32 Type, const char* Name);
    // Appends one description to Type; answers its index, or 0 for a type
    // past the table.
    static s32 AddParam(FFactoryTypeTable& Table, s32 Type, const char* A, const char* B, const char* C,
                        const char* D, u8 E);
    // Appends copies of Source's descriptions to Dest (describing factories
    // pass two types; onto itself the copy runs once); answers Source's count
    // minus 1.
    static s32 CopyParams(FFactoryTypeTable& Table, s32 Dest, s32 Source);

    // Natives 789-792 read the table through slot 29; a type or index out of
    // range answers 0 or false and leaves the out parameters as they were.
    DECLARE_NATIVE(GetTypeCount)
    DECLARE_NATIVE(GetTypeName)
    DECLARE_NATIVE(GetParamCount)
    DECLARE_NATIVE(GetParamDesc)

private:
    // The type record, or null when the factory gives no table or Type is past it.
    FFactoryTypeDesc* FindType(s32 Type);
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

// Owns its nodes, not their values: nodes are objects of the list's outer,
// deleted when they leave the list; a destroyed list leaves its nodes to
// garbage collection.
class UESList : public UObject
{
    DECLARE_CLASS(UESList, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UESList() {}

    bool IsEmpty() const { return Head == nullptr; }
    s32 Count() const;
    void Append(UObject* Value);
    // In front of the first node holding Before (as the head when the head
    // holds it, or into an empty list); nothing when no node holds Before.
    void InsertBefore(UObject* Value, UObject* Before);
    // Unlinks and deletes the first node holding Value.
    void Remove(UObject* Value);
    // The head's value, unlinked; null for an empty list.
    UObject* PopFront();
    // The head's value; callers test IsEmpty first.
    UObject* Front() const { return Head->Value; }
    // Deletes every node.
    void Empty();

    DECLARE_NATIVE(Count)
    DECLARE_NATIVE(Empty)
    DECLARE_NATIVE(InsertBefore)
    DECLARE_NATIVE(Remove)
    DECLARE_NATIVE(Append)
    DECLARE_NATIVE(RemoveFront)

    UEListNode* Head;

private:
    UEListNode* MakeNode(UObject* Value);
};

class UEPatrolInfo : public UObject
{
    DECLARE_CLASS(UEPatrolInfo, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UEPatrolInfo() {}
    void DestroyObject() override; // 9: empties the arrays and the reference first

    TArray<u32> PatrolArrays[3];
    // The stop at the patrol point (script writes all of it; the framework
    // AI reads it when a patroller arrives and faces).
    float WaitTime;         // seconds; 0 or less: none
    FName AnimName;         // the wait animation; None: maybe a random one
    float RandomAnimChance; // 0..1: chance of a random wait animation
    FName GroupTag;         // an AI group to wake
    FName GroupLabel;       // the label it jumps to
    float MeetTime;         // seconds of a rendezvous wait; 0 or less: none
    FName MeetTag;          // the rendezvous name
    u32 PatrolFlags;        // bit 2 rendezvous through the group, bit 3 keep the focus while waiting
    UObject* Reference;     // the controller waiting at the point
    FName LookAtTag;        // the actor to face there
    u8 ScriptBlockB[16];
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
    // counts blocking actors, the other only the level. The single-player
    // program traces the first player only and keeps bit 1 clear.
    void TraceTarget(UTargetInfoNode* Node, s32 bFullSight);
    // Sends "TakeDamage" for the record at QueueRead (when it names a
    // receiver) and advances the ring; clears QueueFlags bit 0 once it is empty.
    void DeliverQueuedDamage();

    // Native 1525 runs one Update with the given delta; native 1526 answers
    // whether the first player is known (after an update found it).
    DECLARE_NATIVE(Update)
    DECLARE_NATIVE(HasPlayer)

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

// One ribbon trail (112 bytes on the console): two edge points fixed to
// bones of a skeletal actor, sampled once a frame into a ring.
struct FRibbonTrail
{
    AActor* Actor;   // null: the trail is skipped
    FVector OffsetA; // the first edge point in the frame of its bone
    FVector OffsetB;
    FName FirstBone;
    FName SecondBone;
    s32 Head;       // the ring slot written next
    s32 GlowIndex;  // glow palette index in the stencil while drawn
    s32 PointCount; // valid pairs, newest first from Head - 1 back
    s32 FirstBoneIndex;
    s32 SecondBoneIndex;
    u8 Color[4];    // B, G, R, A
    float Duration; // seconds before a timed trail fades out
    float Age;
    u32 Flags;       // ERibbonTrailFlags
    FVector* Points; // pairs: first edge, second edge
    s32 Capacity;    // pairs in the ring
};

// FRibbonTrail::Flags bits.
enum ERibbonTrailFlags : u32
{
    RTF_Active = 0x1,
    RTF_Timed = 0x2,        // fades out once Age reaches Duration
    RTF_FadingOut = 0x4,    // the strip shortens from its old end each frame
    RTF_BonesResolved = 0x8 // the bone indices were looked up
};

// One vertex of a trail band: position, colour word (R | G << 8 | B << 16 |
// A << 24), u across the band, v along it from the newest pair (1) back.
struct FTrailVertex
{
    FVector Position;
    u32 Color;
    float U;
    float V;
    u32 Pad;
};
static_assert(sizeof(FTrailVertex) == 32);

// The vertices of the trail the renderer draws next, shared by all trails
// and written in place. It holds two vertices for every pair of the largest
// ring filled so far (grown once per larger ring, never per frame), 64-byte
// aligned.
struct FTrailVertexBuffer
{
    FTrailVertex* Vertices = nullptr;
    s32 Capacity = 0; // vertices
};
extern FTrailVertexBuffer TrailVertexBuffer;

class URibbonTrailManager : public UObject
{
    DECLARE_CLASS(URibbonTrailManager, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    URibbonTrailManager() {}

    // The bone's index in the actor's skeletal mesh instance; -1 without a
    // skeletal mesh or such a bone.
    static s32 GetBoneIndex(AActor* Actor, FName Bone);
    // Writes the row's point pairs into TrailVertexBuffer, newest first, and
    // answers the number of vertices written (two per pair).
    s32 FillTrailVertices(s32 Row);
    // Native 1607: the colour into the shared render palette; the entry
    // index, 0 when the palette is full.
    DECLARE_NATIVE(AddPaletteColor)
    // Once a frame: each active trail ages by the frame time, samples its bone
    // points into the ring and grows (or, fading, shrinks) by one pair.
    void UpdateTrails();
    // Each active trail of at least two pairs as one triangle strip with its
    // glow index in the stencil.
    void DrawTrails(FRenderInterface* RI, FLevelRenderView* View);

    UMaterial* Material; // what every trail is drawn with
    ALevelInfo* LevelInfo;
    TArray<FRibbonTrail> TrailRows;
};

// URadialBlurManager::BlurFlags bits.
enum ERadialBlurFlags : u32
{
    BLUR_Active = 0x1,
    BLUR_Fading = 0x2,
    BLUR_EffectMode = 0x4,
    BLUR_ReturnOnce = 0x8,
    BLUR_OffAtEnd = 0x10,
    BLUR_ColorMode = 0x20,
};

class URadialBlurManager : public UObject
{
    DECLARE_CLASS(URadialBlurManager, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    URadialBlurManager() {}

    void Enable() { BlurFlags |= BLUR_Active; }
    void SetEffectMode() { BlurFlags |= BLUR_EffectMode; }
    // Fades Intensity from its value to Target over Duration seconds; once
    // more back to the start with bReturnOnce; switches the effect off at
    // the end with bOffAtEnd. Ignored while a fade runs.
    void StartFade(float Target, float Duration, s32 bReturnOnce, s32 bOffAtEnd);
    void SetColor(const FColor& Color, s32 bColorMode);
    // One step of the fade by the level info's frame delta, once a frame.
    void UpdateFade();

    DECLARE_NATIVE(Enable)        // 1610
    DECLARE_NATIVE(SetEffectMode) // 1611
    DECLARE_NATIVE(StartFade)     // 1612
    DECLARE_NATIVE(SetColor)      // 1613

    u32 BlurFlags; // ERadialBlurFlags
    u8 BlurColor[4];
    float Intensity; // 0..1
    float FadeStart;
    float FadeTarget;
    float FadeDuration;
    float FadeTimeLeft;
    float LastStep;
    ALevelInfo* LevelInfo;
};
