// What the scene hands a mesh instance when it draws an actor's mesh: the
// draw item (the actor, its world transform, its colours and the drawing
// choices read from its flags) and the render context (the render interface,
// the view and the scene's lights); the actor's light list is its render
// record's (FLightNode, light_render_record.h).
//
// The actor drawing fills the draw item's actor, transform, ambient colour
// and zone from the actor's render record. Stand-ins: the drawing choices
// (Flags, OwnColor, FadeAlpha, bZoneHasMainLight) keep their defaults (lit,
// opaque) until code maps the actor's flag words onto them; the render views
// fill the render context. Plain data, no cost.
#pragma once

#include "core/math/color.h"
#include "core/math/matrix.h"

class AActor;
class FLevelRenderView;
class FRenderInterface;

// Drawing choices for the actor (MDF_*).
enum EMeshDrawFlags : u32
{
    MDF_Unlit = 0x1,             // no hardware lights
    MDF_OwnColor = 0x2,          // unlit: the actor's own colour is the global colour
    MDF_Faded = 0x4,             // drawn with FadeAlpha
    MDF_RelativeLight = 0x8,     // lights are moved into the actor's frame
    MDF_NoLightingChange = 0x10, // hardware lighting is left as it is
    MDF_ViewerLight = 0x20,      // a directional light from the viewer fills a free light
    MDF_MainLightFlag = 0x40,    // inverts the main light's zone test
};

struct FMeshDrawItem
{
    AActor* Actor = nullptr;
    FMatrix LocalToWorld = {};
    FColor Ambient = {255, 255, 255, 255}; // the record's colour: the global colour of lit actors
    FColor OwnColor = {255, 255, 255, 255};
    u32 Flags = 0;
    float FadeAlpha = 1.0f;    // 0..1
    s32 Zone = 0;              // the actor's zone number
    s32 bZoneHasMainLight = 0; // the actor's zone is lit by the main light wherever it stands
};

// A light of the level's list: position, radius, brightness and its four
// colour bytes (in memory order).
struct FMeshSceneLight
{
    FVector Position;
    float Radius;
    float Brightness;
    u8 Color[4];
};

struct FMeshRenderContext
{
    FRenderInterface* RI = nullptr;
    s32 bDrawMeshes = 1;
    FVector ViewLocation = {};
    // The scene's main directional light (direction the light travels).
    s32 bHasMainLight = 0;
    FVector MainLightDirection = {};
    s32 MainLightZone = 0;
    // The level's light list.
    const FMeshSceneLight* Lights = nullptr;
    s32 NumLights = 0;
    // The view being drawn; its scene context, while a level render runs, is
    // the frame a draw may queue more actors into. Null outside a view.
    FLevelRenderView* View = nullptr;
};

// The render context of the skinned mesh whose actor's OnMeshDrawn (slot
// 110) runs, so that the actor can draw more in the same scene; null
// outside that call.
extern const FMeshRenderContext* GMeshDrawnContext;
