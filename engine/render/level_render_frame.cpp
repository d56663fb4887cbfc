// The level render frame: the level view's render, the scene context, light
// linking, the full and the simple frame, the translucent pass, view items,
// screen sprites and the mesh draws' context.
#include "engine/render/level_render_frame.h"

#include "core/math/math_constants.h"
#include "core/base/program_variant.h"
#include "engine/mesh/mesh.h"
#include "engine/mesh/mesh_draw.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/model.h"
#include "engine/render/platform_render.h"
#include "engine/render/projector_render_info.h"
#include "engine/render/render_interface.h"
#include "engine/render/render_resource.h"
#include "engine/render/render_view.h"
#include "engine/render/scene_memory_stack.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/runtime/viewport.h"
#include "engine/gameplay/volumes.h"
#include "engine/world/ai_support.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"

#include <cmath>
#include <cstring>
#include <new>

// Carries the flat look from view to view: a view in mode 11 sets it, the simple render leaves it
// set so that the next view is flat too, and the full frame clears it at its end.
s32 GFlatFrame = 0;
// Handed to the level info's step once per rendered view while the effect runs, and keeps its
// value between frames.
FRotator GViewRotationEffect = {0, 0, 0};

namespace
{
constexpr s32 kWorldTransform = 0;
constexpr s32 kViewTransformSlot = 1;
constexpr s32 kProjectionTransform = 2;
// Values of the controller's ViewRenderMode. Only mode 5 can get the full frame; mode 11 is
// swapped for 5 while a flat view renders.
constexpr s32 kRenderModeFlat = 11;
constexpr s32 kRenderModeNormalFrame = 5;
constexpr u32 kFogPermit = 1u << 19;    // APlayerController::RenderOptions
constexpr u32 kZoneFog = 1u << 2;       // AZoneInfo::ZoneFlags
constexpr u32 kZoneHeightFog = 1u << 0; // AZoneInfo::HeightFogFlags
constexpr FColor kFlatFrameColour{20, 20, 20, 0};
constexpr s32 kViewItemDrawSetup = 2;
constexpr u32 kKeepsRecord = 1u << 15;          // RuntimeFlags: persistent render record
constexpr u32 kNoLightingA = 1u << 3;           // AttachFlags
constexpr u32 kNoLightingB = 1u << 4;           // AttachFlags
constexpr u32 kLateUnfogged = 1u << 9;          // AttachFlags
constexpr u32 kLightActorFlag = 1u << 26;       // KindFlags
constexpr u32 kDrawLast = 1u << 2;              // MotionFlags
constexpr u32 kStaticGroup = 1u << 4;           // MotionFlags
constexpr u32 kNoDynamicLight = 1u << 6;        // MotionFlags
constexpr u32 kStaticLightOption = 1u << 0;     // ALight::LightFlags
constexpr u32 kViewItemsShown = 0x100;          // APlayerController::DisplayFlags
constexpr u32 kBlackFrameRequested = 0x2000000; // APlayerController::ControlFlags
constexpr u32 kViewItemAtNear = 1u << 0;        // FViewItemPlacement::Flags
constexpr u32 kBlurActive = 1u << 0;            // URadialBlurManager::BlurFlags
constexpr u32 kBlurTint = 1u << 2;
constexpr u32 kBlurGrey = 1u << 5;
constexpr FColor kClearBlack{0, 0, 0, 255};
constexpr float kSpriteMinRotation = 0.001f;
constexpr float kSpriteDegreesToRadians = 3.14159265f / 180.0f;
constexpr s32 kGeDepthTest = 1;
constexpr s32 kApplicatorStandard = 0;
constexpr s32 kApplicatorOpaque = 2;
constexpr u32 kViewRotationRunning = 0x4; // ALevelInfo::RotationEffectFlags

APlayerController* FrameController(const FLevelRenderView* View)
{
    return View->Viewport ? View->Viewport->Actor : nullptr;
}
// Takes slot 0 of the actor list as the level info without a class check. An empty list or an
// empty slot gives null, which callers must test.
ALevelInfo* LevelInfoOf(const ULevel* Level)
{
    return Level->Actors.Num() > 0 ? static_cast<ALevelInfo*>(static_cast<AActor*>(Level->Actors[0]))
                                   : nullptr;
}
bool HasZoneFog(const AZoneInfo* Zone)
{
    return Zone && (Zone->ZoneFlags & kZoneFog);
}
// Without a zone the fog goes off whatever bOn says. With one, the zone's colour and range are
// passed even when switching off.
void ZoneFog(FRenderInterface* RI, s32 bOn, const AZoneInfo* Zone)
{
    if (Zone)
        RI->SetDistanceFog(bOn, Zone->FogColor, Zone->FogNear, Zone->FogFar);
    else
        RI->SetDistanceFog(0, FColor{}, 0.0f, 0.0f);
}

FActorRenderRecord* RecordOfActor(AActor* Actor)
{
    return static_cast<FActorRenderRecord*>(Actor->RenderProxy);
}

// The record a nested-view cache may keep across frames: the actor's own
// persistent record, made now when it has none. A transient record lives on
// the scene stack and would be gone by the next frame.
FActorRenderRecord* CacheableRecord(FActorRenderRecord* Record)
{
    AActor* Actor = Record->Actor;
    if (FActorRenderRecord* Own = RecordOfActor(Actor)) return Own;
    return MakePersistentRecord(Actor);
}

// The mesh draws' context of a frame: its render interface, the eye, the
// scene's directional light and the level's spawnable lights.
FMeshRenderContext* BuildMeshContext(FLevelSceneContext* C)
{
    // Lives on the scene stack, so no destructor runs and the context is gone once the stack is
    // released. Nothing may keep a pointer to it past the frame.
    FMeshRenderContext* Context =
        new (SceneMemoryStack::Allocate(s32(sizeof(FMeshRenderContext)))) FMeshRenderContext;
    Context->RI = C->RenderInterface;
    Context->ViewLocation = C->View->Origin;
    Context->View = C->View;
    ULevel* Level = C->Level;
    // The first directional light in actor order that has a render record becomes the main light;
    // later ones are ignored.
    for (AActor* Actor : Level->Actors)
    {
        if (!Actor || !Actor->IsA(ALight::StaticClass())) continue;
        const FLightRenderRecord* Light = static_cast<ALight*>(Actor)->LightRecord;
        if (!Light || Light->Kind != LRK_Directional) continue;
        Context->bHasMainLight = 1;
        Context->MainLightDirection = Light->Direction;
        Context->MainLightZone = Actor->ZoneNumber;
        break;
    }
    const s32 Slots = Level->SpawnableLights.Num();
    // The extra slot keeps the request above zero bytes for a level without spawnable lights.
    // Entries that are empty, not lights or without a record are skipped, so the filled part can
    // be shorter than the array.
    FMeshSceneLight* Lights = reinterpret_cast<FMeshSceneLight*>(
        SceneMemoryStack::Allocate(s32(sizeof(FMeshSceneLight)) * (Slots + 1)));
    s32 Count = 0;
    for (AActor* Actor : Level->SpawnableLights)
    {
        if (!Actor || !Actor->IsA(ALight::StaticClass())) continue;
        const FLightRenderRecord* Light = static_cast<ALight*>(Actor)->LightRecord;
        if (!Light) continue;
        FMeshSceneLight& Out = Lights[Count++];
        Out.Position = Light->Location;
        Out.Radius = Light->Radius;
        Out.Brightness = Light->Brightness;
        std::memcpy(Out.Color, &Light->ColourBytes, sizeof(Out.Color));
    }
    Context->Lights = Lights;
    Context->NumLights = Count;
    return Context;
}

// The lists' light-linking hook: the frame's context from the list view.
void LinkFrameLights(FFrameContext* Frame, FActorRenderRecord* Item)
{
    // Follows the way back that InitSceneContext sets up: the frame points at the context's list
    // view, which points at the scene view, which holds the context. A break anywhere in that
    // chain links nothing.
    FLevelRenderView* View = Frame->View ? static_cast<FLevelRenderView*>(Frame->View->SceneView) : nullptr;
    if (View && View->SceneContext) LinkActorLights(View->SceneContext, Item);
}
} // namespace

