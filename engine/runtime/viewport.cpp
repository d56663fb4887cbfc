// The viewport and client base classes: the client's display commands and
// configuration, the viewport's construction and destruction, its frame
// bracket (lock, unlock, present), input reading and the player's command
// chain with its command files.
#include "engine/runtime/viewport.h"

#include "core/base/launcher_services.h"
#include "core/base/little_endian.h"
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "core/object/class.h"
#include "core/object/factory.h"
#include "core/object/properties.h"
#include "core/io/file_manager.h"
#include "core/object/utility_classes.h"
#include "core/text/localize.h"
#include "core/text/output_device.h"
#include "core/text/parse.h"
#include "engine/actor/map_list.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/render/canvas.h"
#include "engine/render/render_interface.h"
#include "engine/runtime/devices.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/input.h"
#include "engine/runtime/input_actions.h"
#include "engine/runtime/start_errors.h"
#include "engine/gameplay/pawn.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"

#include <algorithm>
#include <cstring>

s32 GShadowDetail = 1;

namespace
{
// How deep command files may run one another.
constexpr s32 kMaxCommandFileDepth = 16;
// How many lines one outermost command file may run, its nested files included.
constexpr s32 kMaxCommandFileLines = 4096;

FName NameOf(const char* Text)
{
    return FName::FromText(Text, 1);
}

// An object of the class "Engine.Engine" names under Key, in the transient
// package with no name.
template <class T> T* MakeConfiguredObject(UClass* BaseClass, const char* Key)
{
    UClass* Class = LoadRequiredIniClass(BaseClass, Key);
    return ::CreateObject<T>(Class, OUTER_Transient, FName(NAME_None), 0);
}

// A command file name stays below the data root: no device, no absolute
// path and no ".." component.
bool IsDataRootName(const char* Name)
{
    // The colon test covers a device anywhere in the name, and an empty name is refused as well:
    // "scripts/run.txt" passes, "../run.txt" and "C:run.txt" do not.
    return *Name && *Name != '/' && *Name != '\\' && !std::strchr(Name, ':') && !PathLeavesItsFolder(Name);
}

// "+" steps the value by 0.1 and wraps to 0 from 0.9 on; a number is
// clamped to [0, Max]; nothing gives 0.5.
void SetDisplayValue(float& Value, const char* Rest, float Max)
{
    // A step needs no clamp, as it starts below 0.9 and ends below 1.0: 0.85 becomes 0.95, and the
    // next step gives 0. A contrast of 1.5, set as a number, also steps to 0.
    if (*Rest == '+')
        Value = Value < 0.9f ? Value + 0.1f : 0.0f;
    else if (*Rest)
        Value = std::clamp(appAtof(Rest), 0.0f, Max);
    else
        Value = 0.5f;
}
} // namespace

// ---------------------------------------------------------------------------
// The client.

UClient::UClient()
{
    GClient = this;
}

// Registers members as config properties of the class, with offsets measured on this very
// instance. The Details enum is made before the byte properties that refer to it, and Exec later
// saves by the CPF_Config flag given here.
void UClient::StaticConstructor()
{
    UClass* Class = GetClass();
    Class->ClassConfigName = NameOf("System");
    auto OffsetOf = [this](const void* Member)
    { return s32(static_cast<const u8*>(Member) - reinterpret_cast<const u8*>(this)); };
    // The two flag words lie just before WindowedViewportX.
    const s32 FlagWords = OffsetOf(&WindowedViewportX) - 2 * s32(sizeof(u32));

    // A detail byte is an index into this list, from 0 for "High" to 3 for "Ultra Low", so the
    // order must hold.
    UEnum* Details = new (Class, NameOf("Details"), OF_Public) UEnum(nullptr);
    for (const char* Value : {"High", "Medium", "Low", "Ultra Low"})
        Details->Names.AddItem(NameOf(Value));
    Class->AddCppField(Details);

    auto Int = [&](const char* Name, s32& Member, const char* Category)
    {
        new (Class, NameOf(Name), OF_Public)
            UIntProperty(EC_CppProperty, OffsetOf(&Member), Category, CPF_Config);
    };
    auto Float = [&](const char* Name, float& Member, const char* Category)
    {
        new (Class, NameOf(Name), OF_Public)
            UFloatProperty(EC_CppProperty, OffsetOf(&Member), Category, CPF_Config);
    };
    auto Bool = [&](const char* Name, s32 Offset, u32 Mask) {
        new (Class, NameOf(Name), OF_Public)
            UBoolProperty(EC_CppProperty, Offset, "Display", CPF_Config, Mask);
    };
    auto Byte = [&](const char* Name, u8& Member)
    {
        new (Class, NameOf(Name), OF_Public)
            UByteProperty(EC_CppProperty, OffsetOf(&Member), "Display", CPF_Config, Details);
    };
    Int("WindowedViewportX", WindowedViewportX, "Client");
    Int("WindowedViewportY", WindowedViewportY, "Client");
    Int("FullscreenViewportX", FullscreenViewportX, "Client");
    Int("FullscreenViewportY", FullscreenViewportY, "Client");
    Float("MipFactor", MipFactor, "Client");
    Float("Brightness", Brightness, "Display");
    Float("Contrast", Contrast, "Display");
    Float("Gamma", Gamma, "Display");
    Bool("CaptureMouse", FlagWords, 0x1);
    Byte("TextureDetail", TextureDetail);
    Byte("SkinDetail", SkinDetail);
    // Linking gives consecutive booleans of the field list (the reverse of
    // this order) consecutive bits of one word: the five display switches
    // are registered together, last first, so their bits are the members'.
    Bool("NoFractalAnim", FlagWords + 4, 0x10);
    Bool("NoDynamicLights", FlagWords + 4, 0x8);
    Bool("Decals", FlagWords + 4, 0x4);
    Bool("NoLighting", FlagWords + 4, 0x2);
    Bool("ScreenFlashes", FlagWords + 4, 0x1);
    Float("MinDesiredFrameRate", MinDesiredFrameRate, "Display");
}

