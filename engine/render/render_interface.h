// The render interface: the abstract drawing interface of the whole engine.
// The render device hands one out between Lock and Unlock, and every piece of
// code that draws (levels, actors, meshes, particles, the canvas, the UI)
// talks to it through these 129 slots; the console's render device
// implements them. Slots that do nothing anywhere keep their number as their
// name, so the table's layout holds (docs/style.md lists the slots). Also the render device subsystem that
// hands the interface out.
#pragma once

#include "core/math/engine_math.h"
#include "core/object/utility_classes.h"

// These four types appear below only behind pointers, so naming them is enough and their headers
// stay out of this one.
class FLightRenderRecord;
class UMaterial;
class UViewport;
class UCanvas;

// Each of the 129 numbered functions is pure, so an implementation must supply them all before it
// can be created. The declaration order is the table order: inserting or removing a function in
// the middle renumbers each one after it.
class FRenderInterface
{
public:
    virtual ~FRenderInterface() = default;

    // Slots that do nothing are pure as well, so an implementation has to give them a body too,
    // and one with a return type, like this, must answer a value.
    virtual s32 Slot0() = 0;                  // 0 (the destructor follows the table here)
    virtual void Slot1() = 0;                 // 1
    virtual void Slot2() = 0;                 // 2
    virtual void Slot3() = 0;                 // 3
    virtual void Slot4() = 0;                 // 4
    // Pairs with PopState. RenderActorLists pushes before it sets transform 0 to the identity and
    // pops as its last step, so its caller gets the old transform back; leaving between the two
    // would keep the pushed state.
    virtual void PushState() = 0;             // 5: saves the transform state
    virtual void PopState() = 0;              // 6: restores the transform state
    virtual void Slot7() = 0;                 // 7
    virtual void Slot8() = 0;                 // 8
    virtual void SetSlot9Value(u32 Word) = 0; // 9: stores the word in Slot9Value
    virtual void Slot10() = 0;                // 10
    // The arguments are three pairs of a switch and its value: colour, depth, stencil.
    // ClearForDeferred passes 0 with a colour, 1 with 1.0 and 0 with 0, which asks for the depth
    // alone to be cleared, so the picture drawn so far stays.
    virtual void Clear(s32 ClearColor, FColor Color, s32 ClearDepth, float Depth, s32 ClearStencil,
                       u32 Stencil) = 0;            // 11
    virtual void Slot12() = 0;                      // 12
    virtual void Slot13() = 0;                      // 13
    virtual void PrepareViewItemDraw(s32 Word) = 0; // 14: before a view item is drawn; nothing on the console
    // The colour is a packed 32-bit word here, while Clear and SetDistanceFog take an FColor, so a
    // caller holding an FColor has to convert it.
    virtual void SetGlobalColor(u32 PackedColor) = 0;                              // 15
    // The first argument is the switch: ClearForDeferred passes 0, 1, 0 so that the deferred items
    // start with lighting off.
    virtual void SetLighting(s32 Enabled, u32 Parameter, s32 StageOneTexture) = 0; // 16
    virtual void Slot17() = 0;                                                     // 17
    // 0 for an index outside 0..3, else 1.
    virtual s32 AddDirectionalLight(s32 LightIndex, const FVector& Direction) = 0; // 18
    virtual void SetLight(s32 LightIndex,
                          const FLightRenderRecord* Light) = 0; // 19: null switches the light off
    virtual void SetPointLight(s32 LightIndex, const FVector& Position, const FPlane& Color, float Ignored,
                               float Scale) = 0;                                        // 20
    // ApplyZoneFog passes 1 with a zone's colour, near and far distances, or 0 with zeros. The
    // list passes call it only when the zone changes from one item to the next, so they rely on
    // the fog staying set between draws.
    virtual void SetDistanceFog(s32 Enabled, FColor Color, float Start, float End) = 0; // 21
    virtual void Slot22() = 0;                                                          // 22
    // RenderActorLists sets type 0 to the identity right after PushState, so that no transform
    // left by earlier drawing carries over into its items.
    virtual void SetTransform(s32 TransformType, const FMatrix& Matrix) = 0;            // 23
    virtual void GetTransform(s32 TransformType, FMatrix& Matrix) = 0;                  // 24
    virtual void SetMaterial(UMaterial* Material) = 0;                                  // 25
    virtual void Slot26() = 0;                                                          // 26
    virtual void Slot27() = 0;                                                          // 27
    virtual void Slot28() = 0;                                                          // 28
    // HeightFog is a bare pointer with no count beside it, so the caller and the implementation
    // must agree on how many floats it points to.
    virtual void SetHeightFog(s32 Enabled, const float* HeightFog,
                              FColor Color) = 0; // 29: the zone\'s height fog; nothing on the console
    virtual s32 Slot30() = 0;                    // 30
    virtual void SetZBias(s32 Bias) = 0;         // 31
    virtual void SetVertexStreams(void** Streams, s32 Count) = 0;                                        // 32
    virtual void SetVertexStream(void* Stream) = 0;                                                      // 33
    virtual void SetIndexData(const void* IndexData, s32 BaseIndex) = 0;                                 // 34
    virtual void SetIndexStream(void* IndexStream, s32 BaseIndex) = 0;                                   // 35
    // No vertex or index pointer is passed: the data comes from the stream and index calls made
    // before, so those have to come first.
    virtual void DrawPrimitive(s32 PrimitiveType, s32 First, s32 Count, s32 MinIndex, s32 MaxIndex) = 0; // 36
    virtual void CallDisplayList() = 0;                                                                  // 37
    virtual void DrawSkinnedPrimitive(void* SkinnedSection, const FMatrix* BoneMatrices) = 0;            // 38
    virtual void EnableDepthOverride() = 0;                                                              // 39
    virtual void DisableDepthOverride() = 0;                                                             // 40
    virtual void DisableLights() = 0;                                                                    // 41
    virtual void InvalidateState() = 0;                                                                  // 42
    virtual void Slot43() = 0;                                                                           // 43
    virtual void Slot44() = 0;                                                                           // 44
    virtual void Slot45() = 0;                                                                           // 45
    virtual void DrawRectangles(s32 Count, const void* Vertices) = 0;                                    // 46
    virtual void NotifyHostTool(u32 Word) = 0;                                                           // 47
    virtual void SetVertexData(void* VertexStream) = 0;                                                  // 48
    virtual void SetVertexFormat(const void* VertexData) = 0;                                            // 49
    // Unlike SetMaterial this one answers, so the caller can leave out DrawBatch for a material
    // that was refused.
    virtual s32 SetBatchMaterial(UMaterial* Material) = 0; // 50: 0 when the material is refused
    virtual void DrawBatch(const void* Vertices, s32 Triangles, s32 Count) = 0;               // 51
    virtual void Slot52() = 0;                                                                // 52
    virtual void Slot53() = 0;                                                                // 53
    virtual void Slot54() = 0;                                                                // 54
    virtual s32 GetMaterialApplicator() = 0;                                                  // 55
    virtual void SelectMaterialApplicator(s32 Index) = 0;                                     // 56: 0..17
    virtual s32 Slot57() = 0;                                                                 // 57
    virtual void DisableColorDoubling() = 0;                                                  // 58
    virtual s32 Slot59() = 0;                                                                 // 59
    virtual void Slot60() = 0;                                                                // 60
    virtual void Slot61() = 0;                                                                // 61
    virtual void Slot62() = 0;                                                                // 62
    virtual void Slot63() = 0;                                                                // 63
    virtual void Slot64() = 0;                                                                // 64
    virtual s32 Slot65() = 0;                                                                 // 65
    virtual void Slot66() = 0;                                                                // 66
    virtual void Slot67() = 0;                                                                // 67
    virtual void Slot68() = 0;                                                                // 68
    virtual s32 Slot69() = 0;                                                                 // 69
    virtual void Slot70() = 0;                                                                // 70
    virtual void Slot71() = 0;                                                                // 71
    virtual void DrawGlow() = 0;                                                              // 72
    virtual void DrawScreenEffect(s32 Tint, FColor TintColor, s32 Grey, float Intensity) = 0; // 73
    virtual void Slot74() = 0;                                                                // 74
    virtual void DrawScreenFlash() = 0;                                                       // 75
    virtual void Slot76() = 0;                                                                // 76
    virtual void Slot77() = 0;                                                                // 77
    virtual void Slot78() = 0;                                                                // 78
    virtual void Slot79() = 0;                                                                // 79
    virtual void Slot80() = 0;                                                                // 80
    virtual void Slot81() = 0;                                                                // 81
    virtual void Slot82() = 0;                                                                // 82
    virtual void SetFlatFrameColor(FColor Color) = 0; // 83: nothing on the console
    virtual void SetFlatFrame(s32 bFlat) = 0;         // 84: flat-frame mode on or off; nothing on the console
    virtual void Slot85() = 0;                        // 85
    virtual void SetTargetPair(u32 A, u32 B) = 0;     // 86: Target = A, TargetExtra = B, TargetSet = 1
    // Leaves TargetExtra as it was. SetTargetPair(5, 7) and then SetTarget(9) give Target 9,
    // TargetExtra still 7 and TargetSet 0, so TargetExtra belongs to the current target only while
    // TargetSet is 1.
    virtual void SetTarget(u32 A) = 0;                // 87: Target = A, TargetSet = 0
    virtual void Slot88() = 0;                        // 88
    virtual void Slot89() = 0;                        // 89
    virtual void Slot90() = 0;                        // 90
    virtual void Slot91() = 0;                        // 91
    virtual void Slot92() = 0;                        // 92
    virtual s32 Slot93() = 0;                         // 93
    virtual void Slot94() = 0;                        // 94
    virtual void Slot95() = 0;                        // 95
    virtual float Slot96() = 0;                       // 96
    virtual float Slot97() = 0;                       // 97
    virtual void Slot98() = 0;                        // 98
    virtual void Slot99() = 0;                        // 99
    virtual void Slot100() = 0;                       // 100
    virtual s32 Slot101() = 0;                        // 101
    virtual s32 Slot102() = 0;                        // 102
    virtual s32 Slot103() = 0;                        // 103
    virtual s32 Slot104() = 0;                        // 104
    virtual void Slot105() = 0;                       // 105
    virtual void Slot106() = 0;                       // 106
    virtual void Slot107() = 0;                       // 107
    virtual void Slot108() = 0;                       // 108
    virtual void Slot109() = 0;                       // 109
    virtual void Slot110() = 0;                       // 110
    virtual void Slot111() = 0;                       // 111
    virtual void Slot112() = 0;                       // 112
    virtual void Slot113() = 0;                       // 113
    virtual void Slot114() = 0;                       // 114
    virtual void Slot115() = 0;                       // 115
    virtual void Slot116() = 0;                       // 116
    virtual void SetDisplayList(u32 Offset) = 0;      // 117
    virtual u32 GetDisplayList() = 0;                 // 118
    virtual void Slot119() = 0;                       // 119
    virtual s32 Slot120() = 0;                        // 120
    virtual void HandleRenderRequest() = 0; // 121: the controller\'s render request; nothing on the console
    virtual void DrawOverlay() = 0;         // 122: the controller\'s overlay; nothing on the console
    virtual void Slot123() = 0;             // 123
    virtual s32 Slot124() = 0;              // 124
    virtual void Slot125() = 0;             // 125
    virtual void Slot126() = 0;             // 126
    virtual void Slot127() = 0;             // 127
    virtual s32 Slot128() = 0;              // 128

