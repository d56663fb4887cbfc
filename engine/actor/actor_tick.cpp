// The actor's tick road (animation, script Tick, state code, timer, life
// span, physics), the event gate, the latent waits the state code polls and
// the switch into the level's active tick list.
#include "core/script/script.h"

#include <cstring>
#include "engine/actor/actor.h"
#include "engine/gameplay/info.h"
#include "engine/world/level.h"

namespace
{

constexpr s32 kMaxStateChangesPerCall = 5;
constexpr float kLifeExpiry = 0.0001f;
constexpr u32 kSlotBits = 0xFFFFu;
constexpr u32 kSlotShift = 6;

u32 TickStampBit(const AActor* Actor)
{
    return (Actor->RuntimeFlags & RF_TickStamp) ? 1u : 0u;
}

u32 CurrentRowParity(const ULevel* Level)
{
    return Level->TickRows[Level->CurrentTickRow].Parity & 1u;
}

// Raises a named event through the actor's gate (slot 4); the object
// system's call applies the probe mask.
void RaiseEvent(AActor* Actor, FName Name, void* Parms)
{
    if (!appProbeDelivers(Actor, Name)) return;
    Actor->CallEvent(Actor->FindEventFunction(Name, 0), Parms);
}

} // namespace

s32 AActor::Tick(float DeltaTime, s32 TickType)
{
    (void)TickType;
    if (!IsReadyToTick(DeltaTime)) return 0;
    StampTickParity();
    TickAnimation(DeltaTime);
    TickScriptAndPhysics(DeltaTime);
    if (RuntimeFlags & RF_Deleted) return 1;
    PostTick(DeltaTime);
    return 1;
}

void AActor::StampTickParity()
{
    // The active-list mode has no row being walked: the every-frame row's
    // parity stands for the level-wide one.
    const u32 Parity = GTickListMode ? (Level->TickRows[2].Parity & 1u) : CurrentRowParity(Level);
    RuntimeFlags = (RuntimeFlags & ~u32(RF_TickStamp)) | (Parity ? u32(RF_TickStamp) : 0u);
}

s32 AActor::IsReadyToTick(float DeltaTime)
{
    (void)DeltaTime;
    if (GTickListMode) return 1;
    const u32 Parity = CurrentRowParity(Level);
    const u32 Row = u32(Level->CurrentTickRow);
    if (LevelInfo && LevelInfo->OwnerOnlyTick) return !(Owner && TickStampBit(Owner) != Parity);
    if (Owner && (TickStampBit(Owner) != Parity || Owner->TickSlot != Row)) return 0;
    return TickSlot == Row;
}

void AActor::TickScriptAndPhysics(float DeltaTime)
{
    alignas(16) u8 TickParms[16] = {};
    std::memcpy(TickParms, &DeltaTime, sizeof(DeltaTime));
    RaiseEvent(this, FName(NAME_Tick), TickParms);
    RunStateCode(DeltaTime);
    if (TimerInterval > 0.0f) UpdateTimers(DeltaTime);
    if (LifeRemaining != 0.0f)
    {
        LifeRemaining -= DeltaTime;
        if (LifeRemaining <= kLifeExpiry)
        {
            // The handler may keep the actor (pooled actors answer true).
            alignas(16) u8 PoolParms[16] = {};
            CallEvent(FindEventFunction(FName::FromText("DestroyActorPool"), 0), PoolParms);
            u32 Kept;
            std::memcpy(&Kept, PoolParms, sizeof(Kept));
            if (!Kept) Level->DestroyActor(this, 0);
            return;
        }
    }
    if (!(RuntimeFlags & RF_Deleted) && PhysicsMode != PHYS_None) PerformPhysics(DeltaTime);
}

void AActor::UpdateTimers(float DeltaTime)
{
    TimerElapsed += DeltaTime;
    if (TimerElapsed < TimerInterval) return;
    // Only the remainder stays: one Timer however many periods passed.
    TimerElapsed -= TimerInterval * float(s32(TimerElapsed / TimerInterval));
    if (!(RuntimeFlags & RF_TimerRepeats)) TimerInterval = 0.0f;
    RaiseEvent(this, FName(NAME_Timer), nullptr);
}

void AActor::RunStateCode(float DeltaSeconds)
{
    FObjectStateFrame* Frame = StateFrame;
    if (!Frame || !Frame->Code || IsBeingDeleted()) return;
    UState* State = Frame->StateNode;
    // Each native is read from the table before the call: GCC 12 with
    // -fsanitize=undefined evaluates an index inside a member-pointer call
    // only on the non-virtual path and leaves it unset on the virtual one.
    if (Frame->LatentAction)
    {
        const FNativeFunction Latent = GNativeTable[Frame->LatentAction].Func;
        (this->*Latent)(*Frame, &DeltaSeconds);
    }
    alignas(16) u8 Scratch[64];
    s32 Changes = 0;
    while (!IsBeingDeleted() && Frame->Code && !Frame->LatentAction)
    {
        const u8 Token = *Frame->Code++;
        const FNativeFunction Func = GNativeTable[Token].Func;
        (this->*Func)(*Frame, Scratch);
        if (Frame->StateNode != State)
        {
            State = Frame->StateNode;
            // A state that keeps jumping goes on next frame.
            if (++Changes >= kMaxStateChangesPerCall) break;
        }
    }
}

void AActor::CallEvent(UFunction* Function, void* Parms)
{
    // Events before the map load enables them are lost, not queued.
    if (!LevelInfo || !(LevelInfo->ModeFlags & LIF_EventsEnabled)) return;
    UObject::CallEvent(Function, Parms);
}

u32 AActor::execPollSleep(FScriptFrame& Stack, void* Result)
{
    const float Delta = *static_cast<float*>(Result);
    LatentValue -= Delta;
    if (LatentValue < 0.5f * Delta) static_cast<FObjectStateFrame&>(Stack).LatentAction = 0;
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, PollSleep, 384)

u32 AActor::execPollFinishAnim(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    if (PollFinishAnim(s32(LatentValue))) static_cast<FObjectStateFrame&>(Stack).LatentAction = 0;
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, PollFinishAnim, 385)

u32 AActor::execPollFinishInterpolation(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    if (!(MotionFlags & MF_Interpolating)) static_cast<FObjectStateFrame&>(Stack).LatentAction = 0;
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, PollFinishInterpolation, 302)

void AActor::SetAITickActive(s32 On)
{
    if (!GTickListMode) return;
    if (On)
    {
        const s32 Slot = Level->ActiveTickActors.Add(this, false);
        TickSlot = (TickSlot & ~kSlotBits) | (u32(Slot) << kSlotShift);
    }
    else
        Level->ActiveTickActors.Remove(this);
}