void UClient::DestroyObject()
{
    if (GClient == this) GClient = nullptr;
    UObject::DestroyObject();
}

void UClient::Init(UEngine* InEngine)
{
    Engine = InEngine;
}

void UClient::FlushViewports(s32 Flag)
{
    (void)Flag;
    for (s32 i = 0; i < Viewports.Num(); i++)
        if (URenderDevice* Device = Viewports[i]->RenderDevice) Device->Flush(Viewports[i]);
}

void UClient::ApplyDisplaySettings()
{
    for (s32 i = 0; i < Viewports.Num(); i++)
        if (URenderDevice* Device = Viewports[i]->RenderDevice) Device->UpdateDisplaySettings(Viewports[i]);
}

void UClient::ForwardDisplayCall()
{
    for (s32 i = 0; i < Viewports.Num(); i++)
        if (URenderDevice* Device = Viewports[i]->RenderDevice) Device->DisplayCall();
}

// Returns 1 for a command it consumed and 0 for any other. "BRIGHTNESS 3" stores 1.0, "CONTRAST 3"
// stores 2.0 and either word alone stores 0.5; the value is applied through the engine, if there
// is one, and then saved.
s32 UClient::Exec(const char* Command, FOutputDevice& Ar)
{
    (void)Ar;
    const char* Cursor = Command;
    if (ParseCommandWord(Cursor, "BRIGHTNESS"))
        SetDisplayValue(Brightness, Cursor, 1.0f);
    else if (ParseCommandWord(Cursor, "CONTRAST"))
        SetDisplayValue(Contrast, Cursor, 2.0f);
    else
        return 0;
    if (Engine) Engine->ApplyDisplaySettings();
    UObject::SaveConfig(this, CPF_Config);
    return 1;
}

// ---------------------------------------------------------------------------
// The viewport.

UViewport::UViewport(UClient* InClient)
{
    // The client must also be the outer object, because DestroyObject and Exec find the client
    // through GetOuter.
    check(InClient && GetOuter() == InClient);
    ViewportNames[0] = ViewportNames[1] = FName(NAME_None);
    ViewportBytes[0] = ViewportBytes[1] = 0;
    InClient->Viewports.AddItem(this);
    LocalInput = 0;

    // Both classes exist before any object is made.
    UCanvas::StaticClass();
    UInput::StaticClass();
    Canvas = MakeConfiguredObject<UCanvas>(UCanvas::StaticClass(), "ini:Engine.Engine.Canvas");
    Canvas->Init(this);
    UClass* FirstClass = LoadRequiredIniClass(UInput::StaticClass(), "ini:Engine.Engine.Input");
    UClass* SecondClass = LoadRequiredIniClass(UInput::StaticClass(), "ini:Engine.Engine.Input2");
    FirstInput = ::CreateObject<UInput>(FirstClass, OUTER_Transient, FName(NAME_None), 0);
    SecondInput = ::CreateObject<UInput>(SecondClass, OUTER_Transient, FName(NAME_None), 0);
    Input = FirstInput;

    LastPresentTime = appClockSeconds();
    for (FVector& V : SceneVectors)
        V = FVector{0.0f, 0.0f, 0.0f, 0.0f};
    SceneInts[0] = SceneInts[1] = SceneInts[2] = 0;
    WholeLevel = ConstructedInt = 0;
    ScaleX = ScaleY = 1.0f;
    ConstructedFour = 4;
    Letterbox = 0;
    LetterboxRatio = 1.66f;

    InteractionMaster = InClient->InteractionMaster;
    if (InteractionMaster) Console = InteractionMaster->GetConsole();

    // These have to be null before SetInputMode, whose first step is CloseReplay: it would close
    // and free whatever the pointers held.
    RecordInput = 0;
    ReplayReader = nullptr;
    ReplayCursor = ReplayCount = 0;
    ReplayWords = nullptr;
    SetInputMode(INPUTMODE_LocalPad, nullptr);
}

