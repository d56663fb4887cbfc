// The render state the scene renderer keeps beside an actor it draws: the
// local-to-world matrix, world bounds, the zones the actor stands in, its
// fog zone and ambient colour, whether it needs blending, and the light
// lists that reach it. Actors the level keeps rendered own one (made with a
// full update, refreshed every frame); other draws build transient ones on
// the scene memory stack or the call stack.
//
// Costs: a per-frame refresh compares the 16 matrix floats and recomputes
// bounds and zones only when one differs; the ambient colour is recomputed
// every time. No allocation.
#pragma once

#include "core/math/box.h"
#include "core/math/color.h"
#include "core/math/matrix.h"
#include "core/math/plane.h"
#include "engine/render/light_render_record.h"

class AActor;
class AController;
class AEmitter;
class AStaticMeshGroup;
class AZoneInfo;
class FLevelRenderView;
struct FMeshRenderContext;

// FActorRenderRecord::Flags bits.
enum EActorRecordFlags : u32
{
    ARR_DeferredLast = 1u << 0, // level renderer: drawn after the other deferred actors
    ARR_Inherited = 1u << 1,    // cleared by every update, passed on to bone attachments
    ARR_LevelState = 1u << 2,   // level renderer state; a full update clears it
    ARR_Built = 1u << 3,        // built by a full update or by copying
};

// The zone the view being rendered stands in; the level render sets it for
// each view, -1 outside a render.
extern s32 GRenderViewZone;

struct FActorRenderRecord
{
    // An empty record for Actor; Update(1) fills it.
    explicit FActorRenderRecord(AActor* InActor) : Actor(InActor) {}
    // Copies the actor, matrix, bounds, blending, fog zone, ambient colour
    // and flags 0 and 2; clears the light lists, Queued and flag 1; sets
    // flag 3. The static-mesh matrix and the zones are not copied.
    FActorRenderRecord(const FActorRenderRecord& Other);
    FActorRenderRecord& operator=(const FActorRenderRecord&) = delete;

    // Full = 1 for a record just made (everything computed), 0 for the
    // per-frame refresh of a permanent record.
    void Update(s32 Full);

    AActor* Actor;
    FMatrix LocalToWorld = {};
    FMatrix StaticMeshToWorld = {};
    FBox WorldBox = {};
    FSphere WorldSphere = {};
    FColor AmbientColour = {};
    s32 Queued = 0; // in this frame's draw list
    s32 NeedsBlending = 0;
    s32 Reserved = 0;
    AZoneInfo* FogZone = nullptr;
    s32 Zones[4] = {};
    s32 ZoneCount = 0;
    FLightNode* Lights = nullptr;           // this frame's, highest SortKey first
    FLightNode* PersistentLights = nullptr; // kept across frames on the heap
    u32 Flags = 0;
};

// A deferred-draw entry: {actor render record, next}.
struct FDeferredDrawNode
{
    FActorRenderRecord* Record;
    FDeferredDrawNode* Next;
};

// Draws Record's actor through View by its draw type (static-mesh group,
// static mesh, mesh, emitter), then the actors that hang on its bones. With
// bDefer set, actors that ask for deferred drawing are pushed as transient
// records (on the scene memory stack) at the head of *DeferredList instead;
// the level renderer draws that list later with bDefer clear. DeferredList
// may be null when bDefer is clear.
void RenderActorAndAttachments(FActorRenderRecord* Record, FLevelRenderView* View, s32 bDefer,
                               FDeferredDrawNode** DeferredList);
// The mesh draw of Record's actor: its matrix, ambient colour and zone.
struct FMeshDrawItem MeshDrawItemOf(const FActorRenderRecord* Record);

// What the actor drawing calls outside itself. ShouldDrawActor,
// MeshContext, SetupMemberDraws and RenderEmitters hold the real operations
// (the view's actor filter, the level frame's mesh context, the group's
// member draws, the emitter's draw); tests put their own in to watch the
// drawing and restore them with DefaultActorDrawHooks(). Calling MeshContext
// while null is a fatal check and the mesh is drawn without one.
struct FActorDrawHooks
{
    s32 (*ShouldDrawActor)(FLevelRenderView* View, AActor* Actor);
    const FMeshRenderContext* (*MeshContext)(FLevelRenderView* View);
    void (*SetupMemberDraws)(AStaticMeshGroup* Group, FActorRenderRecord* Record, FLevelRenderView* View,
                             FLightNode* Lights);
    void (*RenderEmitters)(AEmitter* Emitter, FActorRenderRecord* Record, FLevelRenderView* View,
                           FLightNode* Lights);
    // Not a stand-in: the game's player controller installs its per-view
    // draw (for a controller carrying its per-view draw flag); none is the
    // engine's empty hook.
    void (*PerViewDraw)(AController* Controller, FLevelRenderView* View);
};
FActorDrawHooks DefaultActorDrawHooks();
extern FActorDrawHooks GActorDrawHooks;
