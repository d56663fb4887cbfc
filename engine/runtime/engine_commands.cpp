// The engine's command language: the game engine's words (OPEN, TRAVEL,
// SAVEGAME, LOADGAME), the engine base's chain of handlers and statistics
// switches, and the engine slots that pass display calls, typed keys and key
// events on. Also the temporary-object holder and the server commandlet.
#include "engine/runtime/engine.h"

#include "core/core_startup.h"

#include "core/base/program_variant.h"
#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "core/memory/memory_stack.h"
#include "core/object/class.h"
#include "core/text/config_cache.h"
#include "core/text/localize.h"
#include "core/text/output_device.h"
#include "core/text/parse.h"
#include "engine/actor/map_list.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/render/render_interface.h"
#include "engine/gameplay/info.h"
#include "engine/runtime/input.h"
#include "engine/runtime/input_actions.h"
#include "engine/runtime/start_errors.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"

#include <cstring>

s32 GTravelStarted = 0;
s32 GOriginLaunch = 0;
s32 GStatRenderSaved = 0;
UGlobalTempObjects* GGlobalTempObjects = nullptr;
// An object of the heap a soft restart rebuilds; the next engine makes its own.
static const bool GGlobalTempObjectsForgotten =
    (appForgetAtRestart([] { GGlobalTempObjects = nullptr; }), true);

namespace
{
void Toggle(s32& Switch)
{
    Switch = Switch == 0 ? 1 : 0;
}

// The first viewport of the engine's client, or null.
UViewport* FirstViewport(UEngine* Engine)
{
    UClient* Client = Engine->Client;
    return Client && Client->Viewports.Num() > 0 ? Client->Viewports[0] : nullptr;
}

// "STAT <word>": 1 when the word is one of the switches.
s32 ExecStat(UEngine* E, const char* Cursor)
{
    if (ParseCommandWord(Cursor, "COLL"))
        Toggle(E->StatColl);
    else if (ParseCommandWord(Cursor, "ANIM"))
        Toggle(E->StatAnim);
    else if (ParseCommandWord(Cursor, "DEFAULT") || ParseCommandWord(Cursor, "RESET"))
    {
        E->StatAnim = E->StatRender = E->StatLight = E->StatSkinning = E->StatHardware = 0;
        E->StatMatinee = E->StatGame = E->StatMisc1 = E->StatMisc2 = E->StatColl = E->StatMisc3 = 0;
        E->StatResetDone = 1;
    }
    else if (ParseCommandWord(Cursor, "FPS"))
        E->StatFps = (E->StatFps + 1) % 5;
    else if (ParseCommandWord(Cursor, "RENDER"))
    {
        E->StatRender = (E->StatRender + 1) % 4;
        UViewport* Viewport = FirstViewport(E);
        s32* RenderMap =
            Viewport && Viewport->Actor ? GPlayerControllerAccess->GetRenderMap(Viewport->Actor) : nullptr;
        if (RenderMap) switch (E->StatRender)
            {
            case 1:
                GStatRenderSaved = *RenderMap;
                break;
            case 2:
                *RenderMap = 1;
                break;
            case 3:
                *RenderMap = 7;
                break;
            default:
                *RenderMap = GStatRenderSaved;
                break;
            }
    }
    else if (ParseCommandWord(Cursor, "LIGHT"))
        Toggle(E->StatLight);
    else if (ParseCommandWord(Cursor, "SKINNING"))
        Toggle(E->StatSkinning);
    else if (ParseCommandWord(Cursor, "HARDWARE"))
        Toggle(E->StatHardware);
    else if (ParseCommandWord(Cursor, "GAME"))
        E->StatGame = (E->StatGame + 1) % 6;
    else if (ParseCommandWord(Cursor, "XBOXMEM"))
        Toggle(E->StatMemory);
    else if (ParseCommandWord(Cursor, "MATINEE"))
        Toggle(E->StatMatinee);
    else
        return 0;
    return 1;
}

// The file of a SAVEGAME or LOADGAME line: "FILENAME=TEMP" the temporary
// save, no key the quick save, any other value is the file name itself
// (memory-card names such as "MC0:/Save.sav" among them). The name is not
// checked here: the file layer that opens it keeps every path inside its
// device's folder. False only when the quick or temporary save path was
// refused; a save folder that could not be made still gives its path (the
// save reports it).
bool SaveFileOf(const char* Line, FString& Out)
{
    FString Name;
    if (!ParseKeyString(Line, "FILENAME=", Name))
        MakeQuickSavePath(Out);
    else if (appStricmp(*Name, "TEMP") == 0)
        MakeTempSavePath(Out);
    else
    {
        Out = Name;
        return true;
    }
    return Out.Len() > 0;
}

// The game engine's own words, whose lines it carries out at once.
bool IsGameEngineWord(const char* Command)
{
    for (const char* Word : {"OPEN", "TRAVEL", "SAVEGAME", "LOADGAME"})
        if (const char* Cursor = Command; ParseCommandWord(Cursor, Word)) return true;
    return false;
}
} // namespace

