// The framework's lights and volumes: a light's visibility to a viewer (the
// zones first, then the light itself, then rays along its shape) and a
// volume's names for map loading made from its enter and exit events.
#include "framework/framework_classes.h"
#include "framework/gameplay/lights_volumes.h"

#include "engine/render/model.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <vector>

namespace
{
// Traces of the light's rays: the AI sight set less the pawn bits.
constexpr u32 kLightRayTraceFlags = TRACE_Blocking | TRACE_GroupB;

// Light shapes (ALight::LightEffect) that cast rays.
bool IsProjectedRectangle(u8 Shape)
{
    return Shape == 22 || Shape == 25 || Shape == 27;
}
bool IsParallelBeam(u8 Shape)
{
    return Shape == 33 || Shape == 35 || Shape == 37;
}
constexpr u8 kCubeShape = 30;

struct FLightRay
{
    FVector Start;
    FVector End;
};

// The rays a light casts from its shape, in the order the shape gives them.
std::vector<FLightRay> LightRays(const AELight* Light)
{
    std::vector<FLightRay> Rays;
    const FVector L = Light->Location;
    const float R = Light->LightRange;
    const u8 Shape = Light->LightEffect;
    const FCoords Axes = GMathConstants.IdentityCoords.DivideByRotator(Light->Rotation);
    const FVector X = Axes.XAxis, Y = Axes.YAxis, Z = Axes.ZAxis;
    if (IsProjectedRectangle(Shape))
    {
        // A near distance of 0 would make the rectangle infinitely wide:
        // its corners collapse onto the centre ray instead.
        const float K = Light->LightNearDistance != 0.0f ? R / Light->LightNearDistance : 0.0f;
        const FVector W = Y * (Light->LightAreaWidth * 0.5f * K);
        const FVector H = Z * (Light->LightAreaHeight * 0.5f * K);
        const FVector D = L + X * R;
        Rays.push_back({L, D});
        for (const FVector& Corner : {D + W + H, D + W - H, D - W + H, D - W - H})
            Rays.push_back({L, Corner});
    }
    else if (Shape == kCubeShape)
    {
        for (s32 i = 0; i < 8; i++)
        {
            const FVector Offset{(i & 4) ? -R : R, (i & 2) ? -R : R, (i & 1) ? -R : R, 0};
            Rays.push_back({L, L + Offset});
        }
    }
    else if (IsParallelBeam(Shape))
    {
        const FVector S = L + X * Light->LightNearDistance;
        const FVector E = L + X * R;
        const FVector W = Y * (Light->LightAreaWidth * 0.5f);
        const FVector H = Z * (Light->LightAreaHeight * 0.5f);
        Rays.push_back({S, E});
        for (const FVector& Corner : {W + H, W - H, -W + H, -W - H})
            Rays.push_back({S + Corner, E + Corner});
    }
    return Rays;
}

// "Enter: [A], Exit: [B]", "Enter: [A]", "Exit: [B]" or None.
FName VolumeIndexName(FName Enter, FName Exit)
{
    const FName None(NAME_None);
    FString Text;
    if (Enter != None && Exit != None)
        Text = FString::Printf("Enter: [%s], Exit: [%s]", *Enter, *Exit);
    else if (Enter != None)
        Text = FString::Printf("Enter: [%s]", *Enter);
    else if (Exit != None)
        Text = FString::Printf("Exit: [%s]", *Exit);
    else
        return None;
    return FName::FromText(*Text, 1);
}
} // namespace

s32 AELight::CheckActorVisibility(AActor* Viewer)
{
    const s32 LightZone = ZoneNumber, ViewerZone = Viewer->ZoneNumber;
    // Zone numbers past the model's 64 have no mask bit to test.
    if (LightZone != ViewerZone && Level && Level->Model && LightZone < MODEL_MAX_ZONES &&
        ViewerZone < MODEL_MAX_ZONES)
    {
        const u64 Visible = Level->Model->Zones[LightZone].VisibleZones;
        if (!((Visible >> ViewerZone) & 1)) return 0;
    }
    if (Viewer->TraceVisibleFrom(Location, this)) return 1;
    for (const FLightRay& Ray : LightRays(this))
    {
        FVector End = Ray.End;
        AActor* Target = this;
        FTraceHit Hit;
        Level->TraceLine(Hit, this, Ray.End, Ray.Start, kLightRayTraceFlags, kZeroVector, nullptr, false);
        if (Hit.Actor && !(Hit.Location == Ray.End))
        {
            End = Hit.Location;
            Target = Hit.Actor;
        }
        if (Viewer->TraceVisibleFromForwarded(End, Target)) return 1;
    }
    return 0;
}

AEVolume::AEVolume()
{
    appClearActorNames(this);
    const FName None(NAME_None);
    ExitEventName = SecondExitEventName = None;
    VolumeNames[0] = VolumeNames[1] = None;
}

FName AEVolume::GetEventNameA()
{
    return VolumeIndexName(EventNameA, ExitEventName);
}

FName AEVolume::GetEventNameB()
{
    return VolumeIndexName(EventNameB, SecondExitEventName);
}

AESaveCheckPointVolume::AESaveCheckPointVolume()
{
    const FName None(NAME_None);
    for (FName& Name : CheckPointNames)
        Name = None;
}
