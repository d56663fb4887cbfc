// The console's render interface: turns every drawing call of the engine into
// GE commands in the frame's display list. One instance, created by the
// render device's Init and reached through the interface's slots and through
// GPSPRenderInterface. State setters write straight into the open list under
// the command budget; redundant blend, alpha and depth state is filtered by
// the render-state cache. Main thread only.
//
// Lighting and fog, primitive submission, stream conversion, glow and screen
// effects and the material applicators are written by their own units.
#pragma once

#include "core/containers/map.h"
#include "engine/render/render_interface.h"
#include "platform/psp/render/render_lighting.h"
#include "platform/psp/render/render_state.h"

class UPSPRenderDevice;

// A render-cache key: two words.
struct FPSPCacheKey
{
    u32 A;
    u32 B;
    bool operator==(const FPSPCacheKey& Other) const = default;
};
inline u32 GetTypeHash(const FPSPCacheKey& Key)
{
    return Key.A ^ (Key.B * 23);
}

class PSPMaterialApplicator;
class AActor;
class FLevelRenderView;
class UShader;
class UStaticMesh;
struct FStaticMeshSection;

// A static-mesh section put aside by the section walk until its opaque
// sections are drawn, with the material it is drawn with.
struct FPSPDeferredSection
{
    const FStaticMeshSection* Section;
    UMaterial* Material;
};
struct FActorRenderRecord;
struct FLightNode;

class FPSPRenderInterface : public FRenderInterface
{
public:
    static constexpr s32 kMaxSavedStates = 8;
    static constexpr s32 kApplicatorEntries = 18;
    static constexpr float kMaxDeltaTime = 0.1f;
    static constexpr s32 kGlowMaskApplicator = 7;

    explicit FPSPRenderInterface(UPSPRenderDevice* InDevice);
    ~FPSPRenderInterface() override;

    // One-time GE set-up at start-up, before any interface object exists.
    static void PSPInit();
    // Resets the per-run state; returns 1.
    s32 Init();
    // The render device's Lock and Unlock.
    void BeginFrame(UViewport* InViewport);
    void EndFrame();
    // Terminates the display lists.
    static void Term();
    // Frees every cached value and recreates the map's buckets.
    void FlushCaches();
    void ClearBuffers(s32 ClearColor, u32 Color, s32 ClearDepth, u32 Depth);

