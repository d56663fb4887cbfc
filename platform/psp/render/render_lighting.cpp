// Lighting and fog: the four hardware lights, the actor light set and the
// distance fog with its deferred re-send.
#include "platform/psp/render/render_lighting.h"

#include "core/base/launcher_services.h"
#include "core/base/trace.h"
#include "engine/actor/actor.h"
#include "engine/gameplay/info.h"
#include "engine/render/actor_render_record.h"
#include "engine/render/light_render_record.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/render_ge_helpers.h"
#include "platform/psp/render/render_interface.h"

#include <cmath>

using namespace psp_render;

namespace
{
constexpr s32 QEL_NUM_OF_HWLIGHTS = 4;
// Bytes reserved in the display list before each group of commands. A GE command is one 4-byte
// word, so the 12 for fog covers the three commands of SendFog; a size must grow with the commands
// it covers.
constexpr s32 kLightSwitchBytes = 16;
constexpr s32 kLightColorBytes = 4;
constexpr s32 kLightAttBytes = 12;
constexpr s32 kLightVectorBytes = 16;
constexpr s32 kLightSpotBytes = 20;
constexpr s32 kFogBytes = 12;
// Equal colour bytes of 0x5F, so a grey of 95 out of 255 whichever way the channels are ordered.
constexpr u32 kDirectionalLightColor = 0xFF5F5F5F;
constexpr float kSpotExponent = 3.5f;
constexpr float kPointLightQuadratic = 9e-5f;
// The zone flag that lets the player's light reach the whole zone, and the
// actor flag that inverts the player-light test.
constexpr u32 kZoneLitByPlayer = 0x08;
constexpr u32 kPlayerLightInverted = 1u << 9;

// Relies on the four light state constants being consecutive from GU_LIGHT0.
void SwitchLight(s32 Index, bool On)
{
    SwitchState(GU_LIGHT0 + Index, On);
}

// Vector is a position for point and spot lights and a direction for directional ones.
void SendLightVector(s32 Index, s32 Type, const float* Vector)
{
    Reserve(kLightVectorBytes);
    sceGuLight(Index, Type, GU_AMBIENT_AND_DIFFUSE, Vector);
}

void SendDiffuse(s32 Index, u32 Color)
{
    Reserve(kLightColorBytes);
    sceGuLightColor(Index, GU_DIFFUSE, Color);
}

void SendAttenuation(s32 Index, float Constant, float Linear, float Quadratic)
{
    Reserve(kLightAttBytes);
    sceGuLightAtt(Index, Constant, Linear, Quadratic);
}

// Programs an enabled light from a record's hardware values; false for an
// unknown kind.
bool ProgramLight(s32 Index, const FLightRenderRecord& Light)
{
    SendDiffuse(Index, Light.ColourBytes.DWord());
    const FVector& D = Light.HardwareDirection;
    // Record directions are sent negated, while AddDirectionalLight sends its argument as given,
    // so the two entry points take opposite directions.
    const float Negated[3] = {-D.X, -D.Y, -D.Z};
    const float Position[3] = {Light.HardwarePosition.X, Light.HardwarePosition.Y, Light.HardwarePosition.Z};
    switch (Light.Kind)
    {
    case LRK_Point:
        SendAttenuation(Index, Light.Attenuation0, Light.Attenuation1, Light.Attenuation2);
        SendLightVector(Index, GU_POINTLIGHT, Position);
        return true;
    case LRK_Directional:
        SendLightVector(Index, GU_DIRECTIONAL, Negated);
        return true;
    case LRK_Spot:
        SendAttenuation(Index, Light.Attenuation0, Light.Attenuation1, Light.Attenuation2);
        SendLightVector(Index, GU_SPOTLIGHT, Position);
        Reserve(kLightSpotBytes);
        // The cutoff goes out as a cosine, so ConeAngle is in radians: 1.047 (60 degrees) gives
        // about 0.5.
        sceGuLightSpot(Index, Negated, kSpotExponent, std::cos(Light.ConeAngle));
        return true;
    default:
        return false;
    }
}

// A colour component scaled to a byte: negative values round away from zero
// before the clamp, as the console's conversion did.
u32 ColorByte(float Component, float Scale)
{
    float Value = Component * Scale * 255.0f;
    if (Value < 0.0f) Value -= 1.0f;
    // At scale 1, a component of 0.5 gives 127.5 and truncates to 127, and 2.0 gives 510 and
    // clamps to 255; a negative one ends at 0.
    const s32 Truncated = static_cast<s32>(Value);
    return static_cast<u32>(Truncated < 0 ? 0 : Truncated > 255 ? 255 : Truncated);
}

} // namespace