// ---------------------------------------------------------------------------
// The engine base.

s32 UEngine::Exec(const char* Command, FOutputDevice& Ar, void* CompiledActions, s32 TriggerMode)
{
    // The handlers below carry a line out as soon as they recognise it. While
    // a key's binding compiles, the line is kept for the key's events instead
    // and runs down the viewport's chain then (a line that no handler knows
    // does nothing there, as when it is typed).
    if (CompiledActions) return KeepCommandForKeyEvents(CompiledActions, TriggerMode, Command);
    if (GSys && GSys->Exec(Command, Ar)) return 1;
    if (UObject::ExecObjectCommand(Command, Ar) || GCache.Exec(Command, Ar)) return 1;
    if (Client && Client->Exec(Command, Ar)) return 1;
    if (Audio && Audio->ExecCommand(Command, Ar)) return 1;
    const char* Cursor = Command;
    if (ParseCommandWord(Cursor, "STAT")) return ExecStat(this, Cursor);
    return 0;
}

void UEngine::Flush(s32 Flag)
{
    GCache.Flush();
    if (Client) Client->FlushViewports(Flag);
}

void UEngine::ApplyDisplaySettings()
{
    if (Client) Client->ApplyDisplaySettings();
}

void UEngine::ForwardDisplayCall()
{
    if (Client) Client->ForwardDisplayCall();
}

s32 UEngine::HandleTypedKey(UViewport* Viewport, s32 Key, u16 Character)
{
    (void)Viewport;
    if (!GMainLoopRunning || !Client || !Client->InteractionMaster) return 0;
    // The character goes on as a signed byte.
    return Client->InteractionMaster->ProcessKeyType(u8(Key), u16(s16(s8(Character))));
}

s32 UEngine::HandleInputEvent(UViewport* Viewport, s32 Key, s32 Action, float DeltaSeconds,
                              void* CompiledActions, s32 Context)
{
    if (!GMainLoopRunning || !Viewport || !Viewport->Input) return 0;
    UInput* Input = Viewport->Input;
    if (!Input->UpdateKeyState(Key, Action)) return 0;
    if (Client && Client->InteractionMaster && Client->InteractionMaster->ProcessUiKey(Key, Action, Context))
        return 1;
    return Input->ProcessKeyEvent(*GLogDevice, Key, Action, CompiledActions, DeltaSeconds) != 0;
}

// ---------------------------------------------------------------------------
// The game engine.

s32 UGameEngine::Exec(const char* Command, FOutputDevice& Ar, void* CompiledActions, s32 TriggerMode)
{
    // Travels and saves bound to a key wait for its events as well.
    if (CompiledActions && IsGameEngineWord(Command))
        return KeepCommandForKeyEvents(CompiledActions, TriggerMode, Command);
    const char* Cursor = Command;
    UViewport* First = FirstViewport(this);
    if (ParseCommandWord(Cursor, "OPEN"))
    {
        if (First) RequestTravel(First, Cursor, 0, 1, "");
        return 1;
    }
    if (ParseCommandWord(Cursor, "TRAVEL"))
    {
        FString URL;
        if (First && ParseKeyString(Cursor, "MAPNAME=", URL))
        {
            s32 Items = 0;
            ParseKeyBool(Cursor, "ITEMS=", Items);
            FString SaveName, Value;
            ParseKeyString(Cursor, "SAVEGAME=", SaveName);
            if (ParseKeyString(Cursor, "PlayerStartTag=", Value)) URL = URL + "?PlayerStartTag=" + Value;
            if (ParseKeyString(Cursor, "FORCESTART=", Value)) URL = URL + "?FORCESTART=" + Value;
            RequestTravel(First, *URL, Items, 0, *SaveName);
        }
        else if (First && FindKeyWord(Cursor, "ORIGINLAUNCHN="))
            GOriginLaunch = 1;
        return 1;
    }
    const bool Save = ParseCommandWord(Cursor, "SAVEGAME");
    if (Save || ParseCommandWord(Cursor, "LOADGAME"))
    {
        if (GTravelStarted) return 1;
        FString Path;
        if (!SaveFileOf(Cursor, Path)) return 1;
        SaveFileName = Path;
        (Save ? PendingSave : PendingLoad) = 1;
        // The single-player program hands the save path to its save hook at once.
        if (Save && GBuildSinglePlayer) SaveGameHook(*Path);
        return 1;
    }
    if (Level)
    {
        if (Level->Exec(Command, Ar)) return 1;
        ALevelInfo* Info = ALevelInfo::CastObject(Level->LevelInfoActor());
        AGameInfo* Game = Info ? Info->Game : nullptr;
        UFunction* Function = nullptr;
        FString Parms;
        if (Game && Game->FindOrRunExecFunction(Command, Ar, nullptr, &Function, &Parms, 0))
        {
            if (CompiledActions)
                static_cast<FInputActionList*>(CompiledActions)
                    ->AddItem(MakeExecFunctionAction(TriggerMode, Game, TARGET_Stored, Function, nullptr, -1,
                                                     *Parms));
            return 1;
        }
    }
    return UEngine::Exec(Command, Ar, CompiledActions, TriggerMode);
}