const FMeshRenderContext* SceneMeshContext(FLevelRenderView* View)
{
    if (!View) return nullptr;
    if (View->SceneContext && View->SceneContext->MeshContext) return View->SceneContext->MeshContext;
    // A view drawing outside a level render (an actor view): its viewport's
    // interface and its eye, without scene lights.
    static FMeshRenderContext Lone;
    // One static object serves all such views, so it is reset to leave nothing of the previous
    // view, and the returned pointer holds its values only until the next call that gets here.
    Lone = FMeshRenderContext{};
    Lone.RI = View->Viewport ? View->Viewport->RenderInterface : nullptr;
    Lone.ViewLocation = View->Origin;
    Lone.View = View;
    return &Lone;
}

FRenderListHooks GRenderListHooks = {&LinkFrameLights, nullptr};

// ---------------------------------------------------------------------------
// The view's render and the level render.

void RenderLevelView(FLevelRenderView* View, FRenderInterface* RI, s32 ReleaseFlag)
{
    // Matched by the PopState at the end; a return added in between would leave the pushed state
    // behind.
    RI->PushState();
    APlayerController* Controller = FrameController(View);
    APhysicsVolume* Volume = nullptr;
    // Only a top-level view looks for a fog volume. A nested view goes straight to the fog of its
    // zone.
    if (!View->Parent && Controller && Controller->ViewTarget)
    {
        AActor* Target = Controller->ViewTarget;
        Volume = Target->IsA(APawn::StaticClass()) ? static_cast<APawn*>(Target)->ViewVolume
                                                   : Target->PhysicsVolume;
    }
    // The volume's fog replaces the zone's altogether and does not ask for the controller's fog
    // permission.
    if (Volume && (Volume->FogFlags & PVF_FogOverride))
        RI->SetDistanceFog(1, Volume->FogColor, Volume->FogStart, Volume->FogEnd);
    else
    {
        AZoneInfo* Zone = View->ZoneInfoOf(View->Zone);
        // Zone fog needs both the zone's flag and the controller's permission, so a view without a
        // controller gets none. The height fog below follows the same switch, not just its own
        // flag.
        const s32 bOn = HasZoneFog(Zone) && Controller && (Controller->RenderOptions & kFogPermit);
        ZoneFog(RI, bOn, Zone);
        if (Zone && (Zone->HeightFogFlags & kZoneHeightFog))
            RI->SetHeightFog(bOn, Zone->HeightFog, Zone->HeightFogColor);
    }
    // With 1, everything the render takes from the scene stack is given back here. With other
    // values it stays allocated and the caller has to release it.
    if (ReleaseFlag == 1)
    {
        FSceneMemoryMark Mark(GSceneMemoryStack);
        RenderLevelScene(View, RI);
        Mark.Pop();
    }
    else
        RenderLevelScene(View, RI);
    RI->PopState();
}

