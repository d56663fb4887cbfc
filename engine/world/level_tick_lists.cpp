// The level's tick rows (group mode), slot lists and zone tick lists
// (active-list mode), and the per-actor step of the active-list pass.
#include "core/io/block_file.h"

#include "core/core_startup.h"
#include "core/memory/heap_leftovers.h"
#include "core/text/output_device.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/runtime/engine.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/pawn.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "engine/actor/engine_helpers.h"

#include <cstring>

// Ticks actors frame by frame and keeps the lists that decide when they get a turn. TickSlot on
// the actor is the shared state: in group mode it holds a bare row number, while with zone lists
// it packs the stamp of the last ticked frame, the slot and the zone. A zone list walks its slots
// and hands due actors to the level, which ticks the owner first, then the actor, and then writes
// the stamp. That stamp keeps an actor reached both from its list and as an owner from ticking
// twice in one frame.
s32 GTickType = 0;
float GTickDeltaTime = 0.0f;
float GTickRealDeltaTime = 0.0f;
float GGameSpeed = 1.0f;
float GDebugGameSpeedFactor = 1.0f;
u32 GTickFrameStamp = 0;
u32 GPrevTickFrameStamp = 0;
// Frame stamps (a count shifted left by 16), which may lie in the engine
// heap's range of addresses: the soft restart's check passes them over.
static const bool GTickFrameStampsHoldNoEngineMemory =
    (appStaticHoldsNoEngineMemory(&GTickFrameStamp, sizeof(GTickFrameStamp)),
     appStaticHoldsNoEngineMemory(&GPrevTickFrameStamp, sizeof(GPrevTickFrameStamp)), true);
float GTickSkippedTime = 0.0f;
// While this is 0 an unstamped pawn is held back, and so is an actor that waits for it as its
// owner.
s32 GTickFirstPass = 0;
s32 GPawnTickAlternator = 0;
s32 GDebugTickLog = 0;
s32 GZoneTickListsReady = 0;
// The lists lived in the level a soft restart drops: the next level builds its own.
static const bool GZoneTickListsForgotten = (appForgetAtRestart([] { GZoneTickListsReady = 0; }), true);

namespace
{

// TickSlot from the low end: six bits of zone, ten of slot, sixteen of frame stamp. Zone 5 and
// slot 3 give 3 << 6 | 5 = 197 in the low half.
constexpr u32 kSlotShift = 6;
constexpr u32 kSlotMask = 0x3FFu << kSlotShift;
constexpr u32 kZoneMask = 0x3Fu;
constexpr u32 kStampMask = 0xFFFF0000u;

bool IsStamped(const AActor* Actor)
{
    return (Actor->TickSlot & kStampMask) == (GTickFrameStamp & kStampMask);
}

bool HasAudioWords(const AActor* Actor)
{
    return Actor->AudioWordA != 0 && Actor->AudioWordB != 0;
}

// The actors whose owner-first step is running, innermost first.
struct FOwnerChain
{
    const AActor* Actor;
    const FOwnerChain* Outer;
    bool Holds(const AActor* Candidate) const
    {
        for (const FOwnerChain* Link = this; Link; Link = Link->Outer)
            if (Link->Actor == Candidate) return true;
        return false;
    }
};

bool TickActorInChain(ULevel* Level, AActor* Actor, const FOwnerChain* Chain);

} // namespace

// ---------------------------------------------------------------------------
// Tick rows.

