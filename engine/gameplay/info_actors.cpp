// The info actors' native halves: zone iteration, AI hearing and sound
// factors between zones, the level info's URL answers, screen filters and
// rotation effect, and the game info's game-event lists.
#include "engine/gameplay/info.h"

#include "core/natives/natives_operands.h"
#include "engine/gameplay/mover.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/model.h"
#include "engine/runtime/url.h"
#include "engine/world/actor_iterators.h"
#include "engine/world/level.h"
#include "engine/world/package_helpers.h"

#include <cstring>

namespace
{
constexpr FMatrix kIdentityMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
// A zone's first link toward another zone.
UZoneInfoLink* FindLink(const TArray<UZoneInfoLink*>& Links, const AZoneInfo* Zone)
{
    // Null entries are skipped, and if two links name the same zone the earlier one wins, so the
    // array's order matters.
    for (UZoneInfoLink* Link : Links)
        if (Link && Link->LinkZone == Zone) return Link;
    return nullptr;
}

// The sound factor of Zone's link toward Target: its SoundFactor, 0 for a
// link with a single door entry, or, while every door after the first is a
// mover with bit 0x20, the largest of their factors. False without a link.
bool LinkSoundFactor(AZoneInfo* Zone, AZoneInfo* Target, float& Factor)
{
    // The zone's own factor is settled before the lookup, so a zone needs no link to itself to be
    // heard at full strength.
    if (Zone == Target)
    {
        Factor = 1.0f;
        return true;
    }
    const UZoneInfoLink* Link = FindLink(Zone->SoundLinks, Target);
    if (!Link) return false;
    const s32 Doors = Link->DoorFactors.Num();
    if (Doors == 0)
    {
        Factor = Link->SoundFactor;
        return true;
    }
    if (Doors == 1)
    {
        Factor = 0.0f;
        return true;
    }
    float Largest = 0.0f;
    // Entry 0 takes no part in the comparison. With factors {0.9, 0.2, 0.7} and both later doors
    // being movers with the bit set, the result is 0.7. One later entry that is null, no mover or
    // without the bit ends the loop with the link's own SoundFactor instead.
    for (s32 i = 1; i < Doors; i++)
    {
        const UZoneInfoLink::FDoorFactor& Door = Link->DoorFactors[i];
        if (!Door.Door || !Door.Door->IsA(AMover::StaticClass()) ||
            !(static_cast<AMover*>(Door.Door)->MoverStateFlags & 0x20))
        {
            Factor = Link->SoundFactor;
            return true;
        }
        if (Door.Factor > Largest) Largest = Door.Factor;
    }
    Factor = Largest;
    return true;
}

// Result must already hold a constructed FString, because the text is assigned to it and not built
// in place. A caller that wants no answer passes GDiscardResult, which must not be written
// through.
void WriteString(void* Result, const FString& Text)
{
    if (Result != GDiscardResult) *static_cast<FString*>(Result) = Text;
}

// Reads the event name operand and lists it unless the list holds it.
u32 AddGameEvent(FScriptFrame& Stack, TArray<FName>& List)
{
    const FName Event = ReadParam<FName>(Stack);
    FinishParms(Stack);
    List.AddUniqueItem(Event);
    return NR_NoValue;
}
} // namespace

// Rotation gathered from earlier effects. StartRotationEffect folds the outgoing effect's rotation
// in before it starts the next, and type 4 puts the matrix back to identity.
FMatrix GRotationEffectMatrix = kIdentityMatrix;
// The same accumulation as a quaternion (X, Y, Z, W), starting at no rotation. StepViewRotation
// reads it as the starting point of the blend in modes 4 and 5.
FQuat GRotationEffectQuat = {0, 0, 0, 1};

// ---------------------------------------------------------------------------
// AZoneInfo.

AZoneInfo::AZoneInfo()
{
    for (FName& Name : ZoneNames)
        Name = FName(NAME_None);
}

