#include "tools/make_sample_disc/play_script.h"

#include "engine/actor/actor.h"
#include "engine/mesh/audio_subsystem.h"
#include "engine/runtime/pawn.h"
#include "engine/world/controller.h"
#include "framework/framework_classes.h"
#include "game/camera/player_cam.h"
#include "game/game_classes.h"
#include "game/player/player_controller.h"
#include "tools/make_sample_disc/mesh_content.h"
#include "tools/make_sample_disc/script_building.h"
#include "tools/make_sample_disc/sound_content.h"

#include <initializer_list>
#include <string>

using namespace disc_script;

namespace
{
// The sound kinds the script plays with (the audio subsystem's).
constexpr s32 kEffectKind = 0;
constexpr s32 kMusicKind = 4;

UObject* ActorField(const std::string& Symbol)
{
    return FindFieldOfClass<UProperty>(AActor::StaticClass(), ScriptName(Symbol.c_str()));
}

// var input byte Name over the byte at Offset of the player controller,
// which a binding's "Button Name" holds at 1 while its key is down.
void DeclareInputByte(const char* Name, s32 Offset)
{
    DeclareWord<UByteProperty>(APlayerController::StaticClass(), Name, Offset, 1)->PropertyFlags |= CPF_Input;
}
} // namespace

void DeclareCameraInput()
{
    // The right shoulder is the input bindings' right trigger; the d-pad's
    // sides hold two bytes at the end of the controller's input buttons.
    DeclareInputByte("bRightTriggerHeld", MemberOffset(&APlayerController::bRightTriggerHeld));
    const s32 Buttons = MemberOffset(&APlayerController::InputButtons);
    DeclareInputByte("bOrbitLeft", Buttons + 8);
    DeclareInputByte("bOrbitRight", Buttons + 9);
}

std::string PlaySoundListing(const char* Path, s32 Kind)
{
    return std::string("Native 264 ObjectConst ") + Path + " ByteConst " + std::to_string(Kind) +
           " EndFunctionParms ";
}

UObject* PlaySoundSymbol(const std::string& Symbol)
{
    for (const char* Path : kSampleDiscPlaySounds)
        if (Symbol == Path) return SampleDiscSoundObject(Path);
    return nullptr;
}

bool DefinePlayerSounds(std::string& Error)
{
    UClass* Character = AKVTVessa::StaticClass();
    const FSymbolResolver Resolve = [](const std::string& Symbol) -> UObject*
    {
        if (UObject* Sound = PlaySoundSymbol(Symbol)) return Sound;
        return ActorField(Symbol);
    };
    // event BeginPlay() { SetTimer(kFootstepPeriod, true); }
    // event Timer(): a step while walking faster than the least step speed:
    //   if (Physics == PHYS_Walking &&
    //       Velocity.X * Velocity.X + Velocity.Y * Velocity.Y > MinSpeed^2)
    //       PlaySound(Sound'HV_SFX_Player.Play_Footstep', 0);
    // event Landed() { PlayAnim('Land', ...); PlaySound(Sound'HV_SFX_Player.Play_Land', 0); }
    // (the event the character's animation defined, its code replaced)
    const std::string Steps =
        "JumpIfNot @Done Native 154 PrimitiveCast 58 InstanceVariable Physics IntOne EndFunctionParms "
        "JumpIfNot @Done Native 177 Native 174 "
        "Native 171 InstanceVariable VelocityX InstanceVariable VelocityX EndFunctionParms "
        "Native 171 InstanceVariable VelocityY InstanceVariable VelocityY EndFunctionParms EndFunctionParms "
        "FloatConst " +
        std::to_string(kFootstepMinSpeed * kFootstepMinSpeed) + " EndFunctionParms " +
        PlaySoundListing(kSampleDiscFootstepSound, kEffectKind) + "Done: Return Nothing";
    if (!DefineEvent(Character, "BeginPlay",
                     ("Native 280 FloatConst " + std::to_string(kFootstepPeriod) +
                      " True EndFunctionParms Return Nothing")
                         .c_str(),
                     Resolve, Error) ||
        !DefineEvent(Character, "Timer", Steps.c_str(), Resolve, Error) ||
        !DefineEvent(Character, "Landed",
                     (LandingAnimationListing() + PlaySoundListing(kSampleDiscLandSound, kEffectKind) +
                      "Return Nothing")
                         .c_str(),
                     Resolve, Error))
        return false;
    // event StartInitialPattern() { PlaySound(LevelTheme, 4); }: the
    // single-player start-up's stage that starts the level's patterns.
    return DefineEvent(AKVTPlayerController::StaticClass(), "StartInitialPattern",
                       (PlaySoundListing(kSampleDiscLevelTheme, kMusicKind) + "Return Nothing").c_str(),
                       Resolve, Error);
}