// Lets go of what is tied to the viewport before the object itself ends: audio, window, input,
// console, canvas and render device, then the client's list and the replay. UPlayer::DestroyObject
// comes last and deals with the player's actors.
void UViewport::DestroyObject()
{
    UClient* Client = UClient::CastObject(GetOuter());
    UEngine* Engine = Client ? Client->Engine : nullptr;
    if (Engine)
    {
        if (Engine->Audio && Engine->Audio->GetViewport() == this) Engine->Audio->Init(nullptr);
        Engine->AudioViewport = nullptr;
    }
    CloseWindow();

    if (Input) UObject::DeleteObject(Input, 3);
    Input = nullptr;
    // The console comes from the interaction master and may be shared by
    // the client's viewports: the last one that holds it deletes it, once.
    if (Console)
    {
        bool Shared = false;
        // With two viewports on one console, the first to go finds the other holding it and only
        // drops its own pointer; the second finds no other holder and deletes it.
        for (s32 i = 0; Client && i < Client->Viewports.Num(); i++)
            Shared |= Client->Viewports[i] != this && Client->Viewports[i]->Console == Console;
        if (!Shared) UObject::DeleteObject(Console, 3);
        Console = nullptr;
    }
    if (Canvas) UObject::DeleteObject(Canvas, 3);
    Canvas = nullptr;

    if (RenderDevice)
    {
        // The device is told that this viewport leaves, but is deleted only if it is not the
        // engine's own, which the engine still points to.
        RenderDevice->Exit(this);
        if (!Engine || RenderDevice != Engine->RenderDevice) UObject::DeleteObject(RenderDevice, 3);
        RenderDevice = nullptr;
    }
    if (Client)
        while (Client->Viewports.RemoveItem(this) > 0)
        {
        }
    CloseReplay();
    UPlayer::DestroyObject();
}

void UPlayer::DestroyObject()
{
    if (GMainLoopRunning && Actor)
    {
        APlayerController* Controller = Actor;
        // The back link is cut first, so code reached from DestroyActor does not find a player
        // that is going away. The pawn is destroyed before the controller through which it is
        // found.
        Controller->Player = nullptr;
        ULevel* Level = Controller->Level;
        if (Controller->Pawn && Level) Level->DestroyActor(Controller->Pawn, 0);
        // A keep word of 20 or 21 leaves the controller in the level; another value, or no word at
        // all, has it destroyed. Actor is cleared in both cases.
        const s32* Keep = GPlayerControllerAccess->GetKeepWord(Controller);
        if (Level && (!Keep || (*Keep != 20 && *Keep != 21))) Level->DestroyActor(Controller, 0);
        Actor = nullptr;
    }
    UObject::DestroyObject();
}

// May be called repeatedly, as each pointer is tested and then cleared. It also resets
// RecordInput, so a caller that wants to record must set the flag afterwards.
void UViewport::CloseReplay()
{
    if (ReplayReader)
    {
        ReplayReader->Close();
        delete ReplayReader;
        ReplayReader = nullptr;
    }
    if (ReplayWords) GAllocator->Free(ReplayWords);
    ReplayWords = nullptr;
    ReplayCursor = ReplayCount = 0;
    RecordInput = 0;
}

