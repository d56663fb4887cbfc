// The values the GE's four hardware lights are programmed from. A light
// render record carries one light description; the lights near an actor come
// as a singly linked list of nodes. The actor's lighting inputs are what the
// static-mesh draw gathers from the actor, its render record and the local
// player before it asks for the actor's light set. Plain data.
#pragma once

#include "core/base/core_types.h"
#include "core/math/plane.h"

enum EPSPLightType : s32
{
    PLT_Point = 0,
    PLT_Directional = 1,
    PLT_Spot = 2,
};

struct FPSPLightDescription
{
    s32 Type;             // EPSPLightType
    float Position[4];    // a 16-byte vector
    float Direction[3];   // sent negated
    u32 Color;            // GE order, the diffuse colour
    float Attenuation[3]; // constant, linear, quadratic
    float ConeAngle;      // radians
};
static_assert(sizeof(FPSPLightDescription) == 52);

struct FPSPLightListNode
{
    const FPSPLightDescription* Light;
    const FPSPLightListNode* Next;
};

struct FPSPActorLighting
{
    u8 Ambient[4];                           // the render record's ambient colour bytes
    float Brightness;                        // the actor's brightness
    const FPSPLightDescription* PlayerLight; // the local player's light; null when none
    s32 ActorZone;                           // zone numbers of the actor and the player's actor
    s32 PlayerZone;
    u32 ActorZoneFlags; // flag 0x08: the player's light reaches the whole zone
    u32 ActorFlags;     // bit 9 is compared with "near"
};

// The diffuse colour of a point light (GE order, alpha 0xFF): each of the
// first three components times Scale times 255, clamped to a byte.
u32 PSPPointLightColor(const FPlane& Color, float Scale);