u32 PSPPointLightColor(const FPlane& Color, float Scale)
{
    // X lands in bits 16 to 23 and Z in the low byte, under a full alpha: (1, 0.5, 0) at scale 1
    // gives 0xFFFF7F00.
    return 0xFF000000u | ColorByte(Color.X, Scale) << 16 | ColorByte(Color.Y, Scale) << 8 |
           ColorByte(Color.Z, Scale);
}

s32 FPSPRenderInterface::AddDirectionalLight(s32 LightIndex, const FVector& Direction)
{
    if (LightIndex < 0 || LightIndex >= QEL_NUM_OF_HWLIGHTS) return 0;
    SwitchLight(LightIndex, true);
    SendDiffuse(LightIndex, kDirectionalLightColor);
    const float Vector[3] = {Direction.X, Direction.Y, Direction.Z};
    SendLightVector(LightIndex, GU_DIRECTIONAL, Vector);
    // AddLightList takes this count as its next slot, so slots filled before it must run from 0
    // upwards without gaps.
    ++NumActiveLights;
    return 1;
}

void FPSPRenderInterface::SetLight(s32 LightIndex, const FLightRenderRecord* Light)
{
    check((LightIndex >= 0) && (LightIndex < QEL_NUM_OF_HWLIGHTS));
    if (LightIndex < 0 || LightIndex >= QEL_NUM_OF_HWLIGHTS) return;
    s32& m_numOfActiveLights = NumActiveLights;
    if (Light)
    {
        check(m_numOfActiveLights < QEL_NUM_OF_HWLIGHTS);
        ++m_numOfActiveLights;
        SwitchLight(LightIndex, true);
        if (!ProgramLight(LightIndex, *Light)) check(0);
        return;
    }
    // With nothing counted there is no light to take back; returning here also keeps the count
    // from going below zero.
    if (m_numOfActiveLights == 0) return;
    static const float Zero[3] = {0.0f, 0.0f, 0.0f};
    SendLightVector(LightIndex, GU_DIRECTIONAL, Zero);
    SwitchLight(LightIndex, false);
    --m_numOfActiveLights;
}

void FPSPRenderInterface::SetPointLight(s32 LightIndex, const FVector& Position, const FPlane& Color, float,
                                        float Scale)
{
    check((LightIndex >= 0) && (LightIndex < QEL_NUM_OF_HWLIGHTS));
    if (LightIndex < 0 || LightIndex >= QEL_NUM_OF_HWLIGHTS) return;
    SwitchLight(LightIndex, true);
    SendDiffuse(LightIndex, PSPPointLightColor(Color, Scale));
    // Only the quadratic term is set, so the divisor is 9e-5 times the squared distance: it
    // reaches 1 at about 105 units and 3.6 at 200, leaving some 28 percent of the light there.
    SendAttenuation(LightIndex, 0.0f, 0.0f, kPointLightQuadratic);
    const float Vector[3] = {Position.X, Position.Y, Position.Z};
    SendLightVector(LightIndex, GU_POINTLIGHT, Vector);
}

void FPSPRenderInterface::DisableLights()
{
    // All four are switched off whatever the count says, because SetPointLight switches a light on
    // without counting it.
    for (s32 Index = 0; Index < QEL_NUM_OF_HWLIGHTS; ++Index)
        SwitchLight(Index, false);
    NumActiveLights = 0;
}

void FPSPRenderInterface::AddLightList(const FLightNode* List)
{
    // Lights beyond the fourth slot are dropped, so the list's order decides which ones are kept.
    for (const FLightNode* Node = List; Node && NumActiveLights < QEL_NUM_OF_HWLIGHTS; Node = Node->Next)
    {
        const FLightRenderRecord& Light = *Node->Light;
        // An unknown light kind is logged and skipped: the walk goes on with
        // the next light and the hardware slot is not used up.
        if (Light.Kind != LRK_Point && Light.Kind != LRK_Directional && Light.Kind != LRK_Spot)
        {
            DebugPrint("AddLightList: light type %d skipped\n", Light.Kind);
            continue;
        }
        // The old count is the slot: with the player's light in slot 0, the first light of the
        // list takes slot 1.
        const s32 Index = NumActiveLights++;
        SwitchLight(Index, true);
        ProgramLight(Index, Light);
    }
}