// Runs the script's loop body once for each matching actor. The lambda is a resumable search:
// every call continues from Index and returns the next match, or null to end the loop.
u32 AZoneInfo::execZoneActors(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UClass* BaseClass = ReadParam<UClass*>(Stack);
    u8* OutActor = ReadOutParam(Stack);
    FinishParms(Stack);
    // A null class means no filter, since every actor passes a test against AActor.
    if (!BaseClass) BaseClass = AActor::StaticClass();
    s32 Index = 0;
    RunActorIteratorLoop(
        Stack, OutActor,
        [&]() -> AActor*
        {
            // The count is read afresh: actors the body spawns are visited too.
            while (Level && Index < Level->Actors.Num())
            {
                // Index moves on before the tests, so a returned actor is not offered again when
                // the search resumes.
                AActor* Actor = Level->Actors[Index++];
                // Actors whose zone is the level info itself match whichever zone is asked, so
                // loops over two different zones can both visit them.
                if (Actor && Actor->IsA(BaseClass) &&
                    (Actor->Zone == this || Actor->Zone == static_cast<AZoneInfo*>(LevelInfo)))
                    return Actor;
            }
            return nullptr;
        });
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AZoneInfo, ZoneActors, 308)

float AZoneInfo::GetAIAttenuation(AZoneInfo* Other)
{
    if (!Other || Other == this) return 0.0f;
    const UZoneInfoLink* Link = FindLink(AILinks, Other);
    if (!Link) return 1.0f;
    float Attenuation = Link->AIAttenuation;
    const FName Event = FName::FromText("AIZoneAttenuation");
    for (UObject* Listener : Link->AIListeners)
    {
        if (!Listener) continue;
        // {float parameter preset to 0, float result}
        alignas(16) float Parms[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        Listener->CallEvent(Listener->FindEventFunction(Event, 0), Parms);
        // Listeners can only lower the value. From a link value of 1.0, answers of 0.6 and 0.8
        // leave 0.6, so one listener is enough to make a closed link audible.
        if (Parms[1] < Attenuation) Attenuation = Parms[1];
    }
    return Attenuation;
}

bool AZoneInfo::CanHearZone(AZoneInfo* Other)
{
    // The comparison is exact: any value other than 1, even 0.99, counts as heard. The path-node
    // scan uses this to decide whether a node behind an obstacle is still linked to the pawn's
    // zone.
    return GetAIAttenuation(Other) != 1.0f;
}

// Tries the direct link first, then the routes through exactly one zone between. Longer routes are
// not searched, and with no usable route at all the answer is 1, not silence.
float AZoneInfo::GetSoundFactor(AZoneInfo* Other)
{
    if (Other == this) return 1.0f;
    float Direct;
    // A negative factor on the direct link does not count as an answer and sends the search on to
    // the two-step routes. Zero does count, so a link with a single door entry is silent even if a
    // way round exists.
    if (LinkSoundFactor(this, Other, Direct) && Direct >= 0.0f) return Direct;

    float Best = 0.0f;
    bool PathKnown = false;
    for (UZoneInfoLink* Link : SoundLinks)
    {
        AZoneInfo* Between = Link ? Link->LinkZone : nullptr;
        if (!Between) continue;
        for (UZoneInfoLink* Onward : Between->SoundLinks)
        {
            if (!Onward || Onward->LinkZone != Other) continue;
            PathKnown = true;
            float First = 0.0f, Second = 0.0f;
            LinkSoundFactor(this, Between, First);
            LinkSoundFactor(Between, Other, Second);
            // Factors multiply along a route and the loudest route wins: 0.5 * 0.8 = 0.4 beats 0.9
            // * 0.3 = 0.27.
            if (First * Second > Best) Best = First * Second;
        }
    }
    // PathKnown separates a route that lets no sound through, which gives 0, from having no route,
    // which gives 1.
    return PathKnown ? Best : 1.0f;
}

// ---------------------------------------------------------------------------
// ALevelInfo.

void ALevelInfo::UpdateZoneAndVolume(s32 NoEvents, s32 ResetRegion)
{
    (void)NoEvents, (void)ResetRegion;
    // A deleted level info must not enter itself in the model, which would then keep a pointer to
    // it.
    if (RuntimeFlags & RF_Deleted) return;
    Zone = this;
    ZoneLeaf = -1;
    ZoneNumber = 0;
    if (Level && Level->Model) Level->Model->Zones[0].ZoneActor = this;
}

float ALevelInfo::GetFrameDeltaTime()
{
    // This is the global tick time, while StepViewRotation works from the FrameDeltaTime member.
    return GTickDeltaTime;
}

// Spawns the fallback volume on first use and keeps it in PhysicsVolume. The result is null
// without a level or when the spawn fails, and as nothing is stored then, the next call tries
// again.
APhysicsVolume* ALevelInfo::GetDefaultPhysicsVolume()
{
    if (!PhysicsVolume && Level)
    {
        AActor* Spawned =
            Level->SpawnActor(ADefaultPhysicsVolume::StaticClass(), FName(NAME_None), FVector{0, 0, 0, 0},
                              FRotator{0, 0, 0}, nullptr, 0, nullptr, nullptr);
        PhysicsVolume = static_cast<APhysicsVolume*>(Spawned);
        if (PhysicsVolume)
        {
            // The priority is far below zero so that a volume with an ordinary priority wins the
            // strict comparisons in FindPhysicsVolume.
            PhysicsVolume->VolumePriority = -1000000;
            PhysicsVolume->RuntimeFlags |= 0x20000;
        }
    }
    return PhysicsVolume;
}

// Starts an effect that StepViewRotation then advances. Angles are in units of 65536 to the full
// turn and times in milliseconds, so the step is an angle per millisecond.
void ALevelInfo::StartRotationEffect(s32 Type, s32 Duration, s32 Degrees)
{
    const bool FixedRate = IsValueSixOrSeven(u32(Type));
    // Duration 0 would divide by zero: such an effect is refused.
    if (!FixedRate && Duration == 0) return;
    // Bit 0x4 is set by an earlier start. That effect's rotation has to be folded into both
    // accumulators before it is zeroed below, or the view would lose the turn it had reached.
    if (RotationEffectFlags & 0x4)
    {
        GRotationEffectMatrix =
            FMatrix::Multiply(GRotationEffectMatrix, FMatrix::FromRotator(RotationEffectRotation));
        GRotationEffectQuat =
            FQuat::Multiply(FQuat::FromRotator(RotationEffectRotation), GRotationEffectQuat);
    }
    RotationEffectRotation = FRotator{0, 0, 0};
    RotationEffectType = Type;
    RotationEffectFlags = (RotationEffectFlags | 0x4) & ~0x8u;
    // Odd types run backwards: StepViewRotation turns bit 0x8 into a sign of -1.
    if (Type & 1) RotationEffectFlags |= 0x8;
    RotationEffectTime = 0;
    RotationEffectDuration = Duration;
    RotationEffectPhase = 0;
    // The products wrap in 32 bits as the console's do.
    RotationEffectAngle = s32(u32(Degrees) * 65536u) / 360;
    // The fixed rate treats Degrees as degrees per second: 90 gives 5898240 / 360000 = 16 units a
    // millisecond. Otherwise 90 degrees is an angle of 16384, and a Duration of 1000 also gives a
    // step of 16.
    if (FixedRate)
        RotationEffectStep = s32(u32(Degrees) * 65536u) / 360000;
    else
    {
        RotationEffectStep = RotationEffectAngle / Duration;
        // Integer division can lose a slow ramp entirely: 16384 over 20000 ms is 0, and the ramp
        // would never end. The minimum of 1 finishes it in about 16384 ms, sooner than asked.
        if (RotationEffectStep == 0 && RotationEffectAngle > 0) RotationEffectStep = 1;
    }
    if (Type == 4) GRotationEffectMatrix = kIdentityMatrix;
}

u32 ALevelInfo::execGetAddressURL(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    // Host "server" with port 7777 gives "server:7777"; without a level the answer is an empty
    // string.
    WriteString(Result, Level ? FString::Printf("%s:%i", *Level->URL.Host, Level->URL.Port) : FString());
    return NR_Value;
}
IMPLEMENT_NATIVE(ALevelInfo, GetAddressURL, 890)

u32 ALevelInfo::execGetLocalURL(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    WriteString(Result, Level ? Level->URL.ToString(0) : FString());
    return NR_Value;
}
IMPLEMENT_NATIVE(ALevelInfo, GetLocalURL, 889)

u32 ALevelInfo::execSet2DFilterEffectMode(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // All operands are read whatever the mode, because they must be consumed in order before
    // FinishParms. The switch then stores only those the mode uses, and an omitted one takes the
    // default given here.
    const u8 Mode = ReadParam<u8>(Stack);
    const u32 bEnable = ReadParam<u32>(Stack);
    const FColor Colour = ReadParamOr<FColor>(Stack, FColor{0, 255, 128, 0});
    const float Alpha = ReadParamOr<float>(Stack, 0.5f);
    const u32 Value2 = ReadParamOr<u32>(Stack, 0);
    const u32 Value3 = ReadParamOr<u32>(Stack, 15);
    const float Scale3 = ReadParamOr<float>(Stack, 20.0f);
    const u8 FilterLevel = ReadParamOr<u8>(Stack, 100);
    const float Scale5 = ReadParamOr<float>(Stack, 2.0f);
    FinishParms(Stack);

    switch (Mode)
    {
    case 0:
        FilterColor = Colour;
        FilterAlpha = Alpha;
        break;
    // Mode 1 has no settings of its own and only switches its enable bit below.
    case 1:
        break;
    case 2:
        FilterValue2 = Value2;
        break;
    case 3:
        FilterValue3 = Value3;
        FilterScale3 = Scale3;
        break;
    case 4:
        FilterLevel4 = FilterLevel;
        break;
    case 5:
        FilterLevel5 = FilterLevel;
        FilterScale5 = Scale5;
        break;
    default:
        // An unknown mode leaves before the enable words are touched; the shift below relies on
        // Mode being 0 to 5.
        return NR_NoValue;
    }
    // Modes 0-3: bits 28-31 of the first word; 4 and 5: bits 0 and 1 of the second.
    u32& Word = Mode <= 3 ? FilterEnableBits : FilterEnableBits2;
    // Mode 2 gives 0x40000000 in the first word, and mode 5 gives 1 << 1 = 2 in the second.
    const u32 Bit = Mode <= 3 ? 0x10000000u << Mode : 1u << (Mode - 4);
    Word = bEnable ? (Word | Bit) : (Word & ~Bit);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(ALevelInfo, Set2DFilterEffectMode, 891)

u32 ALevelInfo::execCallLevelHook(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    LevelHook();
    return NR_NoValue;
}

u32 ALevelInfo::execGetFrameDeltaTime(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteResult<float>(Result, GetFrameDeltaTime());
}

u32 ALevelInfo::execStartRotationEffect(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 Type = ReadParam<s32>(Stack);
    const s32 Duration = ReadParam<s32>(Stack);
    const s32 Degrees = ReadParam<s32>(Stack);
    FinishParms(Stack);
    StartRotationEffect(Type, Duration, Degrees);
    return NR_NoValue;
}

// These three are registered by number only, with no name row.
IMPLEMENT_INDEX_NATIVE(ALevelInfo, CallLevelHook, 1532)
IMPLEMENT_INDEX_NATIVE(ALevelInfo, GetFrameDeltaTime, 1250)
IMPLEMENT_INDEX_NATIVE(ALevelInfo, StartRotationEffect, 2004)

// ---------------------------------------------------------------------------
// AGameInfo.

AGameInfo::AGameInfo()
{
    for (FName& Name : GameNames)
        Name = FName(NAME_None);
}

u32 AGameInfo::execAddTravelGameEvent(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return AddGameEvent(Stack, TravelGameEvents);
}
IMPLEMENT_NATIVE(AGameInfo, AddTravelGameEvent, 879)

u32 AGameInfo::execAddLocalGameEvent(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return AddGameEvent(Stack, LocalGameEvents);
}
IMPLEMENT_NATIVE(AGameInfo, AddLocalGameEvent, 878)

u32 AGameInfo::execGameEventRegistered(FScriptFrame& Stack, void* Result)
{
    const FName Event = ReadParam<FName>(Stack);
    FinishParms(Stack);
    // An event counts as registered if either list holds it.
    return WriteBool(Result, LocalGameEvents.ContainsItem(Event) || TravelGameEvents.ContainsItem(Event));
}
IMPLEMENT_NATIVE(AGameInfo, GameEventRegistered, 881)

u32 AGameInfo::execRemoveGameEvent(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FName Event = ReadParam<FName>(Stack);
    FinishParms(Stack);
    // Each list refuses duplicates only within itself, so the same event may stand in both and has
    // to be taken out of both.
    LocalGameEvents.RemoveItem(Event);
    TravelGameEvents.RemoveItem(Event);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AGameInfo, RemoveGameEvent, 880)
