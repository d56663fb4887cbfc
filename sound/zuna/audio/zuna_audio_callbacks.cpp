// The callbacks through which the sound engine asks the game where its
// objects and the listener are, and the stereo level meter. Distances go to
// the sound engine in metres (game units × 0.01). Objects are actors; the
// sounds of a destroyed actor answer from its snapshot and never read it.
#include "core/math/coords.h"
#include "core/math/math_constants.h"
#include "engine/actor/actor.h"
#include "engine/gameplay/info.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/render/material.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"
#include "framework/gameplay/gameplay_objects.h"
#include "framework/pawn/pawns.h"
#include "sound/zuna/audio/zuna_audio_subsystem.h"
#include "sound/zuna/events/snd_events.h"

#include <cmath>

// The last surface found. FootstepSurface hands it out again when a step finds no bone, level or
// material, so a failed trace repeats the previous surface.
s32 GFootstepSurface = 0;

namespace
{
constexpr float GameUnitsToMetres = 0.01f;
// The footstep's line down from the foot: what blocks, and the material it
// meets (the surface a step sounds on).
constexpr u32 kFootstepTraceFlags = TRACE_Blocking | TRACE_Material;
// Pins the combined bits, so a change to either flag's definition that alters them stops the build
// here.
static_assert(kFootstepTraceFlags == 0x257);

APlayerController* CallbackController()
{
    return GZunaAudioViewport ? GZunaAudioViewport->Actor : nullptr;
}

bool InStateNamed(UObject* Object, const char* State)
{
    return Object && Object->StateFrame && Object->StateFrame->StateNode &&
           Object->StateFrame->StateNode->GetFName() == FName::FromText(State);
}

// The snapshot of a destroyed actor, or null (compares the address only).
FFrozenSoundSource* SnapshotOf(SND_tdObjectId Object)
{
    s32 Index;
    return FindFrozenSoundSource(reinterpret_cast<AActor*>(Object), Index) ? GetFrozenSoundSource(Index)
                                                                           : nullptr;
}

void ToMetres(const FVector& V, float* Out)
{
    Out[0] = V.X * GameUnitsToMetres;
    Out[1] = V.Y * GameUnitsToMetres;
    Out[2] = V.Z * GameUnitsToMetres;
}

// Zero and negative distances pass through unscaled: 500 becomes 5.0, but -1 stays -1 rather than
// turning into -0.01.
float RollOffDistance(float Distance)
{
    return Distance > 0.0f ? Distance * GameUnitsToMetres : Distance;
}

UMaterial* BaseMaterial(UMaterial* Material)
{
    while (Material && Material->IsA(UModifier::StaticClass()))
        Material = static_cast<UModifier*>(Material)->Material;
    return Material;
}

// Traces a short line from the foot bone and reports the surface type it meets. An actor with
// neither a skeletal mesh nor a proxy resets the stored surface to 0; later failures leave it as
// it was.
s32 FootstepSurface(AActor* Actor)
{
    const bool bSkeletal = Actor->Mesh && Actor->Mesh->IsA(USkeletalMesh::StaticClass());
    if (!bSkeletal && !Actor->FootstepProxy)
    {
        GFootstepSurface = 0;
        return 0;
    }
    APlayerController* Controller = CallbackController();
    if (Actor->FootstepProxy)
    {
        // A proxy stands for the view target, so the foot flag, mesh and trace below are read from
        // that actor instead.
        Actor = Controller ? Controller->ViewTarget : nullptr;
        if (!Actor) return GFootstepSurface;
    }
    const FName Bone = FName::FromText((Actor->SoundFlags & SNDF_RightFoot) ? "B R Foot" : "B L Foot");
    UMeshInstance* Instance = Actor->Mesh ? Actor->Mesh->GetInstanceForActor(Actor) : Actor->MeshInstance;
    USkeletalMeshInstance* Skeletal = Instance && Instance->IsA(USkeletalMeshInstance::StaticClass())
                                          ? static_cast<USkeletalMeshInstance*>(Instance)
                                          : nullptr;
    const s32 BoneIndex = Skeletal ? Skeletal->FindBoneIndex(Bone) : -1;
    if (BoneIndex < 0 || !Actor->Level) return GFootstepSurface;
    const FVector Origin = Skeletal->GetBoneCoords(BoneIndex).Origin;
    FVector Start = Origin, End = Origin;
    // The start lies 10 units before the bone so that a surface level with the foot is still
    // crossed: a foot at Z 50 is traced from 60 down to -50. In s_Pipe the line runs along X
    // instead.
    if (InStateNamed(Controller, "s_Pipe"))
        Start.X -= 10.0f, End.X += 100.0f;
    else
        Start.Z += 10.0f, End.Z -= 100.0f;
    FTraceHit Hit;
    Actor->Level->TraceLine(Hit, Actor, End, Start, kFootstepTraceFlags, FVector{0.0f, 0.0f, 0.0f, 0.0f});
    // A flagged actor's own surface type outranks the material that was hit. With neither, the
    // stored value stands.
    if (Hit.Actor && (Hit.Actor->SoundFlags2 & (SNDF2_SurfaceA | SNDF2_SurfaceB)))
        GFootstepSurface = Hit.Actor->SurfaceType;
    else if (UMaterial* Material = BaseMaterial(Hit.Material))
        GFootstepSurface = Material->SurfaceType;
    return GFootstepSurface;
}

// Reads the base material of the weapon held by the actor's owning pawn and renumbers its surface
// type: type 12, even behind several modifiers, gives 14. Types not listed give 0, the same answer
// as no pawn, weapon or material.
s32 WeaponSurface(AActor* Actor)
{
    AEPawn* Owner = Actor->Owner && Actor->Owner->IsA(AEPawn::StaticClass())
                        ? static_cast<AEPawn*>(Actor->Owner)
                        : nullptr;
    AEWeapon* Weapon = Owner ? Owner->Weapon : nullptr;
    UMaterial* Material = Weapon ? BaseMaterial(Weapon->WeaponMaterial) : nullptr;
    if (!Material) return 0;
    switch (Material->SurfaceType)
    {
    case 5:
    case 10:
        return 1;
    case 12:
        return 14;
    case 1:
        return 15;
    case 7:
        return 17;
    case 9:
        return 11;
    default:
        return 0;
    }
}

float PawnSoundValue(AActor* Actor)
{
    return Actor && Actor->IsA(AEPawn::StaticClass()) ? static_cast<AEPawn*>(Actor)->PawnSoundValue : 0.0f;
}

// Where the meter places a record: its snapshot for a destroyed actor
// (mended: the actor is not read), else its actor; null without one.
const FVector* MeterPosition(const FActiveSound* Record)
{
    // The snapshot is asked first because the record's Actor can stay set after destruction until
    // the purge clears it.
    if (FFrozenSoundSource* Source = SnapshotOf(SND_tdObjectId(Record->ActorKey))) return &Source->Location;
    return Record->Actor ? &Record->Actor->Location : nullptr;
}

FCoords ControllerFrame(APlayerController* Controller)
{
    return GMathConstants.IdentityCoords.DivideByRotator(Controller->Rotation);
}
} // namespace