void FPSPRenderInterface::SetupActorLighting()
{
    // Reads the colour as four consecutive bytes from R, so it depends on the member order, with
    // alpha last. Alpha is passed on without the brightness.
    const u8* Bytes = &CurrentRecord->AmbientColour.R;
    u32 Ambient = u32(Bytes[3]) << 24;
    for (s32 Channel = 0; Channel < 3; ++Channel)
    {
        // At brightness 1.5, a byte of 100 becomes 150, and 200 becomes 300 and is held at 255,
        // which keeps it out of the next channel's bits.
        const float Scaled = float(Bytes[Channel]) * CurrentActor->Brightness;
        Ambient |= u32(Scaled > 255.0f ? 255 : static_cast<s32>(Scaled)) << (8 * Channel);
    }
    SetGlobalColor(Ambient);

    // Only the count restarts. No light is switched off here, so a slot lit earlier and not
    // refilled stays on unless DisableLights ran first.
    NumActiveLights = 0;
    const FLightRenderRecord* PlayerLight = GLocalPlayerLight;
    if (PlayerLight)
    {
        const AActor* Player = PlayerLight->Actor;
        const bool Near = CurrentActor->ZoneNumber == Player->ZoneNumber ||
                          (CurrentActor->Zone && (CurrentActor->Zone->ZoneFlags & kZoneLitByPlayer));
        const bool Inverted = (CurrentActor->AttachFlags & kPlayerLightInverted) != 0;
        // The inverting flag swaps the outcome: a flagged actor gets the player's light only when
        // it is in another zone and its own zone lacks the flag.
        if (Near != Inverted)
        {
            SetLight(0, PlayerLight);
            NumActiveLights = 1;
        }
    }
    AddLightList(CurrentLights);
}

void FPSPRenderInterface::SetDistanceFog(s32 Enabled, FColor Color, float Start, float End)
{
    FogEnabled = Enabled;
    // Switching off keeps the stored range, colour and pending requests; PrepareDraw ignores them
    // until fog is enabled again.
    if (!Enabled)
    {
        SwitchState(GU_FOG, false);
        return;
    }
    FogStart = -Start;
    FogEnd = -End;
    FogColor = GEOrder(Color) & 0xFFFFFF;
    // Start 100 and End 500 are stored as -100 and -500, with a scale of -1/400. PrepareDraw gets
    // the same scale from the stored pair as 1 / (FogEnd - FogStart). Start and End must differ.
    SendFog(FogColor, FogEnd, 1.0f / (Start - End));
    SwitchState(GU_FOG, true);
}

bool FPSPRenderInterface::PrepareDraw()
{
    // Tested before the fog, so a refused draw does not use up a fog request meant for the next
    // accepted one.
    if (GlowMaskRefuses()) return false;
    if (FogEnabled)
    {
        // Black fog lasts for one accepted draw: this call sends it and marks the real colour as
        // pending, and the next call restores it. The two branches must stay exclusive, or the
        // colour would return before the black draw.
        if (FogBlackOnce)
        {
            SendFog(0, FogEnd, 1.0f / (FogEnd - FogStart));
            FogBlackOnce = 0;
            FogPending = 1;
        }
        else if (FogPending)
        {
            SendFog(FogColor, FogEnd, 1.0f / (FogEnd - FogStart));
            FogPending = 0;
        }
    }
    return true;
}

namespace psp_render
{
void SendFog(u32 Color, float End, float Scale)
{
    Reserve(kFogBytes);
    // A command's top byte is its opcode, so the colour must be cut to 24 bits.
    sceGuSendCommandi(host::ge::FCOL, Color & 0xFFFFFF);
    sceGuSendCommandi(host::ge::FOG1, host::ge::FloatArgument(End));
    sceGuSendCommandi(host::ge::FOG2, host::ge::FloatArgument(Scale));
}

void SwitchDrawLighting(s32 LightingEnabled)
{
    // Lighting is on only if both the caller's flag and the master switch are nonzero; otherwise
    // it is explicitly switched off.
    SwitchState(GU_LIGHTING, LightingEnabled && GPSPLightingEnabled);
}
} // namespace psp_render