namespace
{
// var float Name over the camera's member, with its default.
void DeclareCameraTuning(const char* Name, float AKVTPlayerCam::*Member, float Default)
{
    UClass* Camera = AKVTPlayerCam::StaticClass();
    DeclareWord<UFloatProperty>(Camera, Name, MemberOffset(Member), 4);
    appObjectField(Camera->GetDefaultObject(), Member) = Default;
}

// native(Number) final function Name(...) on the camera with the given
// int parameters.
void DeclareCameraIntNative(const char* Name, u16 Number, std::initializer_list<const char*> Parms)
{
    UClass* Camera = AKVTPlayerCam::StaticClass();
    UFunction* Native = MakeFunction(Camera, Name, FUNC_Native);
    Native->NativeIndex = Number;
    for (const char* Parm : Parms)
        AddParm<UIntProperty>(Native, Parm, 0);
    FinishFunction(Camera, Native);
}

void DeclareCameraActorNative(const char* Name, u16 Number)
{
    UClass* Camera = AKVTPlayerCam::StaticClass();
    UFunction* Native = MakeFunction(Camera, Name, FUNC_Native);
    Native->NativeIndex = Number;
    AddObjectParm(Native, "Target", 0, AActor::StaticClass());
    FinishFunction(Camera, Native);
}
} // namespace

