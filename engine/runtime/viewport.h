// Players, viewports and the client. UPlayer is what a player controller
// plays through; UViewport is the player's screen with its canvas, input
// objects, render device, lock state and pending travel; UClient is the
// viewport manager with the display settings. The console's client and
// viewport classes derive from these and fill the abstract slots.
//
// Costs: one client and one viewport per local player. Slots declared pure
// are the console client's and viewport's, or the viewport code's.
#pragma once

#include "core/containers/string.h"
#include "core/math/color.h"
#include "core/math/vector.h"
#include "core/object/object.h"

class APlayerController;
class FRenderInterface;
class UCanvas;
class UEngine;
class UInput;
class UInteraction;
class UInteractionMaster;
class URenderDevice;
class UViewport;
class FArchive;

// Where a viewport's pad input comes from each frame (UViewport::InputMode).
enum EInputMode : s32
{
    INPUTMODE_None = 0,       // nothing is read
    INPUTMODE_LocalPad = 1,   // the local pad, sampled
    INPUTMODE_PeerFrames = 2, // the network peer's frame input
    INPUTMODE_Replay = 3,     // the words of a replay file
};

// A player is also an output device: commands run for it write their
// answers to it (the interactions' console commands name a viewport as the
// output).
class UPlayer : public UObject, public FOutputDevice
{
    DECLARE_CLASS(UPlayer, UObject, CLASS_Abstract | CLASS_Config | 0x8, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UPlayer() {}
    // 9: while the main loop runs, lets go of the controller, destroying its
    // pawn and (unless the game keeps it) the controller.
    void DestroyObject() override;
    using UObject::Serialize;
    // The output device's text entry: the console viewport writes the text
    // to the program's debug output.
    void Serialize(const char* Text, FName Category) override = 0;

    APlayerController* Actor;
    UInteraction* Console;
    u32 PlayerFlags; // 0x2: set by the engine's capture rule
    float PointerX;  // the pointer position the engine's SetPointerPosition sets
    float PointerY;
    UInteractionMaster* InteractionMaster; // the client's, copied at construction
    TArray<UInteraction*> LocalInteractions;
    FString PlayerText;
};

// Texture detail groups: a texture's DetailGroup byte indexes the client's
// first-mip table.
constexpr s32 kTextureDetailGroups = 256;

class UClient : public UObject
{
    DECLARE_CLASS(UClient, UObject, CLASS_Abstract | CLASS_Config, Engine)
public:
    static constexpr s32 VirtualSlotCount = 41;
    // Empty viewport list; the client becomes GClient.
    UClient();
    // The "Details" enumeration and the configuration properties (stored in
    // the "System" configuration).
    void StaticConstructor();
    void DestroyObject() override; // 9: clears GClient

    // The console client does its own start-up; this part stores Engine.
    virtual void Init(UEngine* InEngine) = 0; // 29
    virtual void FlushViewports(s32 Flag);    // 30: every viewport's render device
    virtual void ApplyDisplaySettings();      // 31: render-device slot 36 per viewport
    virtual void ForwardDisplayCall();        // 32: render-device slot 37 per viewport
    virtual void ClientSlot33() = 0;          // 33
    virtual void ClientSlot34() = 0;          // 34
    virtual void RepaintAllViewports() = 0;   // 35
    // The console client's commands; this part answers "BRIGHTNESS" and
    // "CONTRAST", applies them to the render devices and saves the
    // configuration.
    virtual s32 Exec(const char* Command, FOutputDevice& Ar) = 0; // 36
    virtual UViewport* NewViewport(FName Name) = 0;               // 37
    virtual void ClientSlot38() = 0;                              // 38
    virtual void ClientSlot39() = 0;                              // 39
    // The viewport whose player is active.
    virtual UViewport* GetActiveViewport() = 0; // 40

    // The first mip a texture of the detail group loads from (0 at start;
    // the console client sets the table).
    s32 FirstMip(s32 DetailGroup) const
    {
        return DetailGroup >= 0 && DetailGroup < kTextureDetailGroups ? TextureFirstMip[DetailGroup] : 0;
    }

    UEngine* Engine;
    TArray<UViewport*> Viewports;
    u32 CaptureMouse : 1; // a word of its own
    u32 : 0;
    u32 ScreenFlashes : 1; // these five share the next word (masks 1 to 16)
    u32 NoLighting : 1;
    u32 Decals : 1;
    u32 NoDynamicLights : 1;
    u32 NoFractalAnim : 1;
    s32 WindowedViewportX;
    s32 WindowedViewportY;
    s32 FullscreenViewportX;
    s32 FullscreenViewportY;
    float Brightness;
    float Contrast;
    float Gamma;
    float MipFactor;
    u8 TextureDetail; // "Details": High, Medium, Low, Ultra Low
    u8 SkinDetail;
    float MinDesiredFrameRate;
    UInteractionMaster* InteractionMaster;
    s32 TextureFirstMip[kTextureDetailGroups];
};

extern UClient* GClient;

class UViewport : public UPlayer
{
    DECLARE_CLASS_WITHIN(UViewport, UPlayer, UClient, CLASS_Abstract | CLASS_Transient, Engine)
public:
    static constexpr s32 VirtualSlotCount = 59;
    // A bare viewport: its members as allocation left them (the class's
    // default data and test doubles).
    UViewport() {}
    // The viewport of the console client, its outer: joins the client's
    // viewports and makes its canvas and its two input objects from the
    // classes "Engine.Engine" names.
    explicit UViewport(UClient* InClient);
    // 9: lets go of the audio subsystem, the window, its objects and its
    // render device, and leaves the client's viewports.
    void DestroyObject() override;