void RenderLevelScene(FLevelRenderView* View, FRenderInterface* RI)
{
    // The level info's view-rotation effect advances once per rendered view
    // while it runs; a finished blend leaves the last rotator in place.
    if (ALevelInfo* Info = View->Level ? ALevelInfo::CastObject(View->Level->LevelInfoActor()) : nullptr;
        Info && (Info->RotationEffectFlags & kViewRotationRunning))
        Info->StepViewRotation(GViewRotationEffect);
    // Saved before the render can change it and put back at the end, so that a view rendered from
    // inside another leaves the outer view's zone in place.
    const s32 OuterViewZone = GRenderViewZone;
    FLevelSceneContext* C = AllocateSceneContext();
    // Published before the context is filled, because the light-linking hook and SceneMeshContext
    // find it through the view, and InitSceneContext may already draw cached items.
    View->SceneContext = C;
    // A non-zero answer means a nested view was drawn completely from the level's caches, so
    // collecting, linking and the frame itself are skipped.
    if (InitSceneContext(View, RI, C))
    {
        ReleaseSceneContext(C);
        View->SceneContext = nullptr;
        return;
    }
    APlayerController* Controller = FrameController(View);
    const s32 Mode = Controller ? Controller->ViewRenderMode : kRenderModeNormalFrame;
    if (Mode == kRenderModeFlat || GFlatFrame)
    {
        // The rest of the render must see the normal mode, or a flat view would lose the full
        // frame. The old mode is put back after drawing: 11 becomes 5 here and 11 again at the
        // end.
        if (Controller) Controller->ViewRenderMode = kRenderModeNormalFrame;
        GFlatFrame = 1;
        View->FlatFrame = 1;
        RI->SetFlatFrame(1);
        RI->SetFlatFrameColor(kFlatFrameColour);
    }
    else
    {
        View->FlatFrame = 0;
        RI->SetFlatFrame(0);
        GFlatFrame = 0;
    }
    // Read again because the flat branch may just have changed it; Mode still holds the value to
    // restore.
    const s32 FrameMode = Controller ? Controller->ViewRenderMode : kRenderModeNormalFrame;
    // The zone lists serve only a normal-mode view that is not the sky and sits in a non-zero
    // zone. Any other view collects its visible actors directly.
    if (GZoneRenderLists && !(View->ViewFlags & RVF_SkyView) && FrameMode == kRenderModeNormalFrame &&
        View->Zone != 0)
        UpdateZoneVisibleActors(View, RI, C);
    else
        CollectVisibleActors(View, RI, C);
    TraverseSceneBsp(View, RI, C);

    // Lights are linked after both lists are complete and before anything is drawn, since the
    // draws read them from the records.
    for (FRenderItemNode* Node = C->Frame.ActorItems; Node; Node = Node->Next)
        LinkActorLights(C, Node->Item);
    for (FRenderIndexNode* Node = C->Frame.IndexedItems; Node; Node = Node->Next)
        if (Node->Index >= 0 && C->Frame.ItemTable[Node->Index])
            LinkActorLights(C, C->Frame.ItemTable[Node->Index]);

    // Nested views and other modes take the simple path, which has no clear, view items, trails,
    // glow or blur.
    if (FrameMode == kRenderModeNormalFrame && !View->Parent)
        RenderLevelFrame(View, C);
    else
        RenderLevelSimple(View, RI, C);
    if (Controller) Controller->ViewRenderMode = Mode;
    ReleaseSceneContext(C);
    // The context dies with the scene memory the caller releases next.
    View->SceneContext = nullptr;
    GRenderViewZone = OuterViewZone;
}

// Returns 0 when the caller should go on and collect the scene, 1 when the view has already been
// drawn from the nested caches.
s32 InitSceneContext(FLevelRenderView* View, FRenderInterface* RI, FLevelSceneContext* C)
{
    ULevel* Level = View->Level;
    C->View = View;
    C->RenderInterface = RI;
    C->Level = Level;
    C->Model = View->Model;
    C->ListView.Level = Level;
    C->ListView.Zone = View->Zone;
    C->ListView.RenderInterface = RI;
    C->ListView.SceneView = View;
    C->Frame.View = &C->ListView;
    C->Frame.DrawContext = &C->DeferredAttachments;
    C->MeshContext = BuildMeshContext(C);

    ALevelInfo* Info = LevelInfoOf(Level);
    // In a sky view of a level with this flag, the identity replaces the camera's transform, so
    // moving or turning the camera does not shift the sky.
    const bool bFixedSky = Info && (Info->ModeFlags & LIF_RotatingSky) && (View->ViewFlags & RVF_SkyView);
    RI->SetTransform(kViewTransformSlot, bFixedSky ? GIdentityMatrix : View->WorldToCamera);
    RI->SetTransform(kProjectionTransform, View->CameraToScreen);

    const s32 ActorCount = Level->Actors.Num();
    // Sized for one record per level actor, and at least one so that the request is never zero
    // bytes. The code here reads the table only through the indices in IndexedItems.
    C->Frame.ItemTable = reinterpret_cast<FActorRenderRecord**>(
        SceneMemoryStack::Allocate(s32(sizeof(FActorRenderRecord*)) * (ActorCount > 0 ? ActorCount : 1)));
    const s32 LeafCount = C->Model ? C->Model->Leaves.Num() : 0;
    C->LeafActors = reinterpret_cast<FRenderIndexNode**>(
        SceneMemoryStack::Allocate(s32(sizeof(FRenderIndexNode*)) * (LeafCount > 0 ? LeafCount : 1)));
    // Each entry is the head of a leaf's list, and null marks an empty one. Stack memory does not
    // come cleared.
    std::memset(static_cast<void*>(C->LeafActors), 0, sizeof(FRenderIndexNode*) * size_t(LeafCount));
    C->LooseActors = nullptr;
    C->Frame.DeferredItems = nullptr;
    C->ScreenSprites = nullptr;
    C->UnfoggedActors = nullptr;

    // Only a nested view with a filled cache goes past this line. The test reads two of the three
    // arrays; CacheNestedView makes sure the first is never left empty.
    if (!View->Parent || (Level->NestedStaticMeshes.Num() == 0 && Level->NestedEmitters.Num() == 0)) return 0;
    // A null entry only marks the cache as filled and is passed over.
    for (FActorRenderRecord* Record : Level->NestedStaticMeshes)
        if (Record) RenderActorItem(&C->Frame, Record, false, true);
    for (AActor* Actor : Level->NestedMeshes)
    {
        if (!Actor) continue;
        if (FActorRenderRecord* Own = RecordOfActor(Actor))
        {
            RenderActorItem(&C->Frame, Own, false, true);
            continue;
        }
        FActorRenderRecord* Record = MakeTransientRecord(Actor);
        // The stack record is hung on the actor just for the draw, so that code looking it up
        // through the actor finds it. It must come off again, since the pointer would dangle once
        // the scene memory is released.
        Actor->RenderProxy = Record;
        RenderActorItem(&C->Frame, Record, false, true);
        Actor->RenderProxy = nullptr;
    }
    // Emitters are cached as actors and get a fresh record at each draw, as a stack record does
    // not survive the frame.
    for (AActor* Actor : Level->NestedEmitters)
        if (Actor) RenderActorItem(&C->Frame, MakeTransientRecord(Actor), false, true);
    return 1;
}

