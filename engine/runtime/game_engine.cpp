// The game engine's construction, exit and serialisation, the players'
// viewports and controllers, and the audio subsystem's creation.
#include "core/base/trace.h"
#include "core/text/parse.h"
#include "engine/mesh/audio_subsystem.h"
#include "engine/render/render_interface.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/input.h"
#include "engine/runtime/net_session.h"
#include "engine/runtime/viewport.h"
#include "engine/world/level.h"

s32 GNetLaunchMode = 0;

UGameEngine::UGameEngine() : LastURL("")
{
    StatFps = 3;
}

void UGameEngine::Exit()
{
    UEngine::Exit();
    if (RenderDevice) DeleteObject(RenderDevice, 3);
    RenderDevice = nullptr;
}

void UGameEngine::Serialize(FArchive& Ar)
{
    UEngine::Serialize(Ar);
    Ar << reinterpret_cast<UObject*&>(Level) << reinterpret_cast<UObject*&>(EntryLevel);
}

s32 PlayerLaunchFlag(s32 Player)
{
    switch (GNetLaunchMode)
    {
    case 1:
        return Player == 0 ? 1 : 0;
    case 3:
    {
        // The hosting mark is not in the session image and the session's
        // reset clears it: after the relaunch it comes from the local peer's
        // master mark, which the image carries.
        FNetSession* Session = FNetSession::Get();
        FNetPeer* Local = Session ? Session->GetLocalPeer() : nullptr;
        if (Session) Session->SetHosting(Local && Local->IsMaster());
        const bool Hosting = Session && Session->IsHosting();
        return (Player == 0) == Hosting ? 1 : 0;
    }
    default:
        return Player == 0 ? 0 : 1;
    }
}

void UGameEngine::CreateViewports(const FURLRecord& URL)
{
    for (s32 i = 0; i < 2; i++)
    {
        UViewport* Viewport = GViewports[i];
        FString Error;
        GPlayerControllers[i] = Level->LoginViewportPlayer(Viewport, i, PlayerLaunchFlag(i), URL, Error);
        Viewport->Input->Init(Viewport);
        Viewport->OpenWindow();
        Viewport->SetInputMode(1, nullptr);
        Viewport->LocalInput = 1;
    }
}

void UEngine::CreateAudioSubsystem(UViewport* Viewport)
{
    AudioViewport = Viewport;
    if (!UseSound || !GEngineClient || appFindSwitch(appGetCommandLine(), "NOSOUND")) return;
    UClass* Class = LoadClass(UAudioSubsystem::StaticClass(), nullptr, "ini:Engine.Engine.AudioDevice",
                              nullptr, LOAD_ReportMissing);
    check(Class);
    Audio = ::CreateObject<UAudioSubsystem>(Class, OUTER_Transient, FName(NAME_None), 0);
    if (!Audio->RegisterGlobalInstance())
    {
        DeleteObject(Audio, 3);
        Audio = nullptr;
    }
}