    // Slots.
    s32 Slot0() override { return 0; }
    void Slot1() override {}
    void Slot2() override {}
    void Slot3() override {}
    void Slot4() override {}
    void PushState() override;
    void PopState() override;
    void Slot7() override {}
    void Slot8() override {}
    void SetSlot9Value(u32 Word) override { Slot9Value = Word; }
    void Slot10() override {}
    void Clear(s32 ClearColor, FColor Color, s32 ClearDepth, float Depth, s32 ClearStencil,
               u32 Stencil) override;
    void Slot12() override {}
    void Slot13() override {}
    void PrepareViewItemDraw(s32 Word) override { (void)Word; }
    void SetGlobalColor(u32 PackedColor) override;
    void SetLighting(s32 Enabled, u32 Parameter, s32 InStageOneTexture) override;
    void Slot17() override {}
    // Returns without effect for an index outside 0..3.
    s32 AddDirectionalLight(s32 LightIndex, const FVector& Direction) override;
    // Light's hardware values program the light; null switches it off.
    void SetLight(s32 LightIndex, const FLightRenderRecord* Light) override;
    void SetPointLight(s32 LightIndex, const FVector& Position, const FPlane& Color, float Ignored,
                       float Scale) override;
    void SetDistanceFog(s32 Enabled, FColor Color, float Start, float End) override;
    void Slot22() override {}
    void SetTransform(s32 TransformType, const FMatrix& Matrix) override;
    void GetTransform(s32 TransformType, FMatrix& Matrix) override;
    // The current applicator's Apply.
    void SetMaterial(UMaterial* Material) override;
    void Slot26() override {}
    void Slot27() override {}
    void Slot28() override {}
    void SetHeightFog(s32 Enabled, const float* HeightFog, FColor Color) override
    {
        (void)Enabled, (void)HeightFog, (void)Color;
    }
    s32 Slot30() override { return 0; }
    void SetZBias(s32 Bias) override;
    // Only one source is kept; a count above 1 is refused.
    void SetVertexStreams(void** Streams, s32 Count) override;
    void SetVertexStream(void* Stream) override;
    void SetIndexData(const void* Data, s32 InBaseIndex) override;
    void SetIndexStream(void* Stream, s32 InBaseIndex) override;
    void DrawPrimitive(s32 PrimitiveType, s32 First, s32 Count, s32 MinIndex, s32 MaxIndex) override;
    void CallDisplayList() override;
    // SkinnedSection is the section's TArray<FSkinBatch>; BoneMatrices are
    // indexed by skeleton bone.
    void DrawSkinnedPrimitive(void* SkinnedSection, const FMatrix* BoneMatrices) override;
    void EnableDepthOverride() override;
    void DisableDepthOverride() override;
    void DisableLights() override;
    void InvalidateState() override;
    void Slot43() override {}
    void Slot44() override {}
    void Slot45() override {}
    void DrawRectangles(s32 Count, const void* Vertices) override;
    // The camera's zone info (as its address word) for the host tuning tool;
    // nothing happens unless the tool is connected.
    void NotifyHostTool(u32 ZoneWord) override;
    void SetVertexData(void* Stream) override;
    void SetVertexFormat(const void* Data) override;
    s32 SetBatchMaterial(UMaterial* Material) override { return SetBatchMaterialState(Material); }
    void DrawBatch(const void* Vertices, s32 Triangles, s32 Count) override;
    void Slot52() override {}
    void Slot53() override {}
    void Slot54() override {}
    s32 GetMaterialApplicator() override { return CurrentApplicatorIndex; }
    // An index outside 0..17 or of an empty entry is refused (fatal check).
    void SelectMaterialApplicator(s32 Index) override;
    s32 Slot57() override { return 0; }
    void DisableColorDoubling() override;
    s32 Slot59() override { return 0; }
    void Slot60() override {}
    void Slot61() override {}
    void Slot62() override {}
    void Slot63() override {}
    void Slot64() override {}
    s32 Slot65() override { return 0; }
    void Slot66() override {}
    void Slot67() override {}
    void Slot68() override {}
    s32 Slot69() override { return 0; }
    void Slot70() override {}
    void Slot71() override {}
    void DrawGlow() override;
    void DrawScreenEffect(s32 Tint, FColor TintColor, s32 Grey, float Intensity) override;
    void Slot74() override {}
    void DrawScreenFlash() override;
    void Slot76() override {}
    void Slot77() override {}
    void Slot78() override {}
    void Slot79() override {}
    void Slot80() override {}
    void Slot81() override {}
    void Slot82() override {}
    void SetFlatFrameColor(FColor Color) override { (void)Color; }
    void SetFlatFrame(s32 bFlat) override { (void)bFlat; }
    void Slot85() override {}
    void SetTargetPair(u32 A, u32 B) override
    {
        Target = A;
        TargetExtra = B;
        TargetSet = 1;
    }
    void SetTarget(u32 A) override
    {
        Target = A;
        TargetSet = 0;
    }
    void Slot88() override {}
    void Slot89() override {}
    void Slot90() override {}
    void Slot91() override {}
    void Slot92() override {}
    s32 Slot93() override { return 0; }
    void Slot94() override {}
    void Slot95() override {}
    float Slot96() override { return 0.0f; }
    float Slot97() override { return 0.0f; }
    void Slot98() override {}
    void Slot99() override {}
    void Slot100() override {}
    s32 Slot101() override { return 1; }
    s32 Slot102() override { return 1; }
    s32 Slot103() override { return 1; }
    s32 Slot104() override { return 1; }
    void Slot105() override {}
    void Slot106() override {}
    void Slot107() override {}
    void Slot108() override {}
    void Slot109() override {}
    void Slot110() override {}
    void Slot111() override {}
    void Slot112() override {}
    void Slot113() override {}
    void Slot114() override {}
    void Slot115() override {}
    void Slot116() override {}
    void SetDisplayList(u32 Offset) override { m_displayList = Offset; }
    u32 GetDisplayList() override { return m_displayList; }
    void Slot119() override {}
    s32 Slot120() override { return 0; }
    void HandleRenderRequest() override {}
    void DrawOverlay() override {}
    void Slot123() override {}
    s32 Slot124() override { return 1; }
    void Slot125() override {}
    void Slot126() override {}
    void Slot127() override {}
    s32 Slot128() override { return 0; }