// ---------------------------------------------------------------------------
// Light linking.

namespace
{
// Links Light to Record unless it already is this frame.
void LinkOnce(FLightRenderRecord* Light, FActorRenderRecord* Record, bool bCaching)
{
    // A light remembers just the last record it was linked to. That is enough while one record's
    // leaves are walked together: a light listed in leaves 3 and 4 is added at leaf 3 and passed
    // over at leaf 4.
    if (Light->LastLinkedRecord == Record) return;
    Light->LastLinkedRecord = Record;
    AddLightToItem(Light, Record, bCaching);
}

// The lights of the record's leaves, in leaf order. A persistent record
// skips static light actors; a static actor takes only light actors and
// lights that reach moving or animated actors.
void LinkLeafLights(FLevelSceneContext* C, FActorRenderRecord* Record, bool bStatic, bool bCaching)
{
    if (!C->LeafLights || !C->Model) return;
    AActor* Actor = Record->Actor;
    const s32 LeafCount = C->Model->Leaves.Num();
    for (s32 Leaf : Actor->RenderLeaves)
    {
        // Leaf numbers are stored with the actor, so they are checked against the current model
        // before they index the light table.
        if (Leaf < 0 || Leaf >= LeafCount) continue;
        for (FLightNode* Node = C->LeafLights[Leaf]; Node; Node = Node->Next)
        {
            FLightRenderRecord* Light = Node->Light;
            AActor* LightActor = Light->Actor;
            // All three must hold to skip the light: it comes from a light actor, has the static
            // option, and the receiving actor keeps a persistent record.
            if ((Light->Flags & LRF_IsLightActor) &&
                (static_cast<ALight*>(LightActor)->LightFlags & kStaticLightOption) &&
                (Actor->RuntimeFlags & kKeepsRecord))
                continue;
            if (bStatic && !(LightActor->KindFlags & kLightActorFlag) &&
                !(Light->Flags & (LRF_ReachesMoving | LRF_Animated)))
                continue;
            LinkOnce(Light, Record, bCaching);
        }
    }
}
} // namespace

void LinkActorLights(FLevelSceneContext* C, FActorRenderRecord* Record)
{
    AActor* Actor = Record->Actor;
    // Cleared first, so that an actor excluded from lighting does not keep the list of an earlier
    // link.
    Record->Lights = nullptr;
    if (!Actor || (Actor->AttachFlags & (kNoLightingA | kNoLightingB))) return;
    bool bCaching = false, bStatic = false;
    if (Actor->RuntimeFlags & kKeepsRecord)
    {
        // A filled cache is reused without a new search. Null stands for not cached, so a
        // persistent actor that no light reached is searched again at the next link.
        if (Record->PersistentLights)
        {
            Record->Lights = Record->PersistentLights;
            return;
        }
        bCaching = true;
        // Counts as static by either test: it draws a static mesh or carries the static-group
        // flag. Only persistent actors get here; for the others bStatic stays false.
        bStatic = Actor->DrawType == DT_StaticMesh || (Actor->MotionFlags & kStaticGroup);
    }
    if (!(Actor->MotionFlags & kNoDynamicLight))
    {
        if (Actor->OwnLights.Num() == 0)
            LinkLeafLights(C, Record, bStatic, bCaching);
        else
            // The actor's own lights replace its leaves' lights, without the
            // static and persistent tests.
            for (ALight* LightActor : Actor->OwnLights)
            {
                if (!LightActor) continue;
                // Made on first use and stored in the light, so later links share the same record.
                if (!LightActor->LightRecord) LightActor->LightRecord = new FLightRenderRecord(LightActor);
                LinkOnce(LightActor->LightRecord, Record, bCaching);
            }
    }
    // Stored only once the list is complete. An actor that takes no dynamic light stores null here
    // and so stays uncached.
    if (bCaching) Record->PersistentLights = Record->Lights;
}

// ---------------------------------------------------------------------------
// The frames.

namespace
{
// The game's local player controller asks for a black frame.
bool BlackFrameRequested(const ALevelInfo* Info)
{
    // A missing level info, game or player counts as no request.
    const APlayerController* Player = Info && Info->Game ? Info->Game->PlayerController : nullptr;
    return Player && (Player->ControlFlags & kBlackFrameRequested);
}
} // namespace