    // Written by slots 86 and 87; nothing else on the console reads them.
    u32 Target = 0;
    u32 TargetExtra = 0;
    // Starts at 0, so a new interface looks as it would after SetTarget(0).
    s32 TargetSet = 0;
};

// The render device: the engine asks it for a render interface each frame.
class URenderDevice : public USubsystem
{
    // The abstract class flag agrees with the pure slots below, such as Init, Lock and Unlock:
    // only a derived device can be created.
    DECLARE_CLASS(URenderDevice, USubsystem, CLASS_Abstract | CLASS_Config | 0x4000, Engine)
public:
    // One more than the highest slot number. The numbers marked below run from 30 for Init to 51
    // for ExecForward, so a virtual added after ExecForward would take slot 52 and raise this to
    // 53.
    static constexpr s32 VirtualSlotCount = 52;
    URenderDevice() {}
    // 9: frees DeviceArray.
    void DestroyObject() override
    {
        // Both counts go to 0 before the Realloc, which sizes the block by them: with no elements
        // left to hold, the memory is let go.
        DeviceArray.Num = DeviceArray.Max = 0;
        // No element is visited on the way, so elements that own something must be released before
        // the device is destroyed.
        DeviceArray.Realloc(1);
        USubsystem::DestroyObject();
    }