s32 ULevel::AssignTickRow(AActor* Actor, s32 Index)
{
    s32 Row = 2;
    // An owned actor joins its owner's row, so the owner must already have its row number in
    // TickSlot.
    if (Actor->Owner)
        Row = s32(Actor->Owner->TickSlot);
    else if (appClassNameIs(Actor->GetClass(), "EAIController")) // by hash in hashed-name mode
    {
        // A controller of weight 1 goes where the summed weight is smaller, others where fewer
        // actors are listed. A tie, such as 4 against 4, picks row 1.
        const s32 Weight = Actor->GetTickWeight();
        const s32 Row0 = Weight == 1 ? TickRows[0].Weight : TickRows[0].ActorIndices.Num();
        const s32 Row1 = Weight == 1 ? TickRows[1].Weight : TickRows[1].ActorIndices.Num();
        Row = Row0 < Row1 ? 0 : 1;
    }
    Actor->TickSlot = u32(Row);
    TickRows[Row].ActorIndices.AddItem(Index);
    TickRows[Row].Weight = u8(TickRows[Row].Weight + Actor->GetTickWeight());
    return 0;
}

// The old row's ActorIndices is not touched here; only its weight goes down. An OldRow outside 0
// to 2 has no weight to take back.
void ULevel::MoveToTickRow(AActor* Actor, s32 Index, s32 OldRow, s32 NewRow)
{
    Actor->TickSlot = u32(NewRow);
    TickRows[NewRow].ActorIndices.AddItem(Index);
    TickRows[NewRow].Weight = u8(TickRows[NewRow].Weight + Actor->GetTickWeight());
    if (OldRow >= 0 && OldRow <= 2)
        TickRows[OldRow].Weight = u8(TickRows[OldRow].Weight - Actor->GetTickWeight());
}

// ---------------------------------------------------------------------------
// Slot lists.

bool FActorSlotList::Find(AActor* Actor, s32& OutIndex) const
{
    // The slot packed in TickSlot is just a hint, believed if that slot really holds the actor;
    // otherwise the list is scanned. Audio lists need the scan, since adding to them does not
    // write TickSlot.
    OutIndex = s32((Actor->TickSlot & kSlotMask) >> kSlotShift);
    if (OutIndex < Slots.Num() && Slots[OutIndex] == Actor) return true;
    for (OutIndex = 0; OutIndex < Slots.Num(); OutIndex++)
        if (Slots[OutIndex] == Actor) return true;
    return false;
}

void FActorSlotList::TakeFreeSlot(s32& OutIndex)
{
    // Picks the lowest free slot: bit 3 of word 1 gives 1 * 32 + 3 = 35. Empty words are skipped
    // because __builtin_ctz is undefined for zero.
    for (s32 Word = 0; Word < FreeBits.Num(); Word++)
    {
        const u32 Bits = FreeBits[Word];
        if (!Bits) continue;
        const s32 Bit = __builtin_ctz(Bits);
        FreeBits[Word] = Bits & ~(1u << Bit);
        OutIndex = Word * 32 + Bit;
        return;
    }
    OutIndex = -1;
}

void FActorSlotList::GrowFreeBits(s32 Index)
{
    // Slots are appended one at a time, so one new word is enough: slot 32 brings in the second.
    // It starts at 0 because the appended slot is in use.
    if (Index >= 32 * FreeBits.Num()) FreeBits.AddItem(0);
}

// Without bCheckExisting the caller must know that the actor is absent, or it would sit in two
// slots. Freed slots are refilled before the list grows.
s32 FActorSlotList::Add(AActor* Actor, bool bCheckExisting)
{
    s32 Index;
    if (bCheckExisting && Find(Actor, Index)) return Index;
    if (FreeCount >= 1)
    {
        TakeFreeSlot(Index);
        Slots[Index] = Actor;
        FreeCount--;
        return Index;
    }
    Index = Slots.AddItem(Actor);
    GrowFreeBits(Index);
    return Index;
}

bool FActorSlotList::Remove(AActor* Actor)
{
    s32 Index;
    if (!Find(Actor, Index)) return false;
    // The slot is emptied, not closed up, so slot numbers packed in other actors' TickSlot stay
    // right and a loop over the list can remove as it goes.
    Slots[Index] = nullptr;
    FreeBits[Index / 32] |= 1u << (Index % 32);
    FreeCount++;
    return true;
}