void RenderLevelFrame(FLevelRenderView* View, FLevelSceneContext* C)
{
    FRenderInterface* RI = C->RenderInterface;
    FRenderBackend* Backend = RenderBackendFor(RBP_TransformState);
    check(Backend);
    if (C->Frame.OverlayItems && Backend) RenderOverlayList(&C->Frame);
    RI->SelectMaterialApplicator(kApplicatorStandard);
    RI->Clear(0, kClearBlack, 1, 0.0f, 0, 0);
    // InitSceneContext set these two transforms already, but the overlay drawing above comes in
    // between and may have changed them.
    RI->SetTransform(kViewTransformSlot, View->WorldToCamera);
    RI->SetTransform(kProjectionTransform, View->CameraToScreen);
    AZoneInfo* Zone = View->ZoneInfoOf(View->Zone);
    // Switches off the fog RenderLevelView may have set, so the actor lists start without it.
    ZoneFog(RI, 0, Zone);
    RI->SelectMaterialApplicator(kApplicatorOpaque);
    if (Backend) Backend->SwitchGeState(kGeDepthTest, 1);

    RenderActorLists(&C->Frame);
    // These actors draw with the zone's fog off. Afterwards it is switched on whenever the zone
    // has fog, without asking for the controller's permission.
    if (C->UnfoggedActors)
    {
        const bool bFog = HasZoneFog(Zone);
        if (bFog) ZoneFog(RI, 0, Zone);
        for (FRenderItemNode* Node = C->UnfoggedActors; Node; Node = Node->Next)
            RenderActorAndAttachments(Node->Item, View, 0, nullptr);
        if (bFog) ZoneFog(RI, 1, Zone);
    }
    RI->SelectMaterialApplicator(kApplicatorStandard);
    // The decals lie on the opaque surfaces, under everything translucent.
    DrawNodeProjectors(C, [](FRenderInterface* FogRI, AZoneInfo* FogZone)
                       { ZoneFog(FogRI, HasZoneFog(FogZone), FogZone); });
    // Translucent items blend with what is already in the frame, so the opaque lists must be drawn
    // by now. View items and screen sprites follow and land on top.
    RenderTranslucentItems(C);
    RenderPlayerView(View);
    if (C->ScreenSprites) RenderScreenSprites(View);

    ALevelInfo* Info = LevelInfoOf(C->Level);
    if (Info && Info->RibbonTrailManager)
    {
        Info->RibbonTrailManager->UpdateTrails();
        Info->RibbonTrailManager->DrawTrails(RI, View);
    }
    RI->DisableColorDoubling();
    RI->DrawGlow();
    if (Info && Info->RadialBlurManager && (Info->RadialBlurManager->BlurFlags & kBlurActive))
    {
        URadialBlurManager* Blur = Info->RadialBlurManager;
        // The fade is stepped before Intensity is read below, so the effect uses this frame's
        // value.
        Blur->UpdateFade();
        FColor Tint;
        std::memcpy(&Tint, Blur->BlurColor, sizeof(Tint));
        RI->DrawScreenEffect((Blur->BlurFlags & kBlurTint) ? 1 : 0, Tint,
                             (Blur->BlurFlags & kBlurGrey) ? 1 : 0, Blur->Intensity);
    }
    // Ends the flat look for the views that follow, unless their controller asks for it again.
    GFlatFrame = 0;
    RI->SelectMaterialApplicator(kApplicatorStandard);
    // Drawn after the glow and the blur, so those effects do not touch the deferred actors.
    if (C->Frame.DeferredItems) FlushDeferredActorList(&C->Frame);
    // The single-player game may ask for a black frame: what was drawn is
    // cleared away.
    if (GBuildSinglePlayer && BlackFrameRequested(Info))
        if (FRenderBackend* Clear = RenderBackendFor(RBP_FrameClear)) Clear->ClearFrameToBlack();
}

namespace
{
bool IsStaticMeshActor(const AActor* Actor)
{
    return Actor && Actor->IsA(AStaticMeshActor::StaticClass());
}
bool IsEmitterActor(const AActor* Actor)
{
    return Actor && Actor->IsA(AEmitter::StaticClass());
}

// Fills the level's three nested arrays from what this view collected. While they hold entries,
// InitSceneContext draws later nested views from them and this function is not reached, so the
// first nested view decides what the later ones show.
void CacheNestedView(FLevelSceneContext* C)
{
    ULevel* Level = C->Level;
    for (FRenderItemNode* Node = C->Frame.ActorItems; Node; Node = Node->Next)
    {
        AActor* Actor = Node->Item->Actor;
        // Static mesh actors are cached as records that outlive the frame. Other actors with a
        // mesh are cached as actors, and their record is looked up or made at each draw.
        if (IsStaticMeshActor(Actor))
            Level->NestedStaticMeshes.AddItem(CacheableRecord(Node->Item));
        else if (Actor && ((Actor->DrawType == DT_Mesh && Actor->Mesh) ||
                           (Actor->DrawType == DT_StaticMesh && Actor->StaticMesh)))
            Level->NestedMeshes.AddItem(Actor);
    }
    // The null entry makes the count non-zero even when no static mesh was found, which is how
    // InitSceneContext recognises a filled cache. It skips the entry when drawing.
    if (Level->NestedStaticMeshes.Num() == 0) Level->NestedStaticMeshes.AddItem(nullptr);
    // The indexed items and then the attachments go behind the plain items, and the cached draw
    // keeps that order.
    for (FRenderIndexNode* Node = C->Frame.IndexedItems; Node; Node = Node->Next)
        if (Node->Index >= 0 && C->Frame.ItemTable[Node->Index] &&
            IsStaticMeshActor(C->Frame.ItemTable[Node->Index]->Actor))
            Level->NestedStaticMeshes.AddItem(CacheableRecord(C->Frame.ItemTable[Node->Index]));
    for (FDeferredDrawNode* Node = C->DeferredAttachments; Node; Node = Node->Next)
        if (IsStaticMeshActor(Node->Record->Actor))
            Level->NestedStaticMeshes.AddItem(CacheableRecord(Node->Record));
    // Walks the same three lists again for emitters, which are stored as actors because their
    // records are made anew at each draw.
    for (FRenderItemNode* Node = C->Frame.ActorItems; Node; Node = Node->Next)
        if (IsEmitterActor(Node->Item->Actor)) Level->NestedEmitters.AddItem(Node->Item->Actor);
    for (FRenderIndexNode* Node = C->Frame.IndexedItems; Node; Node = Node->Next)
        if (Node->Index >= 0 && C->Frame.ItemTable[Node->Index] &&
            IsEmitterActor(C->Frame.ItemTable[Node->Index]->Actor))
            Level->NestedEmitters.AddItem(C->Frame.ItemTable[Node->Index]->Actor);
    for (FDeferredDrawNode* Node = C->DeferredAttachments; Node; Node = Node->Next)
        if (IsEmitterActor(Node->Record->Actor)) Level->NestedEmitters.AddItem(Node->Record->Actor);
}
} // namespace