bool DefineCameraControls(std::string& Error)
{
    DeclareCameraTuning("FollowOrbitSpeed", &AKVTPlayerCam::FollowOrbitSpeed, kCameraOrbitSpeed);
    DeclareCameraTuning("FreeLookTurnRate", &AKVTPlayerCam::FreeLookTurnRate, kFreeLookTurnRate);
    DeclareCameraTuning("FreeLookDistance", &AKVTPlayerCam::FreeLookDistance, kFreeLookDistance);
    DeclareCameraTuning("FollowSpeed", &AKVTPlayerCam::FollowSpeed, kFreeLookMoveSpeed);
    DeclareCameraIntNative("OrbitFollow", 1247, {"Side", "Unused"});
    DeclareCameraActorNative("PlaceFreeLook", 1248);
    DeclareCameraIntNative("AimFreeLook", 1249, {"Unused"});

    // function UpdatePlayerCamera():
    //   Camera = KVTPlayerCam(PlayerCamera);
    //   if (Camera == None || Pawn == None) return;
    //   if (bRightTriggerHeld != 0)
    //   {
    //       Pawn.Acceleration.X = 0; Pawn.Acceleration.Y = 0;
    //       Camera.PlaceFreeLook(Pawn); Camera.AimFreeLook(0);
    //   }
    //   else if (bOrbitRight != 0) Camera.OrbitFollow(0, 0);
    //   else if (bOrbitLeft != 0) Camera.OrbitFollow(1, 0);
    //   else { Camera.PlaceFollow(Pawn); Camera.AimFollow(Pawn); }
    //   Camera.CamFlags = Camera.CamFlags & ~bCut;
    // The orbit's side 0 turns the view's bearing a quarter right: the view
    // swings to the pawn's right.
    UClass* Player = AKVTPlayerController::StaticClass();
    UFunction* Update = MakeFunction(Player, "UpdatePlayerCamera", 0);
    UObjectProperty* Camera = AddLocalObject(Update, "Camera", AKVTPlayerCam::StaticClass());
    FArchive Layout;
    Update->LayoutProperties(Layout, 1);
    Update->ComputeParms();
    const std::string Listing =
        "Let LocalVariable Camera DynamicCast CameraClass InstanceVariable PlayerCamera "
        "JumpIfNot @Done Native 119 LocalVariable Camera NoObject EndFunctionParms "
        "JumpIfNot @Done Native 119 InstanceVariable ControllerPawn NoObject EndFunctionParms "
        "JumpIfNot @Orbit Native 155 PrimitiveCast 58 InstanceVariable bRightTriggerHeld IntZero "
        "EndFunctionParms "
        "Let Context InstanceVariable ControllerPawn SkipSize >StopX 4 InstanceVariable AccelerationX StopX: "
        "FloatConst 0 "
        "Let Context InstanceVariable ControllerPawn SkipSize >StopY 4 InstanceVariable AccelerationY StopY: "
        "FloatConst 0 "
        "Context LocalVariable Camera SkipSize >Looked 0 Native 1248 InstanceVariable ControllerPawn "
        "EndFunctionParms Looked: "
        "Context LocalVariable Camera SkipSize >Turned 0 Native 1249 IntZero EndFunctionParms Turned: "
        "Jump @Placed "
        "Orbit: "
        "JumpIfNot @OrbitLeft Native 155 PrimitiveCast 58 InstanceVariable bOrbitRight IntZero "
        "EndFunctionParms "
        "Context LocalVariable Camera SkipSize >Right 0 Native 1247 IntZero IntZero EndFunctionParms Right: "
        "Jump @Placed "
        "OrbitLeft: "
        "JumpIfNot @Follow Native 155 PrimitiveCast 58 InstanceVariable bOrbitLeft IntZero "
        "EndFunctionParms "
        "Context LocalVariable Camera SkipSize >Left 0 Native 1247 IntOne IntZero EndFunctionParms Left: "
        "Jump @Placed "
        "Follow: "
        "Context LocalVariable Camera SkipSize >Followed 0 Native 1245 InstanceVariable ControllerPawn "
        "EndFunctionParms Followed: "
        "Context LocalVariable Camera SkipSize >Aimed 0 Native 1246 InstanceVariable ControllerPawn "
        "EndFunctionParms Aimed: "
        "Placed: "
        "Let Context LocalVariable Camera SkipSize >Flags 4 InstanceVariable CamFlags Flags: "
        "Native 156 Context LocalVariable Camera SkipSize >Uncut 4 InstanceVariable CamFlags Uncut: "
        "IntConst " +
        std::to_string(s32(~KVTCAM_Cut)) +
        " EndFunctionParms "
        "Done: Return Nothing";
    return DefineCode(
        Player, Update, Listing.c_str(),
        [&](const std::string& Symbol) -> UObject*
        {
            if (Symbol == "Camera") return Camera;
            if (Symbol == "CameraClass") return AKVTPlayerCam::StaticClass();
            if (Symbol == "PlayerCamera")
                return FindFieldOfClass<UObjectProperty>(AEPlayerController::StaticClass(),
                                                         ScriptName("PlayerCamera"));
            if (Symbol == "CamFlags")
                return FindFieldOfClass<UIntProperty>(AKVTPlayerCam::StaticClass(), ScriptName("CamFlags"));
            if (Symbol == "ControllerPawn")
                return FindFieldOfClass<UObjectProperty>(AController::StaticClass(), ScriptName("Pawn"));
            if (Symbol == "bRightTriggerHeld" || Symbol == "bOrbitLeft" || Symbol == "bOrbitRight")
                return FindFieldOfClass<UByteProperty>(APlayerController::StaticClass(),
                                                       ScriptName(Symbol.c_str()));
            return ActorField(Symbol);
        },
        Error);
}