void FActorSlotList::Clear()
{
    if (Slots.Num() <= 0) return;
    // The three must reach zero together: a leftover free bit or FreeCount would make Add hand out
    // a slot past the end.
    Slots.FArray::Num = 0;
    FreeBits.FArray::Num = 0;
    FreeCount = 0;
}

// ---------------------------------------------------------------------------
// Zone lists.

void FZoneTickList::AddActor(AActor* Actor)
{
    if (TickActors.Slots.Num() >= ZONE_LIST_MAX_ACTORS)
    {
        // A full list used to refuse silently: say so.
        GLogDevice->Printf("Zone %d tick list is full: %s does not tick from it", ZoneIndex,
                           Actor->GetName());
        return;
    }
    const s32 Slot = TickActors.Add(Actor, false);
    // Keeps the stamp half, so an actor that changes zone after its tick does not tick again in
    // the same frame.
    Actor->TickSlot =
        (Actor->TickSlot & kStampMask) | (u32(Slot) << kSlotShift) | (u32(ZoneIndex) & kZoneMask);
}

bool FZoneTickList::RemoveActor(AActor* Actor)
{
    // All ones is read as being in no tick list. Otherwise the result is true even when Remove
    // finds nothing.
    if (Actor->TickSlot == ~u32(0)) return false;
    TickActors.Remove(Actor);
    return true;
}

void FZoneTickList::AddAudioActor(AActor* Actor)
{
    if (AudioActors.Slots.Num() >= ZONE_LIST_MAX_ACTORS)
    {
        // A full list used to refuse silently: say so.
        GLogDevice->Printf("Zone %d audio list is full: %s is not updated", ZoneIndex, Actor->GetName());
        return;
    }
    if (HasAudioWords(Actor)) AudioActors.Add(Actor, false);
}

void FZoneTickList::RemoveAudioActor(AActor* Actor)
{
    if (HasAudioWords(Actor)) AudioActors.Remove(Actor);
}

void FZoneTickList::Reset(s32 InZoneIndex)
{
    // AudioActors and ChildLists keep their contents through a reset.
    ZoneIndex = InZoneIndex;
    ResetWord = 0;
    TickActors.Clear();
    Counters[0] = Counters[1] = Counters[2] = 0;
}

void FZoneTickList::Tick(FZoneTickList* Parent)
{
    Counters[1] = 0;
    const s32 Parity = s32(GFrameCounter & 1);
    // The length is read afresh each round, so an actor appended during a tick is still considered
    // in this pass.
    for (s32 i = 0; i < TickActors.Slots.Num(); i++)
    {
        AActor* Actor = TickActors.Slots[i];
        if (!Actor || IsDeleted(Actor) || IsStamped(Actor)) continue;
        // Without LF_EveryFrame the slot number decides the frame: slot 4 is skipped when the
        // frame counter is even and runs when it is odd.
        if (!(Actor->ListFlags & LF_EveryFrame) && (i & 1) == Parity) continue;
        Actor->Level->TickActorAndParents(Actor);
    }
    Counters[0] = 0;
    for (s32 i = 0; i < AudioActors.Slots.Num(); i++)
    {
        AActor* Actor = AudioActors.Slots[i];
        if (!Actor) continue;
        if (IsDeleted(Actor))
            RemoveAudioActor(Actor);
        else if (Actor->Level && Actor->Level->Engine && Actor->Level->Engine->Audio)
            Actor->Level->Engine->Audio->UpdateActorAmbient(Actor);
    }
    // A child list gets this list as its parent and so does not enter its own children: nesting
    // stops at one level.
    if (!Parent)
        for (s32 i = 0; i < ChildLists.Num(); i++)
            ChildLists[i]->Tick(this);
}