void RenderLevelSimple(FLevelRenderView* View, FRenderInterface* RI, FLevelSceneContext* C)
{
    if (View->Parent) CacheNestedView(C);
    RenderActorLists(&C->Frame);
    RenderTranslucentItems(C);
    RI->SelectMaterialApplicator(kApplicatorStandard);
    if (C->Frame.DeferredItems)
    {
        ClearAndDrawDeferred(RI, &C->Frame);
        // Cleared so that nothing later in the render draws the same items a second time.
        C->Frame.DeferredItems = nullptr;
    }
    if (C->ScreenSprites) RenderScreenSprites(View);
}

// Draws the indexed items in one pass and sets some aside for later: first those drawn in place,
// then attachments, the unfogged repeats, the draw-last actors and finally the emitters. Each
// group sets its own fog, and the view zone's fog is restored at the end.
void RenderTranslucentItems(FLevelSceneContext* C)
{
    FRenderInterface* RI = C->RenderInterface;
    AZoneInfo* Zone = C->View->ZoneInfoOf(C->View->Zone);
    const bool bFogged = HasZoneFog(Zone);
    FRenderIndexNode* LateUnfogged = nullptr;
    // Points at the link to fill next, so entries are appended without walking the list: indices 4
    // and 9 are later drawn as 4, then 9.
    FRenderIndexNode** LateTail = &LateUnfogged;
    FRenderIndexNode* Last = nullptr;
    FRenderIndexNode* Emitters = nullptr;
    // Uses the fog of the record's own zone, which can differ from the zone the camera is in.
    auto DrawInPlace = [&](FActorRenderRecord* Record)
    {
        ZoneFog(RI, HasZoneFog(Record->FogZone), Record->FogZone);
        RenderActorItem(&C->Frame, Record, false);
    };
    for (FRenderIndexNode* Node = C->Frame.IndexedItems; Node; Node = Node->Next)
    {
        const s32 i = Node->Index;
        if (i < 0) continue;
        FActorRenderRecord* Record = C->Frame.ItemTable[i];
        if (!Record || !Record->Actor) continue;
        AActor* Actor = Record->Actor;
        // Tested before the draw-last flag and the emitter type, so it wins over both. Such an
        // actor is drawn twice: here with fog, and again below without it.
        if (bFogged && (Actor->AttachFlags & kLateUnfogged))
        {
            FRenderIndexNode* Tail = reinterpret_cast<FRenderIndexNode*>(
                SceneMemoryStack::Allocate(s32(sizeof(FRenderIndexNode))));
            Tail->Index = i;
            Tail->Next = nullptr;
            *LateTail = Tail;
            LateTail = &Tail->Next;
            DrawInPlace(Record);
        }
        else if (Actor->MotionFlags & kDrawLast)
            PushSceneIndex(Last, i);
        else if (Actor->DrawType == DT_Emitter && IsEmitterActor(Actor))
            PushSceneIndex(Emitters, i);
        else
            DrawInPlace(Record);
    }
    // Attachments wait until the in-place items are done, and each again takes the fog of its own
    // zone.
    for (FDeferredDrawNode* Node = C->DeferredAttachments; Node; Node = Node->Next)
    {
        ZoneFog(RI, HasZoneFog(Node->Record->FogZone), Node->Record->FogZone);
        RenderActorItem(&C->Frame, Node->Record, false, true);
    }
    if (LateUnfogged)
    {
        if (bFogged)
            ZoneFog(RI, 0, Zone);
        else
            RI->SelectMaterialApplicator(kApplicatorStandard);
        // The table entries need no null test here, since only indices that passed the tests above
        // were put on this list.
        for (FRenderIndexNode* Node = LateUnfogged; Node; Node = Node->Next)
            RenderActorItem(&C->Frame, C->Frame.ItemTable[Node->Index], false);
        if (bFogged) ZoneFog(RI, 1, Zone);
    }
    // Draw-last actors and emitters are drawn without distance fog, the emitters on top.
    ZoneFog(RI, 0, Zone);
    for (FRenderIndexNode* Node = Last; Node; Node = Node->Next)
        RenderActorItem(&C->Frame, C->Frame.ItemTable[Node->Index], false);
    for (FRenderIndexNode* Node = Emitters; Node; Node = Node->Next)
        RenderActorItem(&C->Frame, C->Frame.ItemTable[Node->Index], false);
    // Leaves the view zone's fog set for whatever draws next, again going by the zone's flag
    // alone.
    ZoneFog(RI, bFogged ? 1 : 0, Zone);
}

// ---------------------------------------------------------------------------
// View items and screen sprites.