    // Lighting and fog.
    // Appends the lights of List while fewer than four are on.
    void AddLightList(const FLightNode* List);
    // The whole light set of the static-mesh actor being drawn: the ambient
    // of CurrentRecord scaled by CurrentActor's brightness, the local
    // player's light, then CurrentLights.
    void SetupActorLighting();
    // The draw gate: false while the glow-mask applicator has no glow
    // material; otherwise re-sends the fog when a draw asked for it.
    bool PrepareDraw();
    // The glow-mask applicator is selected and no glow material was applied.
    bool GlowMaskRefuses() const
    {
        return CurrentApplicatorIndex == kGlowMaskApplicator && MaterialApplied == 0;
    }

    // Primitive submission.
    // 1 when the batch state was set, 0 when the material cannot be drawn.
    s32 SetBatchMaterialState(UMaterial* Material);
    // Count triangles of VertexType vertices, not copied.
    void DrawTriangles(const void* Vertices, s32 Count, u32 VertexType);
    // Immediate engine streams, converted into the frame's list.
    void DrawConvertedIndexed(s32 PrimitiveType, s32 FirstIndex, s32 Count);
    void DrawConvertedStreams(s32 PrimitiveType, s32 FirstVertex, s32 Count, s32 TextureLayer);

    // Material applicators.
    // The standard applicator's work: the material's texture stage, offset
    // and fragment state by its kind.
    void ApplyStandardMaterial(UMaterial* Material);
    // The first material of the chain that is not a modifier (null for
    // none), with the modifiers' settings gathered into Record.
    UMaterial* ResolveModifierChain(UMaterial* Material, PSPMaterialRecord& Record);
    void ApplyBitmap(UMaterial* Material, PSPMaterialRecord& Record);
    // Stage 0 and the texture offset of a bitmap material.
    void SetStageZero(UMaterial* Material, PSPMaterialRecord& Record);
    // The alpha reference rule, then the render-state cache.
    void Commit(PSPMaterialRecord& Record);
    void ApplyBlendedBitmap(UMaterial* Material);
    void ApplyCombiner(UMaterial* Combiner, PSPMaterialRecord& Record);
    // Draw-time set-up of a shader material.
    void SetShaderMaterial(UShader* Shader, PSPMaterialRecord& Record);
    // A static-mesh section: its material, its glow index in the stencil
    // bits and its recorded list.
    void DrawWithGlowStencil(UMaterial* Material);
    // A fading actor's state, sent at once: alpha blending and the alpha
    // test without depth writes.
    void ApplyFadingState();
    // A shader's third layer, its shine: drawn as a second pass over the
    // section, by DrawWithGlowStencil on the section walk and after the
    // whole-mesh list (null for any other material).
    static UMaterial* ShaderShineStage(UMaterial* Material);
    // Material's shine over the section list in m_displayList, under the
    // standard applicator; false (nothing drawn) without a shine.
    bool DrawShinePass(UMaterial* Material);
    // After CurrentStaticMesh's whole-mesh list, which records each section's
    // first stage only: the shine passes of the sections whose shader has one,
    // as the section walk draws them, with the lights still set.
    void DrawShineStagesOverWholeMesh();
    // Coordinates generated from the vertices' unit normals through a
    // texture matrix (for the environment sources of UTexEnvMap: seen from
    // the camera, or in the world), and back to the vertices' own.
    void SendEnvironmentMapping(u8 Source);
    void EndEnvironmentMapping();