void FZoneTickList::TickActorList(FActorSlotList& List)
{
    // The length is taken once, so actors appended while the list runs are left out. There is no
    // alternate-frame skipping here.
    const s32 Count = List.Slots.Num();
    for (s32 i = 0; i < Count; i++)
    {
        AActor* Actor = List.Slots[i];
        if (Actor && !IsDeleted(Actor) && !IsStamped(Actor)) Actor->Level->TickActorAndParents(Actor);
    }
}

void ULevel::ResetZoneTickLists()
{
    for (s32 i = 0; i < LEVEL_ZONE_LISTS; i++)
        ZoneTickLists[i].Reset(i);
    GZoneTickListsReady = 1;
}

// ---------------------------------------------------------------------------
// The per-actor step.

bool ULevel::TickActorAndParents(AActor* Actor)
{
    return TickActorInChain(this, Actor, nullptr);
}

namespace
{

void WriteStamp(AActor* Actor)
{
    Actor->TickSlot = (Actor->TickSlot & ~kStampMask) | (GTickFrameStamp & kStampMask);
}

bool TickActorInChain(ULevel* Level, AActor* Actor, const FOwnerChain* Chain)
{
    if (Actor->ListFlags & LF_SkipTick) return true;
    const FOwnerChain Link{Actor, Chain};
    const bool IsPawn = (Actor->KindFlags & KF_Pawn) != 0;
    if (IsPawn)
    {
        // False makes an owned actor give up its step too; neither is stamped, so both can still
        // tick later in the frame.
        if (GTickFirstPass == 0) return IsStamped(Actor);
        APawn* Pawn = static_cast<APawn*>(Actor);
        if (!(Actor->ListFlags & LF_AlternateFrames))
        {
            GPawnTickAlternator++;
            // A pawn whose running count matches the frame's parity gets the hook in place of the
            // full step. On an even frame, of pawns counted 1, 2 and 3, the second takes the hook.
            if ((GPawnTickAlternator & 1) == s32(GFrameCounter & 1))
            {
                Pawn->TickPawnHook(GTickDeltaTime);
                WriteStamp(Actor);
                return true;
            }
        }
        else
        {
            AActor* Controller = Pawn->Controller;
            // An owner cycle through the controller stops at a repeated actor.
            if (Controller && !IsDeleted(Controller) && !IsStamped(Controller) && !Link.Holds(Controller))
                TickActorInChain(Level, Controller, &Link);
        }
    }
    // The stamp is written after Tick, so it cannot reveal an actor whose step is still running;
    // the chain does that.
    AActor* Owner = Actor->Owner;
    // An owner cycle would recurse without end: stop at a repeated actor.
    if (Owner && !IsDeleted(Owner) && !IsStamped(Owner) && !(Owner->KindFlags & KF_TickScheduling) &&
        !(Actor->ListFlags & LF_PooledTick) && !Link.Holds(Owner))
    {
        if (!TickActorInChain(Level, Owner, &Link)) return false;
    }

    float Delta;
    // The old stamp tells whether the actor ran last frame, so it must be read before WriteStamp
    // replaces it. With a delta of 0.03 and 0.03 skipped, an actor that ran gets 0.03 and one that
    // did not gets 0.06.
    if (Actor->ListFlags & LF_ZoneTickList)
        Delta = (Actor->TickSlot & kStampMask) == (GPrevTickFrameStamp & kStampMask)
                    ? GTickDeltaTime
                    : GTickDeltaTime + GTickSkippedTime;
    else
        Delta = (Actor->KindFlags & KF_TickScheduling) || (IsPawn && !(Actor->ListFlags & LF_AlternateFrames))
                    ? GTickDeltaTime + GTickSkippedTime
                    : GTickDeltaTime;

    if (GDebugTickLog) GDebugOutDevice->Printf("    Ticking actor %s\n", Actor->GetName());
    if (Actor->LevelInfo) Actor->LevelInfo->FrameDeltaTime = Delta;
    Actor->Tick(Delta, GTickType);
    WriteStamp(Actor);
    return true;
}

} // namespace