// Ends the running replay first, then loads the new one whole into memory. If the file cannot be
// opened, holds no full word or fails to read, the mode stays set but ReplayCount stays 0, and
// ReadReplayWord returns 0.
void UViewport::SetInputMode(s32 Mode, const char* FileName)
{
    CloseReplay();
    InputMode = Mode;
    if (Mode != INPUTMODE_Replay || !FileName || !*FileName) return;
    ReplayReader = GFileManagerMain->CreateFileReader(FileName, 0, GSilentDevice);
    if (!ReplayReader) return;
    const s32 Size = ReplayReader->TotalSize();
    // Whole words only: 10 bytes give 2 words and the last 2 bytes are ignored.
    const s32 Count = Size > 0 ? Size / 4 : 0;
    if (!Count) return;
    // The words are read as bytes and turned into host words one by one.
    u8* Bytes = static_cast<u8*>(GAllocator->Malloc(u32(Count) * 4, "ReplayWords"));
    if (!Bytes) return;
    ReplayReader->Serialize(Bytes, Count * 4);
    if (ReplayReader->GetError())
    {
        GAllocator->Free(Bytes);
        return;
    }
    ReplayWords = reinterpret_cast<u32*>(Bytes);
    // The conversion can work in place because word i is read from the same four bytes it is
    // written to, so no later word is disturbed.
    for (s32 i = 0; i < Count; i++)
        ReplayWords[i] = appReadLittleU32(Bytes + 4 * i);
    ReplayCount = Count;
}

// Gives 0 while recording, without a replay and past the end; a zero word in the file looks the
// same to the caller.
u32 UViewport::ReadReplayWord()
{
    if (RecordInput || !ReplayWords || ReplayCursor >= ReplayCount) return 0;
    return ReplayWords[ReplayCursor++];
}

void UViewport::ReadInput(s32 Argument, float DeltaSeconds)
{
    (void)DeltaSeconds;
    if (!GInputEnabled) return;
    PlatformReadInput(0, Argument);
    if (Input) Input->ProcessHeldKeys(*GLogDevice);
}

void UViewport::ClearInputAxes()
{
    if (Input) Input->ClearAxes(*GLogDevice);
}

void UViewport::Message(const char* Text, u32 Duration)
{
    if (InteractionMaster) InteractionMaster->ProcessMessage(Text, float(Duration));
}

// Starts a frame: stamps the time, sets the flags anew and asks the device for the interface that
// PostSceneStep and Unlock use. FrameCount rises even when this fails; the result is 0 without a
// device or when the device gives no interface.
s32 UViewport::Lock(s32 HitTesting, void* HitData)
{
    LockTime = appClockSeconds();
    HitTestLock = HitTesting ? 1 : 0;
    const s32* RenderMap = Actor ? GPlayerControllerAccess->GetRenderMap(Actor) : nullptr;
    FrameFlags = RenderMap && (*RenderMap == 2 || *RenderMap == 4) ? 0x10000 : 0;
    FrameCount++;
    RenderInterface = RenderDevice ? RenderDevice->Lock(this, HitTesting, HitData) : nullptr;
    LockWord = 16;
    return RenderInterface != nullptr;
}

void UViewport::Unlock()
{
    if (RenderDevice) RenderDevice->Unlock(RenderInterface);
}

void UViewport::Present()
{
    if (RenderDevice) RenderDevice->Present(this);
    PresentWord = 0;
    // Takes the time of Lock, not of this call, so the value marks the frame's start.
    LastPresentTime = LockTime;
}

void UViewport::PostSceneStep()
{
    // The step draws through the interface, so it belongs between a successful Lock and Unlock. A
    // hit-test pass returns here and leaves a pending render request untouched for a later frame.
    if (HitTestLock || SkipPostScene || !Actor || !RenderInterface) return;
    // Bit 0 is a one-time request, cleared once handled while the other bits stay: 0x3 becomes
    // 0x2.
    if (u32* Request = GPlayerControllerAccess->GetRenderRequest(Actor); Request && (*Request & 0x1))
    {
        RenderInterface->HandleRenderRequest();
        *Request &= ~u32(0x1);
    }
    if (const float* Amount = GPlayerControllerAccess->GetOverlayAmount(Actor); Amount && *Amount > 0.0039f)
        RenderInterface->DrawOverlay();
}