namespace
{
// The controller whose view items the frame draws: in the single-player
// build the game object's one player controller, untested; in the
// multiplayer build the first, else the second player's controller, when it
// may show view items and is in sniper view or on a turret.
APlayerController* ViewItemController(FLevelRenderView* View)
{
    const ALevelInfo* Info = LevelInfoOf(View->Level);
    const AGameInfo* Game = Info ? Info->Game : nullptr;
    if (!Game) return nullptr;
    if (GBuildSinglePlayer) return Game->PlayerController;
    // Static, so the two state names are looked up only on the first call that gets this far.
    static const FName Sniper = FName::FromText("s_SniperView", 1);
    static const FName Turret = FName::FromText("s_PlayerUseTurret", 1);
    auto Shows = [&](APlayerController* PC) {
        return PC && (PC->DisplayFlags & kViewItemsShown) && (PC->IsInState(Sniper) || PC->IsInState(Turret));
    };
    if (Shows(Game->PlayerController1)) return Game->PlayerController1;
    if (Shows(Game->PlayerController2)) return Game->PlayerController2;
    return nullptr;
}

// The bytes of Item's script field Name when its class has one of at least
// Size bytes; null otherwise.
const u8* ViewItemField(const AActor* Item, const char* Name, s32 Size)
{
    const UProperty* Property = FindFieldOfClass<UProperty>(Item->Class, FName::FromText(Name, 1));
    // Callers copy Size bytes from the result, so a smaller field of the same name is refused
    // rather than read past its end.
    if (!Property || Property->ElementSize < Size) return nullptr;
    // Points into the actor itself, so it is good only as long as the actor lives.
    return reinterpret_cast<const u8*>(Item) + Property->Offset;
}
} // namespace

// The four fields are found by name in the item's class. It is all or nothing: if one is missing
// or too small, the result is false and Placement keeps its old contents.
bool ReadViewItemPlacement(const AActor* Item, FViewItemPlacement& Placement)
{
    if (!Item || !Item->Class) return false;
    const u8* Scale = ViewItemField(Item, "ItemScale", 3 * sizeof(float));
    const u8* Offset = ViewItemField(Item, "ItemOffset", 3 * sizeof(float));
    const u8* Rotation = ViewItemField(Item, "ItemRotation", sizeof(FRotator));
    const u8* Flags = ViewItemField(Item, "ItemFlags", sizeof(u32));
    if (!Scale || !Offset || !Rotation || !Flags) return false;
    Placement = FViewItemPlacement{};
    // Only three floats are copied; the vector's fourth component keeps the zero from the reset
    // above.
    std::memcpy(&Placement.Scale, Scale, 3 * sizeof(float));
    std::memcpy(&Placement.Offset, Offset, 3 * sizeof(float));
    std::memcpy(&Placement.Rotation, Rotation, sizeof(FRotator));
    std::memcpy(&Placement.Flags, Flags, sizeof(u32));
    return true;
}

namespace
{
// A view item's record, placed once when it is made.
FActorRenderRecord* PlacedViewItem(AActor* Item, FLevelRenderView* View)
{
    // An item that already has a record is returned as it is, so later changes to its placement
    // fields or to the view's near distance do not move it.
    if (FActorRenderRecord* Own = RecordOfActor(Item)) return Own;
    FActorRenderRecord* Record = MakePersistentRecord(Item);
    FViewItemPlacement Placement{};
    // Without placement fields the record is still returned, with the matrices it was made with.
    if (!ReadViewItemPlacement(Item, Placement)) return Record;
    // The flag replaces the item's own offset with one along Y: a near distance of 10 gives
    // (0,-10,0).
    const FVector Offset = (Placement.Flags & kViewItemAtNear)
                               ? FVector{0.0f, -View->NearDistance, 0.0f, 0.0f}
                               : Placement.Offset;
    const FMatrix T = FMatrix::MakeTranslation(Offset);
    FMatrix S = GIdentityMatrix;
    if (Item->DrawType == DT_StaticMesh || Item->DrawType == DT_Mesh)
    {
        S.M[0][0] = Placement.Scale.X;
        S.M[1][1] = Placement.Scale.Y;
        S.M[2][2] = Placement.Scale.Z;
    }
    const FMatrix R = FMatrix::FromRotator(Placement.Rotation);
    if (Item->DrawType == DT_StaticMesh && Item->StaticMesh)
    {
        FMatrix U = GIdentityMatrix;
        U.M[0][0] = U.M[1][1] = U.M[2][2] = Item->StaticMesh->DrawnScale();
        // Matrix products do not commute, so the order mesh scale, offset, item scale, rotation
        // must stay. The other mesh type below has no mesh scale and writes a different matrix of
        // the record.
        Record->StaticMeshToWorld = FMatrix::Multiply(FMatrix::Multiply(FMatrix::Multiply(U, T), S), R);
    }
    else if (Item->DrawType == DT_Mesh)
        Record->LocalToWorld = FMatrix::Multiply(FMatrix::Multiply(T, S), R);
    return Record;
}

// The four corners of a screen sprite: position, colour and two texture
// coordinate sets (the second unused), 48 bytes a vertex.
struct FSpriteVertex
{
    float X, Y, Z, W;
    FColor Color;
    float U, V;
    float U2, V2;
    // Fills the vertex up to its stride: 16 bytes of position, 4 of colour and 16 of texture
    // coordinates make 36, and 12 more give 48.
    float Pad[3];
};
static_assert(sizeof(FSpriteVertex) == 48);

class FScreenSpriteStream : public FVertexStreamInterface
{
public:
    FSpriteVertex Vertices[4];
    s32 GetStride() override { return s32(sizeof(FSpriteVertex)); }
    s32 GetSize() override { return s32(sizeof(Vertices)); }
    s32 GetComponents(FVertexComponent* Components) override
    {
        // The order must follow the field order of FSpriteVertex, as no offsets are given here.
        Components[0] = {CT_Float3, FVF_Position};
        Components[1] = {CT_Color, FVF_Diffuse};
        Components[2] = {CT_Float2, FVF_TexCoord0};
        Components[3] = {CT_Float2, FVF_TexCoord1};
        return 4;
    }
    void CopyVertices(void* Dest, s32 First, s32 Count) override
    {
        // No range check: First + Count must not exceed 4.
        std::memcpy(Dest, &Vertices[First], sizeof(FSpriteVertex) * size_t(Count));
    }
    void GetVertexPointer(void** Out, s32 First) override { *Out = &Vertices[First]; }
};
} // namespace

