// The player controller's binding to its player and its script natives: the
// view target, travel, the URL options, console commands, the clipboard, the
// tuning tool and the conversions between screen and world points.
#include "core/base/runtime_helpers.h"
#include "engine/actor/actor_events.h"
#include "core/base/trace.h"
#include "engine/actor/actor_natives.h"
#include "engine/render/render_view.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/input.h"
#include "engine/gameplay/pawn.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"

namespace
{
// A screen position alone fixes a line of sight, not a point. ScreenPointToWorld passes this depth
// to the deprojection to pick one point on that line.
constexpr float kScreenPointDepth = 150.0f;
const char* const kDefaultPlayerSection = "DefaultPlayer";
const char* const kUserConfig = "User";

// The result is null both for an actor without a level and for a level whose engine is not a
// UGameEngine, so callers need a single test.
UGameEngine* GameEngineOf(AActor* Actor)
{
    return Actor->Level ? UGameEngine::CastObject(Actor->Level->Engine) : nullptr;
}

// A value saved into the user's configuration stays one value on one line:
// line breaks, section brackets and '=' would start new lines, sections or
// keys there.
FString ConfigSafeValue(const char* Text)
{
    // Unwanted characters are dropped, not escaped, and the rest keep their order: "A=b[1]"
    // becomes "Ab1". Text must not be null, since the loop reads it at once.
    FString Safe;
    for (const char* C = Text; *C; C++)
        if (*C != '\n' && *C != '\r' && *C != '[' && *C != ']' && *C != '=')
        {
            // The append takes a C string, so the single character needs its own terminator.
            const char One[2] = {*C, 0};
            Safe += One;
        }
    return Safe;
}
} // namespace

void APlayerController::SetPlayer(UPlayer* InPlayer)
{
    // The former controller lets go before this one takes over, so two controllers do not share
    // the player. The order also matters when the player is already bound to this controller: the
    // line then clears this->Player, and the next one sets it again.
    if (InPlayer->Actor) InPlayer->Actor->Player = nullptr;
    Player = InPlayer;
    InPlayer->Actor = this;
    // The event is raised last, so that its handler finds Player and Actor already linked. Players
    // that are not viewports get no input set-up.
    if (UViewport::CastObject(InPlayer)) RaiseNamedEvent(this, "InitInputSystem");
}

void APlayerController::ProjectWorldPoint(FVector& ScreenPoint, const FVector& WorldPoint,
                                          const FVector& CameraLocation, const FRotator& CameraRotation)
{
    // The view is the player's screen: without a viewport there is none.
    UViewport* Viewport = UViewport::CastObject(Player);
    if (!Viewport)
    {
        // The output is written on this path too, because execWorldPointToScreen passes in an
        // uninitialised vector and returns whatever it holds.
        ScreenPoint = kZeroVector;
        return;
    }
    // Location and rotation come from the caller, but the field of view is the controller's own.
    const FPlane Pixel =
        ProjectToCanvas(Viewport, this, CameraLocation, CameraRotation, FieldOfView, WorldPoint);
    ScreenPoint = {Pixel.X, Pixel.Y, Pixel.Z, Pixel.W};
}

u32 APlayerController::execConsoleCommand(FScriptFrame& Stack, void* Result)
{
    // Parameters are read from Stack in the order the script passes them, and FinishParms follows
    // the last one. The natives here keep to that before doing any work or returning early. A read
    // that is moved or left out would make the later ones take the wrong values.
    const FTextOperand Command(Stack);
    FinishParms(Stack);
    FCollectingOutputDevice Output;
    // The viewport gets the command first, and the level's engine is asked when the player has no
    // viewport. With neither, nothing runs and the script still receives the device's text as its
    // result.
    if (UViewport* Viewport = UViewport::CastObject(Player))
        Viewport->Exec(Command.Text, Output, nullptr);
    else if (Level && Level->Engine)
        Level->Engine->Exec(Command.Text, Output, nullptr, 0);
    return WriteString(Result, *Output.Collected);
}
IMPLEMENT_NATIVE(APlayerController, ConsoleCommand, -1)