    // While input is enabled: the platform read (slot 49), then the input's
    // held keys.
    virtual void ReadInput(s32 Argument, float DeltaSeconds); // 29
    virtual void ClearInputAxes();                            // 30
    virtual void ViewportSlot31() = 0;                        // 31
    virtual void ViewportSlot32() = 0;                        // 32
    virtual void ViewportSlot33() = 0;                        // 33
    virtual s32 ViewportSlot34() { return 0; }                // 34
    virtual s32 ViewportSlot35() { return 0; }                // 35
    virtual void ViewportSlot36() {}                          // 36
    virtual s32 ViewportSlot37() { return 0; }                // 37
    // Hands the text to the interaction master's messages.
    virtual void Message(const char* Text, u32 Duration); // 38
    // Starts a frame: 1 when the render device gave a render interface.
    virtual s32 Lock(s32 HitTesting, void* HitData); // 39
    virtual void Unlock();                           // 40
    virtual void Present();                          // 41
    virtual s32 ExchangeHoldWord(s32 Value)          // 42
    {
        const s32 Previous = HoldWord;
        HoldWord = Value;
        return Previous;
    }
    virtual s32 IsFocused() = 0;                             // 43
    virtual void ViewportSlot44() = 0;                       // 44
    virtual void ViewportSlot45() = 0;                       // 45
    virtual void ViewportSlot46() = 0;                       // 46
    virtual void OpenWindow() = 0;                           // 47
    virtual void CloseWindow() = 0;                          // 48
    virtual void PlatformReadInput(s32 A, s32 Argument) = 0; // 49
    virtual void ViewportSlot50() = 0;                       // 50
    virtual s32 ViewportSlot51() { return 0; }               // 51
    virtual void CaptureMouseInput(s32 Capture) = 0;         // 52
    // Draws one frame of the viewport.
    virtual void Repaint(s32 Blit) = 0; // 53
    // The player's command chain: the input, the network device, the render
    // device, SHADOWS and EXEC, the console's exec functions, then the
    // controller's targets and the engine.
    virtual s32 Exec(const char* Command, FOutputDevice& Ar, void* CompiledActions); // 54
    // Gives the viewport a render device of the named class.
    virtual void TryRenderDevice(const char* ClassName, s32 Width, s32 Height, s32 FullScreen) // 55
    {
        (void)ClassName, (void)Width, (void)Height, (void)FullScreen;
    }
    virtual s32 IsLocalInput() { return LocalInput; }                      // 56
    virtual s32 ViewportSlot57() { return 0; }                             // 57
    virtual void* GetKeyActionList(s32 Key) { return (void)Key, nullptr; } // 58

    // One of EInputMode. Closes any open replay first; for a replay reads
    // the whole words of the named file (a trailing partial word is left
    // out). A file that does not open leaves the replay with nothing to play.
    void SetInputMode(s32 Mode, const char* FileName);
    // The next word of the replay (little-endian in the file); 0 while
    // recording, without a replay, or past its end.
    u32 ReadReplayWord();
    // Runs every line of a command file under the data root through Exec; a
    // missing file is reported to Ar.
    void ExecMacro(const char* FileName, FOutputDevice& Ar, void* CompiledActions);
    // Between the scene and the overlay pass: the controller's render
    // request and overlay amount.
    void PostSceneStep();
    // No view of this system is a parallel projection.
    static bool IsParallelProjection() { return false; }
    // Closes the replay file and frees its words.
    void CloseReplay();

    UCanvas* Canvas;
    UInput* Input;
    UInput* FirstInput;
    UInput* SecondInput;
    URenderDevice* RenderDevice;
    float LastPresentTime;
    s32 PresentWord;
    s32 SizeX;
    s32 SizeY;
    s32 WholeLevel; // views see the whole level, not the zone they stand in
    s32 ConstructedInt;
    float ScaleX; // the camera views' horizontal and vertical screen scales
    float ScaleY; // the letterbox ratio while a letterboxed view renders
    s32 ConstructedFour;
    s32 FrameCount;
    s32 HoldWord;
    s32 FrameFlags;
    FVector SceneVectors[3];
    s32 SceneInts[3];
    s32 Letterbox;        // camera views render letterboxed
    float LetterboxRatio; // 1.66 at construction
    s32 TravelType;
    FString TravelURL;
    FString TravelSaveName;
    s32 TravelParam;
    float LockTime;
    FRenderInterface* RenderInterface; // valid between lock and unlock
    s32 LockWord;
    s32 SkipPostScene;
    s32 HitTestLock;
    s32 LocalInput;
    s32 InputMode; // EInputMode
    u8 RecordInput;
    FArchive* ReplayReader;
    s32 ReplayCursor;
    s32 ReplayCount;
    u32* ReplayWords;
    FName ViewportNames[2];
    u8 ViewportBytes[2];
    TArray<u32> ViewportArray;
    FColor ScreenFlashColor; // what the screen flash blends in, for the first viewport
};

// The shadow-detail setting "SHADOWS" sets (1 at start); nothing reads it.
extern s32 GShadowDetail;
// 1 while viewports read input (1 at load); the launcher clears it, with
// GDrawEnabled, while input must not be read.
extern s32 GInputEnabled;
// 1 while the game engine draws its viewports (1 at load); the launcher
// clears it while the display must not be drawn (suspend, loading).
extern s32 GDrawEnabled;