// Once the game is over a separate listener actor is ignored in favour of the view target. Unlike
// ZunaListenerPosition, this does not look at the controller's state. The result may be null.
AActor* ZunaListenerActor()
{
    APlayerController* Controller = CallbackController();
    if (!Controller) return nullptr;
    if (Controller->ListenerActor && !(GZunaAudio && GZunaAudio->IsGameOver()))
        return Controller->ListenerActor;
    return Controller->ViewTarget;
}

// Object is an actor's address as PlaySound passed it. The snapshot must be looked up before the
// cast, since a destroyed actor cannot be read; its sound stays where the snapshot was taken.
void ZunaGetObjectPosition(SND_tdObjectId Object, float* Out)
{
    if (FFrozenSoundSource* Source = SnapshotOf(Object))
        ToMetres(Source->Location, Out);
    else
        ToMetres(reinterpret_cast<AActor*>(Object)->Location, Out);
}

void ZunaGetObjectVelocity(SND_tdObjectId Object, float* Out)
{
    if (FFrozenSoundSource* Source = SnapshotOf(Object))
        ToMetres(Source->Velocity, Out);
    else
        ToMetres(reinterpret_cast<AActor*>(Object)->Velocity, Out);
}

s32 ZunaGetObjectSwitch(SND_tdObjectId Object, s32 Id)
{
    // Snapshots are turned away before the cast. Of the ids 0 to 5 that pass, 2 and 3 fall to the
    // default.
    if (SnapshotOf(Object) || Id >= 6 || Id < 0) return 0;
    AActor* Actor = reinterpret_cast<AActor*>(Object);
    switch (Id)
    {
    case 0:
        return FootstepSurface(Actor);
    case 1:
        return GSoundClassHook ? GSoundClassHook(Actor) : 0;
    case 4:
        return WeaponSurface(Actor);
    case 5:
    {
        // Depends on the view target's zone, not on Object. A set flag gives 0; a clear flag or a
        // missing zone gives 1.
        APlayerController* Controller = CallbackController();
        AActor* Target = Controller ? Controller->ViewTarget : nullptr;
        AZoneInfo* Zone = Target ? Target->Zone : nullptr;
        return Zone && (Zone->SoundZoneFlags & 1) ? 0 : 1;
    }
    default:
        return 0;
    }
}