u32 APlayerController::execGetEntryLevel(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    AActor* First = nullptr;
    if (UGameEngine* Engine = GameEngineOf(this))
    {
        // Without a separate entry level the engine's current level stands in for it. If that is
        // missing as well, the script gets a null actor.
        ULevel* Entry = Engine->EntryLevel ? Engine->EntryLevel : Engine->Level;
        if (Entry) First = Entry->LevelInfoActor();
    }
    return WriteResult(Result, First);
}
IMPLEMENT_NATIVE(APlayerController, GetEntryLevel, 894)

u32 APlayerController::execResetKeyboard(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    UViewport* Viewport = UViewport::CastObject(Player);
    // The reset is given the class of the input object, not the object itself.
    if (Viewport && Viewport->Input) UObject::ResetConfig(Viewport->Input->GetClass());
    return NR_NoValue;
}
IMPLEMENT_NATIVE(APlayerController, ResetKeyboard, 802)

u32 APlayerController::execSetViewTarget(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    AActor* Target = ReadParamOr<AActor*>(Stack, nullptr);
    FinishParms(Stack);
    // A null target means "back to the default": the pawn, or the controller itself when there is
    // no pawn or the pawn is marked deleted. ViewTarget is therefore not null afterwards, which
    // the log line below relies on.
    if (!Target) Target = (!Pawn || (Pawn->RuntimeFlags & RF_Deleted)) ? static_cast<AActor*>(this) : Pawn;
    ViewTarget = Target;
    char Path[1024];
    GLogDevice->Printf("Setting view target to %s", UObject::GetObjectPath(ViewTarget, Path));
    return NR_NoValue;
}
IMPLEMENT_NATIVE(APlayerController, SetViewTarget, 895)