void UGameEngine::CaptureChange(UViewport* Viewport, u32 Flags)
{
    if (!Viewport) return;
    if (Flags & 0x8)
    {
        ALevelInfo* Info = Level ? ALevelInfo::CastObject(Level->LevelInfoActor()) : nullptr;
        if (Client && Client->Viewports.Num() == 1 && Info && !Viewport->IsFocused() &&
            Info->PauseState == 0 && !(Viewport->PlayerFlags & 0x2))
            Viewport->CaptureMouseInput(1);
    }
    else if ((Flags & 0x10) && Client && !Client->CaptureMouse)
        Viewport->CaptureMouseInput(0);
}

void UGameEngine::SetPointerPosition(UPlayer* Player, float X, float Y)
{
    if (!Player) return;
    Player->PointerX = X;
    Player->PointerY = Y;
}

u32 UGameEngine::MixChallenge(u32 Challenge)
{
    u32 Response = (Challenge * 0x9E3779B1u) ^ 0x5A17C3E5u;
    Response ^= Challenge >> 16;
    Response ^= Challenge << 16;
    return Response;
}

// ---------------------------------------------------------------------------
// Temporary objects.

void UGlobalTempObjects::ClearSlots()
{
    for (s32 i = 0; i < Slots.Num(); i++)
        *Slots[i] = nullptr;
    Slots.Empty();
}

void UGlobalTempObjects::Serialize(FArchive& Ar)
{
    UObject::Serialize(Ar);
    // Only the garbage collector's reference pass neither loads nor saves.
    if (!Ar.IsLoading() && !Ar.IsSaving()) ClearSlots();
}

void UGlobalTempObjects::DestroyObject()
{
    UObject::DestroyObject();
    ClearSlots();
}

// ---------------------------------------------------------------------------
// The server commandlet.

void UServerCommandlet::StaticConstructor()
{
    // Runs on default data, which is no constructed object: written through the bytes.
    u32& Flags = appObjectField(this, &UCommandlet::CommandletFlags);
    Flags = (Flags | 0x1 | 0x2 | 0x10) & ~u32(0x4 | 0x8);
}

s32 UServerCommandlet::Main(const char* Params)
{
    (void)Params;
    char Language[256];
    if (GConfigCache &&
        GConfigCache->GetString("Engine.Engine", "Language", Language, sizeof(Language), nullptr))
        UObject::SetLanguageExt(Language);
    UClass* EngineClass = LoadRequiredIniClass(UEngine::StaticClass(), "ini:Engine.Engine.GameEngine");
    UEngine* Engine = ::CreateObject<UEngine>(EngineClass, OUTER_Transient, FName(NAME_None), 0);
    Engine->Init();

    GMainLoopRunning = 1;
    float LastTick = appSystemSeconds();
    float MeasureStart = LastTick;
    s32 Ticks = 0;
    while (GMainLoopRunning && !GQuitRequested)
    {
        const float Now = appSystemSeconds();
        Engine->Tick(Now - LastTick);
        LastTick = Now;
        Ticks++;
        if (Now - MeasureStart > 1.0f)
        {
            Engine->MeasuredTickRate = float(Ticks) / (Now - MeasureStart);
            MeasureStart = Now;
            Ticks = 0;
        }
        const float Rate = Engine->GetTickRateLimit();
        if (Rate > 0.0f)
        {
            const float Wait = 1.0f / Rate - (appSystemSeconds() - Now);
            if (Wait > 0.0f) appSleep(Wait);
        }
    }
    GMainLoopRunning = 0;
    return 0;
}
