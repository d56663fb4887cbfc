// Test support: a player controller that records its ticks, a viewport
// that records the input reads and the text written to it, and a client, for
// tests of the paused level tick, of the level's after-load steps and of the
// interactions. Every other slot answers neutrally. Also the
// player controller's script fields as a test lays them out.
#pragma once

#include "engine/actor/tests/support/test_actor.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"

#include <string>
#include <vector>

class ATestPlayerController : public TNeutralActorSlots<APlayerController>
{
    DECLARE_CLASS(ATestPlayerController, APlayerController, 0, Core)
public:
    ATestPlayerController() {}
    s32 Tick(float DeltaTime, s32 TickType) override
    {
        (void)TickType;
        Ticks.push_back(DeltaTime);
        return 1;
    }
    std::vector<float> Ticks;
};

// An input object that records the events raised on it: each call's first
// parameter word read as a float (the delta of "PlayerInput").
class UTestInputObject : public UObject
{
    DECLARE_CLASS(UTestInputObject, UObject, 0, Core)
public:
    UTestInputObject() {}
    void CallEvent(UFunction* Function, void* Parms) override
    {
        (void)Function;
        Deltas.push_back(Parms ? *static_cast<const float*>(Parms) : 0.0f);
    }
    std::vector<float> Deltas;
};

class UTestViewport : public UViewport
{
    DECLARE_CLASS(UTestViewport, UViewport, 0, Core)
public:
    UTestViewport() {}
    // The viewport of a client, made as the console client makes one.
    explicit UTestViewport(UClient* Client) : UViewport(Client) {}
    struct FInputRead
    {
        s32 Argument;
        float Delta;
    };
    void DestroyObject() override { UObject::DestroyObject(); }
    void ReadInput(s32 Argument, float DeltaSeconds) override { Reads.push_back({Argument, DeltaSeconds}); }
    void ClearInputAxes() override { Reads.push_back({-1, 0.0f}); }
    void ViewportSlot31() override {}
    void ViewportSlot32() override {}
    void ViewportSlot33() override {}
    s32 IsFocused() override { return 1; }
    void ViewportSlot44() override {}
    void ViewportSlot45() override {}
    void ViewportSlot46() override {}
    void OpenWindow() override {}
    void CloseWindow() override {}
    void PlatformReadInput(s32, s32) override {}
    void ViewportSlot50() override {}
    void CaptureMouseInput(s32) override {}
    void Repaint(s32) override {}
    s32 Exec(const char*, FOutputDevice&, void*) override { return 0; }
    using UViewport::Serialize;
    void Serialize(const char* Text, FName) override { Output.emplace_back(Text); }
    std::vector<FInputRead> Reads;   // a clear of the axes is noted as argument -1
    std::vector<std::string> Output; // the text written to the viewport as an output device
};

// A client whose platform slots do nothing and whose commands are the base
// client's; its viewports are the test's.
class UTestClient : public UClient
{
    DECLARE_CLASS(UTestClient, UClient, 0, Core)
public:
    UTestClient() {}
    void Init(UEngine* InEngine) override { UClient::Init(InEngine); }
    void ClientSlot33() override {}
    void ClientSlot34() override {}
    void RepaintAllViewports() override {}
    s32 Exec(const char* Command, FOutputDevice& Ar) override { return UClient::Exec(Command, Ar); }
    UViewport* NewViewport(FName) override { return nullptr; }
    void ClientSlot38() override {}
    void ClientSlot39() override {}
    UViewport* GetActiveViewport() override { return nullptr; }
};

// The controller's script fields as the game lays them out: a pawn, the flag
// word, the two command objects and the fields the viewport reads, set by the
// test.
class FTestControllerAccess : public FPlayerControllerAccess
{
public:
    AActor* GetPawn(APlayerController*) override { return Pawn; }
    u32* GetFlagWord(APlayerController*) override { return &Flags; }
    UObject* GetCommandObject(APlayerController*, s32 Index) override { return Objects[Index]; }
    s32* GetRenderMap(APlayerController*) override { return &RenderMap; }
    u32* GetRenderRequest(APlayerController*) override { return &RenderRequest; }
    float* GetOverlayAmount(APlayerController*) override { return &OverlayAmount; }
    u32* GetSaveLoadStatus(APlayerController*) override { return &SaveLoadStatus; }
    u32* GetSaveLoadRequest(APlayerController*) override { return &SaveLoadRequest; }
    s32* GetSaveLoadParameter(APlayerController*) override { return &SaveLoadParameter; }
    AActor* Pawn = nullptr;
    u32 Flags = 0;
    UObject* Objects[2] = {};
    s32 RenderMap = 0;
    u32 RenderRequest = 0;
    float OverlayAmount = 0.0f;
    u32 SaveLoadStatus = 0;
    u32 SaveLoadRequest = 0;
    s32 SaveLoadParameter = 0;
};