u32 APlayerController::execClientTravel(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FTextOperand URL(Stack);
    const u8 TravelType = ReadParamOr<u8>(Stack, 0);
    const u32 bItems = ReadParamOr<u32>(Stack, 0);
    FinishParms(Stack);
    // RequestTravel takes the items flag before the travel type, the reverse of the order in which
    // the script passes them. Both are integers, so a mix-up could go unnoticed by the compiler.
    if (Player && Level && Level->Engine)
        Level->Engine->RequestTravel(Player, URL.Text, bItems, TravelType, nullptr);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(APlayerController, ClientTravel, 896)

u32 APlayerController::execUpdateURL(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FTextOperand Option(Stack);
    const FTextOperand Value(Stack);
    const u32 bSaveDefault = ReadParamOr<u32>(Stack, 0);
    FinishParms(Stack);
    UGameEngine* Engine = GameEngineOf(this);
    if (!Engine) return NR_NoValue;
    // A value bound for the configuration file is kept to one line there.
    const FString Kept = bSaveDefault ? ConfigSafeValue(Value.Text) : FString(Value.Text);
    // The option is handed over as one "name=value" text: "Name" and "Bob" give "Name=Bob".
    FString Text = Option.Text;
    Text += "=";
    Text += Kept;
    Engine->LastURL.SetOption(*Text);
    // This call gets the option's name but no value, so SetOption has to put the value into
    // LastURL first. Without bSaveDefault the change stays in LastURL.
    if (bSaveDefault) Engine->LastURL.WriteOptionToIni(kDefaultPlayerSection, Option.Text, kUserConfig);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(APlayerController, UpdateURL, 803)

u32 APlayerController::execGetDefaultURL(FScriptFrame& Stack, void* Result)
{
    const FTextOperand Option(Stack);
    FinishParms(Stack);
    // The answer comes from a fresh record filled from the configuration, not from LastURL. A
    // value set through UpdateURL without bSaveDefault does not show up here.
    FURLRecord Defaults(nullptr);
    Defaults.ReadOptionsFromIni(kDefaultPlayerSection, kUserConfig);
    // The name is matched with its "=", so a longer name does not match.
    FString Prefix = Option.Text;
    Prefix += "=";
    return WriteString(Result, Defaults.FindOptionValue(*Prefix, ""));
}
IMPLEMENT_NATIVE(APlayerController, GetDefaultURL, 897)

u32 APlayerController::execCopyToClipboard(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FTextOperand Text(Stack);
    FinishParms(Stack);
    appClipboardCopy(Text.Text);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(APlayerController, CopyToClipboard, 898)

u32 APlayerController::execPasteFromClipboard(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    const FString Text = appClipboardPaste();
    return WriteString(Result, *Text);
}
IMPLEMENT_NATIVE(APlayerController, PasteFromClipboard, 899)

u32 APlayerController::execConnectDialer(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    // The tool is an optional hook; while the pointer is null the native does nothing.
    if (GConnectTuningTool) GConnectTuningTool(1);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(APlayerController, ConnectDialer, 900)

u32 APlayerController::execNotifyViewPoint(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // The pawn's placement is the fallback for parameters the script leaves out. Without a pawn
    // the fallbacks are the zero vector and a default rotation.
    const FVector PawnLocation = Pawn ? Pawn->Location : kZeroVector;
    const FRotator PawnRotation = Pawn ? Pawn->Rotation : FRotator{};
    u8 LocalLocation[16], LocalRotation[16];
    const FVector Location = ReadStructRefAs<FVector>(Stack, LocalLocation, &PawnLocation);
    const FRotator Rotation = ReadStructRefAs<FRotator>(Stack, LocalRotation, &PawnRotation);
    FinishParms(Stack);
    ViewPointHook(Location, Rotation);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(APlayerController, NotifyViewPoint, 1313)

u32 APlayerController::execScreenPointToWorld(FScriptFrame& Stack, void* Result)
{
    u8 LocalScreen[16], LocalLocation[16], LocalRotation[16];
    const FVector Screen = ReadStructRefAs<FVector>(Stack, LocalScreen);
    const FVector Location = ReadStructRefAs<FVector>(Stack, LocalLocation, &Screen);
    // The local Rotation hides the member of the same name, even within its own initialiser.
    // Without "this->" the fallback would point at the variable being initialised.
    const FRotator Rotation = ReadStructRefAs<FRotator>(Stack, LocalRotation, &this->Rotation);
    FinishParms(Stack);
    UViewport* Viewport = UViewport::CastObject(Player);
    if (!Viewport) return WriteResult(Result, kZeroVector);
    const FCanvasSizeScope Size(Viewport);
    // The view starts from the script's location and rotation, and PlayerCalcView may replace them
    // through the pointer. The deprojection must therefore come after the event and read from
    // View, not from the locals.
    FCalcViewParms View{nullptr, Location, Rotation};
    RaiseNamedEvent(this, "PlayerCalcView", &View);
    return WriteResult(Result,
                       DeprojectFromCanvas(Viewport, View.ViewActor, View.CameraLocation, View.CameraRotation,
                                           FieldOfView, Screen, kScreenPointDepth));
}
IMPLEMENT_INDEX_NATIVE(APlayerController, ScreenPointToWorld, 1213)

u32 APlayerController::execWorldPointToScreen(FScriptFrame& Stack, void* Result)
{
    u8 LocalWorld[16], LocalLocation[16], LocalRotation[16];
    const FVector World = ReadStructRefAs<FVector>(Stack, LocalWorld);
    const FVector Location = ReadStructRefAs<FVector>(Stack, LocalLocation, &World);
    const FRotator Rotation = ReadStructRefAs<FRotator>(Stack, LocalRotation, &this->Rotation);
    FinishParms(Stack);
    FVector Screen;
    // No PlayerCalcView event is raised on this path, unlike in ScreenPointToWorld: the point is
    // projected from the location and rotation exactly as given.
    ProjectWorldPoint(Screen, World, Location, Rotation);
    return WriteResult(Result, Screen);
}
IMPLEMENT_INDEX_NATIVE(APlayerController, WorldPointToScreen, 1214)