s32 ZunaGetObjectParameter(SND_tdObjectId Object, s32 Id, s32 Kind)
{
    (void)Kind;
    if (Id == 0)
    {
        // Mended: a destroyed actor's parameter is not read from the actor.
        if (SnapshotOf(Object)) return 0;
        // Hundredths, truncated: 0.756 gives 75.
        return s32(PawnSoundValue(reinterpret_cast<AActor*>(Object)) * 100.0f);
    }
    // Id 2 reports the player's pawn whatever Object is, so it needs no snapshot check.
    if (Id == 2)
    {
        APlayerController* Controller = CallbackController();
        return s32(PawnSoundValue(Controller ? Controller->Pawn : nullptr) * 100.0f);
    }
    return 0;
}

s32 ZunaGetObjectAlwaysOne(SND_tdObjectId Object, const SND_tdstListener* Listener)
{
    (void)Object, (void)Listener;
    return 1;
}

// Near and far come from the snapshot or the actor, in metres: 300 and 5000 give 3.0 and 50.0.
s32 ZunaGetEffectRollOff(SND_tdObjectId Object, SND_tdstRollOffParams* Out)
{
    float Near, Far;
    if (FFrozenSoundSource* Source = SnapshotOf(Object))
        Near = Source->Near, Far = Source->Far;
    else
    {
        AActor* Actor = reinterpret_cast<AActor*>(Object);
        Near = Actor->SoundRollOffNear, Far = Actor->SoundRollOffFar;
    }
    *Out = {RollOffDistance(Near), RollOffDistance(Far), -1.0f, -1.0f};
    return 1;
}

// Voices fall off by the same fixed distances whichever actor speaks.
s32 ZunaGetVoiceRollOff(SND_tdObjectId Object, SND_tdstRollOffParams* Out)
{
    (void)Object;
    *Out = {10.0f, -1.0f, 10.1f, 20.0f};
    return 1;
}

// Full level is the answer whenever a piece is missing: initialised audio, actor, listener or
// zone. Otherwise the listener's zone supplies the factor for the actor's zone.
float ZunaGetZoneVolume(AActor* Actor)
{
    if (!GZunaAudioInitialized || !Actor) return 1.0f;
    AActor* Listener = ZunaListenerActor();
    if (!Listener) return 1.0f;
    // Mended: a destroyed actor's zone is not read; its sounds keep full level.
    if (SnapshotOf(SND_tdObjectId(Actor))) return 1.0f;
    if (!Listener->Zone || !Actor->Zone) return 1.0f;
    return Listener->Zone->GetSoundFactor(Actor->Zone);
}

float ZunaGetUnitVolume(AActor* Actor)
{
    (void)Actor;
    return 1.0f;
}

void ZunaListenerPosition(void* Micro, float* Out)
{
    (void)Micro;
    // Zeroed first so that Out is defined on the early return and when no actor is found.
    Out[0] = Out[1] = Out[2] = 0.0f;
    APlayerController* Controller = CallbackController();
    if (!GZunaAudioInitialized || !Controller) return;
    AActor* At;
    // The order matters: a separate listener actor wins unless the game is over; next comes the
    // controller itself, in two states or under one control flag; the view target is the last
    // resort.
    if (Controller->ListenerActor && !(GZunaAudio && GZunaAudio->IsGameOver()))
        At = Controller->ListenerActor;
    else if (InStateNamed(Controller, "s_PlayerIdle") ||
             InStateNamed(Controller, "s_TockControlledByPlayer") || (Controller->ControlFlags & 0x1000000))
        At = Controller;
    else
        At = Controller->ViewTarget;
    if (At) ToMetres(At->Location, Out);
}

void ZunaListenerVelocity(void* Micro, float* Out)
{
    (void)Micro;
    Out[0] = Out[1] = Out[2] = 0.0f;
}

void ZunaListenerAxis1(void* Micro, float* Out)
{
    (void)Micro;
    APlayerController* Controller = CallbackController();
    FVector Axis{1.0f, 0.0f, 0.0f, 0.0f};
    if (GZunaAudioInitialized && Controller) Axis = ControllerFrame(Controller).XAxis;
    Out[0] = Axis.X, Out[1] = Axis.Y, Out[2] = Axis.Z;
}

void ZunaListenerAxis2(void* Micro, float* Out)
{
    (void)Micro;
    APlayerController* Controller = CallbackController();
    FVector Axis{0.0f, 1.0f, 0.0f, 0.0f};
    if (GZunaAudioInitialized && Controller) Axis = ControllerFrame(Controller).YAxis;
    Out[0] = Axis.X, Out[1] = Axis.Y, Out[2] = Axis.Z;
}