    // Static-mesh drawing.
    // One static-mesh actor from its render record: the world matrix (the
    // record's, rebuilt first when the actor's matrix is dirty), lit or
    // unlit, fading, culling and stencil state, then the recorded whole-mesh
    // list or the section walk; the state is put back afterwards. Lights are
    // the record's light nodes (or none).
    void DrawStaticMeshActor(FActorRenderRecord* Record, FLevelRenderView* View, FLightNode* Lights,
                             UStaticMesh* Mesh);
    // CurrentStaticMesh section by section, with CurrentActor's skins in
    // place of the sections' materials; sections that need blending are
    // drawn last, in their order.
    void DrawStaticMeshSections();
    // Applicator entries 0 and 2 (the standard applicator), 7 (glow mask)
    // and 17 (silhouette); the others are empty.
    static constexpr s32 kStandardApplicator = 0;
    static constexpr s32 kSilhouetteApplicator = 17;

    // Set once the program's first frame has begun (it alone starts with a clear).
    static s32 GFirstFrameDone;
    // Set when something else re-initialised the graphics library (the
    // save-data dialog): the next frame sends the texture function again.
    static s32 GTextureFunctionLost;

    UPSPRenderDevice* Device;
    float LastTime = 0.0f;
    float Time = 0.0f;
    float DeltaTime = 0.0f;
    u32 m_displayList = 0; // offset of a recorded list in the offline block
    s32 IndexIsStream = 0;
    s32 VertexStreamCount = 0;
    s32 VertexDataSet = 0;
    s32 BaseIndex = 0;
    const void* IndexSource = nullptr;
    u32 Slot9Value = 0;
    s32 StageOneTexture = 0;
    s32 StateDepth = 0;
    PSPTransformState StateStack[kMaxSavedStates];
    PSPTransformState Transform;
    void* VertexSources[8] = {};
    const void* VertexData = nullptr;
    const void* IndexData = nullptr;
    // Fog: start and end negated, colour in GE byte order.
    s32 FogEnabled = 0;
    float FogStart = 0.0f;
    float FogEnd = 0.0f;
    u32 FogColor = 0;
    s32 FogPending = 0;
    s32 FogBlackOnce = 0;
    PSPMaterialRecord ScratchRecords[2];
    s32 NumActiveLights = 0;
    s32 LightingEnabled = 0;
    u32 LightingParam = 0;
    UViewport* Viewport = nullptr;
    s32 FrameCount = 0;
    s32 MaterialApplied = 0;
    // Set while the GE generates texture coordinates for an environment map.
    s32 EnvironmentMapping = 0;
    // Keyed by two words; each value owns an allocation.
    TMap<FPSPCacheKey, void*> CacheMap;
    PSPMaterialApplicator* Applicators[3] = {};
    PSPMaterialApplicator* ApplicatorTable[kApplicatorEntries] = {};
    PSPMaterialApplicator* CurrentApplicator = nullptr;
    s32 CurrentApplicatorIndex = 0;
    PSPRenderState RenderState;
    // The static-mesh draw's subject, valid until the next static-mesh draw;
    // the view time is the viewport's, in seconds.
    UStaticMesh* CurrentStaticMesh = nullptr;
    FActorRenderRecord* CurrentRecord = nullptr;
    AActor* CurrentActor = nullptr;
    FLightNode* CurrentLights = nullptr;
    float CurrentViewTime = 0.0f;
    // The section walk's deferred sections; emptied at the start of each
    // walk, keeping its storage.
    TArray<FPSPDeferredSection> DeferredSections;
};

// The one instance; null until the render device's Init.
extern FPSPRenderInterface* GPSPRenderInterface;
// Opaque black (bytes 0, 0, 0, 255), the silhouette material's fog colour.
extern u8 GSilhouetteFogColor[4];
// A zero vector for static-mesh drawing.
extern float GStaticMeshZeroVector[3];
// Render debug switches; only the lighting master switch is read.
extern s32 GPSPLightingEnabled;
// Base of the offline display-list block; CallDisplayList calls lists at
// offsets into it. Set by the offline display lists.
extern u8* GPSPOfflineBlockBase;
// Set by the UI manager while it keeps its batch vertex arrays alive until
// the frame's list has run: batches are then drawn from them without a copy.
extern s32 GPSPBatchVerticesInPlace;