// Offers the command to one handler after another and stops at the first that takes it: input,
// network, render device, the two commands here, the console and last the viewport's own exec
// functions. With CompiledActions set, a console function is added to that list as an action
// instead of being run.
s32 UViewport::Exec(const char* Command, FOutputDevice& Ar, void* CompiledActions)
{
    s32 TriggerMode = 0;
    if (Input)
    {
        if (Input->Exec(Command, Ar, CompiledActions)) return 1;
        TriggerMode = Input->CurrentEvent;
    }
    if (!Actor) return 0;

    UClient* Client = UClient::CastObject(GetOuter());
    UEngine* Engine = Client ? Client->Engine : nullptr;
    if (Engine && Engine->NetworkDevice && Engine->NetworkDevice->ExecNetwork(Command, Ar)) return 1;
    if (RenderDevice && RenderDevice->Exec(Command, Ar, CompiledActions, TriggerMode)) return 1;

    const char* Cursor = Command;
    if (ParseCommandWord(Cursor, "SHADOWS"))
    {
        if (CompiledActions) return KeepCommandForKeyEvents(CompiledActions, TriggerMode, Command);
        GShadowDetail = appAtoi(Cursor);
        return 1;
    }
    if (ParseCommandWord(Cursor, "EXEC"))
    {
        char FileName[65];
        if (ReadTextToken(Cursor, FileName, sizeof(FileName), 0)) ExecMacro(FileName, Ar, CompiledActions);
        return 1;
    }
    if (Console)
    {
        UObject* Pawn = GPlayerControllerAccess->GetPawn(Actor);
        UFunction* Function = nullptr;
        FString Parms;
        // The last argument is 1 to run the function now and 0 to only look it up; in the second
        // case Function and Parms supply the action built below.
        if (Console->FindOrRunExecFunction(Command, Ar, Pawn, &Function, &Parms, CompiledActions ? 0 : 1))
        {
            if (CompiledActions)
            {
                check(Input != NULL);
                static_cast<FInputActionList*>(CompiledActions)
                    ->AddItem(MakeExecFunctionAction(TriggerMode, Console, TARGET_Stored, Function, Pawn,
                                                     TARGET_Pawn, *Parms));
            }
            return 1;
        }
    }
    return UInput::ExecFunction(this, Command, Ar, CompiledActions, TriggerMode);
}

void UViewport::ExecMacro(const char* FileName, FOutputDevice& Ar, void* CompiledActions)
{
    // Command files may run one another, but a file that is already running
    // is not run again (a ring would recurse until the stack ran out), the
    // nesting stops at kMaxCommandFileDepth, and one outermost EXEC runs at
    // most kMaxCommandFileLines lines in all: a few lines that each run the
    // next file of a chain would otherwise multiply at every level.
    static const char* Running[kMaxCommandFileDepth];
    // Static, because nested files arrive here through Exec and must see the outer call's depth
    // and line budget.
    static s32 Depth = 0;
    static s32 LinesLeft = 0;
    if (Depth >= kMaxCommandFileDepth)
    {
        Ar.CategoryPrintf(FName(NAME_ExecWarning), "%s: command files nest too deep", FileName);
        return;
    }
    for (s32 i = 0; i < Depth; i++)
        if (appStricmp(Running[i], FileName) == 0)
        {
            Ar.CategoryPrintf(FName(NAME_ExecWarning), "%s: command file is already running", FileName);
            return;
        }
    // Only the outermost call refills the budget. If its third line runs a file of 100 plain
    // lines, 4096 - 3 - 100 = 3993 lines remain.
    if (Depth == 0)
        LinesLeft = kMaxCommandFileLines;
    else if (LinesLeft <= 0)
        return;
    // Command files come from bindings and script: only files below the data
    // root are read.
    UTextBuffer* Text = IsDataRootName(FileName)
                            ? ImportObject<UTextBuffer>(reinterpret_cast<UObject*>(GTransientPackage),
                                                        FName(NAME_None), 0, FileName, GFeedback)
                            : nullptr;
    if (!Text)
    {
        // The localised text fills its placeholder; it is never a format.
        char Message[512];
        appFillPlaceholders(Message, sizeof(Message), LocalizeError("FileNotFound", "Core"), &FileName, 1);
        Ar.CategoryPrintf(FName(NAME_ExecWarning), "%s", Message);
        return;
    }
    // Cursor points into the text's buffer while commands run; the root set keeps garbage
    // collection from taking the object in the meantime.
    UObject::AddToRootSet(Text);
    const char* Cursor = *Text->BufferText;
    char Line[256];
    // Stores the pointer, not a copy: the caller's name has to last until this call returns, as
    // the buffer in Exec does.
    Running[Depth++] = FileName;
    while (ReadLine(Cursor, Line, sizeof(Line), 0))
    {
        if (LinesLeft <= 0)
        {
            Ar.CategoryPrintf(FName(NAME_ExecWarning), "%s: command files run too many lines", FileName);
            break;
        }
        LinesLeft--;
        Exec(Line, Ar, CompiledActions);
    }
    // The break above also lands here, so Depth falls back however the loop ends; a missed step
    // would lower the nesting limit for good.
    Depth--;
    UObject::RemoveFromRootSet(Text);
    UObject::DeleteObject(Text, 3);
}