void RenderPlayerView(FLevelRenderView* View)
{
    APlayerController* Controller = ViewItemController(View);
    if (!Controller) return;
    TArray<AActor*> Items;
    Controller->GetViewActors(Items);
    FRenderInterface* RI = View->SceneContext ? View->SceneContext->RenderInterface : nullptr;
    // View items need the interface of a running level render; a view without a scene context
    // draws none.
    if (!RI) return;
    for (AActor* Item : Items)
    {
        if (!Item) continue;
        FActorRenderRecord* Record = PlacedViewItem(Item, View);
        // Set anew for each item, because drawing the previous one may have changed the
        // transforms. With world and view at identity, an item is placed relative to the eye, not
        // in the level.
        RI->SetTransform(kWorldTransform, GIdentityMatrix);
        RI->SetTransform(kViewTransformSlot, GIdentityMatrix);
        RI->PrepareViewItemDraw(kViewItemDrawSetup);
        if (Item->DrawType == DT_StaticMesh)
        {
            // A static mesh item starts from an identity projection, while the other mesh type
            // below uses the camera's.
            RI->SetTransform(kProjectionTransform, GIdentityMatrix);
            FRenderBackend* Backend = RenderBackendFor(RBP_StaticMeshDraw);
            check(Backend);
            if (Backend) Backend->DrawStaticMeshActor(Record, View, nullptr, Item->StaticMesh);
        }
        else if (Item->DrawType == DT_Mesh && Item->Mesh)
        {
            RI->SetTransform(kProjectionTransform, View->CameraToScreen);
            // An actor for which the mesh gives no instance is passed over.
            if (UMeshInstance* Instance = Item->Mesh->GetInstanceForActor(Item))
                Instance->Draw(MeshDrawItemOf(Record), nullptr, SceneMeshContext(View), Record->Lights, 0);
        }
    }
}

// Needs the view's scene context and does not test for it. Both callers run inside
// RenderLevelScene, which sets the context first.
void RenderScreenSprites(FLevelRenderView* View)
{
    FLevelSceneContext* C = View->SceneContext;
    FRenderInterface* RI = C->RenderInterface;
    RI->SelectMaterialApplicator(kApplicatorStandard);
    FRenderBackend* Backend = RenderBackendFor(RBP_TransformState);
    check(Backend);
    // Paired with EnableDepthOverride after the loop; a return added in between would leave the
    // override off.
    if (Backend) Backend->DisableDepthOverride();
    RI->SetTransform(kWorldTransform, GIdentityMatrix);
    RI->SetTransform(kViewTransformSlot, GIdentityMatrix);
    // World and view are identity, so a sprite's centre, half size and depth are read in camera
    // space and only the projection applies.
    RI->SetTransform(kProjectionTransform, View->CameraToScreen);
    RI->SetLighting(0, 1, 0);
    RI->SetDistanceFog(0, FColor{}, 0.0f, 0.0f);
    FScreenSpriteStream Stream;
    static constexpr float kCornerX[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
    static constexpr float kCornerY[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    for (FScreenSprite* S = C->ScreenSprites; S; S = S->Next)
    {
        const float Angle = S->Rotation * kSpriteDegreesToRadians;
        // Only angles above 0.001 degrees rotate; otherwise sine and cosine are not computed and
        // the corners stay exact.
        const bool bRotate = S->Rotation > kSpriteMinRotation;
        const float Cos = bRotate ? std::cos(Angle) : 1.0f, Sin = bRotate ? std::sin(Angle) : 0.0f;
        for (s32 k = 0; k < 4; k++)
        {
            FSpriteVertex& V = Stream.Vertices[k];
            float X = kCornerX[k] * S->HalfSize, Y = kCornerY[k] * S->HalfSize;
            if (bRotate)
            {
                // Both results are worked out before X and Y change, as each needs the old pair.
                // At 90 degrees the corner (-8,-8) goes to (8,-8).
                const float RX = X * Cos - Y * Sin, RY = Y * Cos + X * Sin;
                X = RX, Y = RY;
            }
            // Clears W, the unused second coordinate set and the padding, so nothing of the
            // previous sprite remains.
            V = {};
            V.X = X + S->CentreX;
            V.Y = Y + S->CentreY;
            V.Z = S->Depth;
            V.Color = S->Color;
            // Taken from the unrotated corner, so the image turns with the sprite. Corner 0 gets
            // (0,1), or (1,0) with both flips set.
            const bool bMinusX = kCornerX[k] < 0.0f, bMinusY = kCornerY[k] < 0.0f;
            V.U = S->bFlipU ? (bMinusX ? 1.0f : 0.0f) : (bMinusX ? 0.0f : 1.0f);
            V.V = S->bFlipV ? (bMinusY ? 0.0f : 1.0f) : (bMinusY ? 1.0f : 0.0f);
        }
        RI->SetVertexStream(static_cast<FVertexStreamInterface*>(&Stream));
        // The sprite draws from its vertices alone: no index source stays
        // set from an earlier draw.
        RI->SetIndexStream(nullptr, 0);
        RI->SetMaterial(S->Material);
        // Two primitives over vertices 0 to 3, whose corners run round the square in order.
        RI->DrawPrimitive(2, 0, 2, 0, 3);
    }
    if (Backend) Backend->EnableDepthOverride();
}