const SND_tdstObjectCallbacks& ZunaObjectCallbacks()
{
    // Built on the first call and static, so the returned reference stays valid after Init has
    // registered it.
    static SND_tdstObjectCallbacks Table = []
    {
        SND_tdstObjectCallbacks T = {};
        T.pfnPosition = ZunaGetObjectPosition;
        T.pfnVelocity = ZunaGetObjectVelocity;
        T.pfnGameParameter = ZunaGetObjectSwitch;
        T.pfnMultiLayerParameter = ZunaGetObjectParameter;
        T.pfnAudibility = ZunaGetObjectAlwaysOne;
        return T;
    }();
    return Table;
}

// Adds up each record's level by kind, split between two sides according to its direction from the
// controller, then folds the kinds into one figure per side.
void UZunaAudioSubsystem::GetSoundLevels(float* Left, float* Right, float* Music)
{
    struct FWeight
    {
        float Weight;
        bool bPositioned;
    };
    // Indexed by sound kind, so the rows must follow the kind numbering. A weight of 0 keeps a
    // kind out of the meter; the flag says whether its direction counts.
    static const FWeight Weights[9] = {{1, true},  {1, true},  {1, true},  {0, false}, {0, false},
                                       {0, false}, {1, false}, {0, false}, {0, false}};
    float A[9] = {}, B[9] = {};
    APlayerController* Controller = CallbackController();
    for (FActiveSound* Record : ActiveSounds)
    {
        if (Record->Kind >= 9 || Weights[Record->Kind].Weight <= 0.0f) continue;
        // The indices follow the registration order in Init: 0 effects, 1 music, 2 voice, 3
        // ambient.
        const u32 Type = Record->Kind == SK_Effect ? SoundTypes[0]
                         : (Record->Kind == SK_PositionalVoice || Record->Kind == SK_Dialogue ||
                            Record->Kind == SK_FinalDialogue)
                             ? SoundTypes[2]
                         : Record->Kind == SK_Music ? SoundTypes[1]
                                                    : SoundTypes[3];
        // Decided: the per-object volume is kept under the object a sound
        // plays on (the actor, -1 for none), so the meter asks by that key
        // rather than by the instance handle.
        const SND_tdObjectId Key = Weights[Record->Kind].bPositioned && Record->ActorKey
                                       ? SND_tdObjectId(Record->ActorKey)
                                       : SND_C_NoObject;
        // Maps -96 dB to 0 and 0 dB to 1, so -48 dB gives 0.5.
        const float L = (SND_fn_fGetSoundInstanceLevel(Key, Type) + 96.0f) / 96.0f;
        float a, b;
        if (!Weights[Record->Kind].bPositioned)
            a = b = L;
        else if (const FVector* Where = MeterPosition(Record); Where && Controller)
        {
            FVector D = *Where - Controller->Location;
            D.Z = 0.0f;
            // A sound right at the controller is left unnormalised: this avoids dividing by zero,
            // and so short a vector gives P close to 0, the centre.
            if (D.SizeSquared() >= 1e-7f) D = D * (1.0f / std::sqrt(D.SizeSquared()));
            FVector X = ControllerFrame(Controller).XAxis;
            X.Z = 0.0f;
            if (X.SizeSquared() > 0.0f) X = X * (1.0f / std::sqrt(X.SizeSquared()));
            // R is X turned a quarter in the plane: facing along +X it is (0, -1). A sound fully
            // on that side has P = 1 and puts all of L into a; straight ahead, P = 0 splits it in
            // halves.
            const FVector R{X.Y, -X.X, 0.0f, 0.0f};
            const float P = D.X * R.X + D.Y * R.Y;
            a = L * (0.5f + P / 2.0f);
            b = L * (0.5f - P / 2.0f);
        }
        else
            a = b = L / 2.0f;
        A[Record->Kind] += a * Weights[Record->Kind].Weight;
        B[Record->Kind] += b * Weights[Record->Kind].Weight;
    }
    // The square root lifts quiet totals: a sum of 2.0 gives 4.0, while 8.0 gives 8.0. Music is
    // the exclusive track's plain sum, without the root.
    float SumA = 0.0f, SumB = 0.0f;
    for (s32 i = 0; i < 9; ++i)
        SumA += A[i], SumB += B[i];
    *Left = 8.0f * std::sqrt(SumA / 8.0f);
    *Right = 8.0f * std::sqrt(SumB / 8.0f);
    *Music = A[SK_ExclusiveMusic];
}