    virtual s32 Init() = 0;                                                     // 30
    virtual void DeviceOperationA() = 0;                                        // 31
    virtual void Exit(UViewport* Viewport) = 0;                                 // 32
    virtual void Flush(UViewport* Viewport) = 0;                                // 33
    // A slot with an empty body here is optional: a device with no use for it inherits the version
    // that does nothing, while the ones marked = 0 must be supplied.
    virtual void NoOperationA() {}                                              // 34
    virtual void NoOperationB() {}                                              // 35
    virtual void UpdateDisplaySettings(UViewport* Viewport) { (void)Viewport; } // 36
    virtual void DisplayCall() {}                                               // 37
    // Handled commands return true and end the viewport's chain.
    using FExec::Exec;
    // Without the using declaration above, this declaration would hide the overloads of Exec
    // inherited from FExec.
    virtual s32 Exec(const char* Command, FOutputDevice& Ar, void* CompiledActions,
                     s32 TriggerMode) = 0; // 38
    // A render interface valid until Unlock; null: nothing is drawn this frame.
    virtual FRenderInterface* Lock(UViewport* Viewport, s32 HitTesting, void* HitData) = 0;            // 39
    // The pointer from Lock must not be used after this call. The list passes read the interface
    // from the frame context's view, so they have to run before it.
    virtual void Unlock(FRenderInterface* RI) = 0;                                                     // 40
    virtual void Present(UViewport* Viewport) { (void)Viewport; }                                      // 41
    virtual void DeviceOperationB() = 0;                                                               // 42
    // The default is a string literal, so it is not null and not the caller's to free or write to.
    virtual const char* GetDeviceText() { return ""; }                                                 // 43
    virtual s32 VideoOpen(const char* Name) = 0;                                                       // 44
    virtual void VideoClose() = 0;                                                                     // 45
    virtual void NoOperationC() {}                                                                     // 46
    // CanvasList is untyped, so the caller and the overriding device must agree on what it points
    // to.
    virtual void DrawCanvasList(UCanvas* Canvas, void* CanvasList) { (void)Canvas, (void)CanvasList; } // 47
    virtual void VideoPlay() = 0;                                                                      // 48
    virtual void VideoStop() = 0;                                                                      // 49
    virtual float DeviceScale() { return 1.0f; }                                                       // 50
    virtual s32 ExecForward(const char* Command, FOutputDevice& Ar, void* CompiledActions,
                            s32 TriggerMode) // 51
    {
        // A virtual call, so a device that overrides only slot 38 has its commands handled through
        // this slot too. An Exec that called ExecForward with the same arguments would recurse
        // without end unless this slot were overridden as well.
        return Exec(Command, Ar, CompiledActions, TriggerMode);
    }

    // The element type is left to the derived device; the only thing this class does with the
    // array is empty it in DestroyObject.
    FArray DeviceArray; // the console device's; freed by the destruction
    // Nothing in this class sets or clears it, DestroyObject included, so keeping it up to date
    // falls to the derived device or its callers.
    u8 bInitialised = 0;
    // 0 (no device sets another yet): the map load clears the level info's
    // high-detail bit.
    s32 ModeWord = 0;
};
