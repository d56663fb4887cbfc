// Light render records: animated brightness and colour, hardware light
// values, and the level's hue/saturation/value colour conversion.
#include "engine/render/light_render_record.h"

#include "core/core_startup.h"

#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "core/math/coords.h"
#include "core/math/math_constants.h"
#include "engine/actor/actor.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/actor_render_record.h"
#include "engine/render/texture.h"
#include "engine/world/level.h"

#include <cmath>
#include <cstddef>

// Turns an actor's light bytes into colour, brightness, position and direction values and keeps
// them in a heap record. The constructor arms both recompute flags and calls Update, which
// converts hue and saturation through the level, animates brightness by light type, then leaves
// shape and attenuation to UpdateGeometry. Steady point lights settle after the first pass;
// animated, spot and directional ones re-arm their flags and are worked out again on the next
// Update. ComputeSortKey reads the location and radius left by the last geometry pass, and
// ReleaseLightRecord clears a record out of the level's kept light lists before freeing it.
float GStrobeTime = 0.0f;
s32 GStrobeToggle = 0;
FLightRenderRecord* GLocalPlayerLight = nullptr;
// A record of the heap a soft restart rebuilds.
static const bool GLocalPlayerLightForgotten =
    (appForgetAtRestart([] { GLocalPlayerLight = nullptr; }), true);

namespace
{
// One unit in the last place below the float nearest to pi; kept as the
// light timings were tuned with it.
constexpr float kLightPi = 3.1415925f;

constexpr u8 kSteadyLight = 1;

// The light bytes of an actor (any actor carries them); the flag word is an
// ALight's, 0 for other actors.
struct FLightBytes
{
    u8 Type = 0, Effect = 0, Brightness = 0, Hue = 0, Saturation = 0, Period = 0, Phase = 0, Cone = 0;
    u32 Flags = 0;
};

FLightBytes LightBytesOf(AActor* Actor)
{
    const u32 Flags = Actor->IsA(ALight::StaticClass()) ? static_cast<const ALight*>(Actor)->LightFlags : 0;
    return {Actor->LightType,  Actor->LightEffect,     Actor->LightBrightness,
            Actor->LightHue,   Actor->LightSaturation, Actor->LightPeriod,
            Actor->LightPhase, Actor->LightCone,       Flags};
}

// Gives an angle in units of 65536 to a turn. Phase adds 256 units a step, so Phase 64 is a
// quarter turn; Time 1 with divisor 70 is half a turn, 32768. Callers keep PeriodDivisor at 1 or
// more.
float LightCycle(float Time, float PeriodDivisor, u8 Phase)
{
    return Time * 35.0f * 65536.0f / PeriodDivisor + float(Phase) * 256.0f;
}

float Clamp01(float Value)
{
    // A NaN (a zero default LifeSpan) ends at 0.
    return Value > 1.0f ? 1.0f : (Value >= 0.0f ? Value : 0.0f);
}

// Palette lights: the colour at Index of the palette of the actor's first
// skin. False without a texture skin, a palette or that entry.
bool PaletteColour(AActor* Actor, s32 Index, FColor& Out)
{
    if (Actor->MaterialOverrides.Num() == 0) return false;
    UMaterial* Skin = Actor->MaterialOverrides[0];
    if (!Skin || !Skin->IsA(UTexture::StaticClass())) return false;
    UPalette* Palette = static_cast<UTexture*>(Skin)->Palette;
    // The palette comes from package data: an entry it lacks is no colour.
    if (!Palette || Index < 0 || Index >= Palette->Colors.Num()) return false;
    Out = Palette->Colors[Index];
    return true;
}

// Base colour and brightness of a palette entry.
void ApplyPaletteColour(const FColor& C, FPlane& Base, float& B)
{
    // Splits the entry into a unit-length colour and a weighted brightness. Pure red 255 gives
    // Base (1, 0, 0) and B of about 0.84, while black takes the zero vector to avoid dividing by a
    // zero length.
    FVector V{float(C.R), float(C.G), float(C.B), 0.0f};
    const float SizeSq = V.SizeSquared();
    V = SizeSq < 1e-7f ? kZeroVector : V * (1.0f / std::sqrt(SizeSq));
    Base = FPlane{V.X, V.Y, V.Z, 0.0f};
    B = (0.3f * float(C.R) + 0.59f * float(C.G) + 0.11f * float(C.B)) * (1.0f / 256.0f) * 2.8f;
}

u8 ColourByte(float Component)
{
    float Scaled = Component * 255.0f;
    if (Scaled < 0.0f) Scaled -= 1.0f;
    const s32 Value = s32(Scaled);
    return u8(Value < 0 ? 0 : (Value > 255 ? 255 : Value));
}

u32 EffectBits(u8 Effect)
{
    const bool b33 = Effect >= 33 && Effect <= 37;
    const bool b22 = Effect >= 22 && Effect <= 27;
    // The class field is 1 for effects 33 to 37, 0 for 22 to 27 and 2 for the rest. Bits are only
    // gathered here, so the caller must clear the old ones first.
    u32 Bits = (b33 ? 1u : (b22 ? 0u : 2u)) << LRF_EffectClassShift;
    if (Effect == 25 || Effect == 35) Bits |= LRF_Effect25Or35;
    if (Effect >= 21 && Effect <= 37) Bits |= LRF_Effect21To37;
    if (Effect == 30) Bits |= LRF_Effect30;
    if (b33) Bits |= LRF_Effect33To37;
    if (b22) Bits |= LRF_Effect22To27;
    if (b33 || b22) Bits |= LRF_EffectRanged;
    if (Effect == 22 || Effect == 25 || Effect == 33 || Effect == 35) Bits |= LRF_Effect22_25_33_35;
    return Bits;
}
} // namespace

void ReleaseLightRecord(AActor* Actor)
{
    FLightRenderRecord* Record = Actor->LightRecord;
    if (!Record) return;
    Actor->LightRecord = nullptr;
    // Kept lists point at the record directly, so those that hold it must go before the delete
    // below. The whole list is dropped, not just the matching node.
    if (Actor->Level)
        for (AActor* Other : Actor->Level->Actors)
        {
            FActorRenderRecord* Kept = Other ? static_cast<FActorRenderRecord*>(Other->RenderProxy) : nullptr;
            if (!Kept) continue;
            bool bHolds = false;
            for (FLightNode* Node = Kept->PersistentLights; Node && !bHolds; Node = Node->Next)
                bHolds = Node->Light == Record;
            if (!bHolds) continue;
            // Lights may alias the persistent list; it is cleared first so it doesn't point at
            // freed nodes.
            if (Kept->Lights == Kept->PersistentLights) Kept->Lights = nullptr;
            for (FLightNode* Node = Kept->PersistentLights; Node;)
            {
                FLightNode* Next = Node->Next;
                delete Node;
                Node = Next;
            }
            Kept->PersistentLights = nullptr;
        }
    delete Record;
}

s32 RoundHalfAwayFromZero(float Value)
{
    // Rounds the magnitude and restores the sign, so 2.5 gives 3 and -2.5 gives -3.
    return s32(Value < 0.0f ? -std::floor(-Value + 0.5f) : std::floor(Value + 0.5f));
}

FPlane ULevel::ConvertHSVToColor(u8 Hue, u8 Saturation, u8 Value) const
{
    const float HScaled = float(Hue) * HueScale;
    const u8 H = u8(HScaled < 255.0f ? HScaled : 255.0f);
    // Saturation runs backwards: 255 is white and 0 is full colour. The level's scale works on the
    // distance from white, so a scale of 0 turns every light grey.
    float SScaled = 255.0f - float(255 - Saturation) * SaturationScale;
    SScaled = SScaled < 0.0f ? 0.0f : (SScaled > 255.0f ? 255.0f : SScaled);
    const u8 S = u8(SScaled);
    const float VScaled = float(Value) * ValueScale;
    const u8 V8 = u8(VScaled < 255.0f ? VScaled : 255.0f);

    // Multiplies by 6/256, so H picks one of six hue sectors and F is the position within it. H 64
    // gives 1.5, sector 1 with F 0.5; at full saturation and value that is R 0.5, G 1, B 0 before
    // the colour scales.
    const float Sector = float(H) * 0.0234375f;
    const s32 K = s32(Sector);
    const float F = Sector - float(K);
    const float V = float(V8) / 255.0f;
    const float Sat = float(255 - S) / 255.0f;
    const float P = (1.0f - Sat) * V;
    const float Q = (1.0f - Sat * F) * V;
    const float T = (1.0f - Sat * (1.0f - F)) * V;
    float R = 0.0f, G = 0.0f, B = 0.0f;
    switch (K)
    {
    case 0:
        R = V, G = T, B = P;
        break;
    case 1:
        R = Q, G = V, B = P;
        break;
    case 2:
        R = P, G = V, B = T;
        break;
    case 3:
        R = P, G = Q, B = V;
        break;
    case 4:
        R = T, G = P, B = V;
        break;
    case 5:
        R = V, G = P, B = Q;
        break;
    default:
        break;
    }
    return FPlane{Clamp01(R * RedScale), Clamp01(G * GreenScale), Clamp01(B * BlueScale), 1.0f};
}

FLightRenderRecord::FLightRenderRecord(AActor* InActor) : Actor(InActor), Actor2(InActor)
{
    ++LiveCount;
    check(InActor != NULL);
    if (InActor->IsA(ALight::StaticClass()))
        Flags |= LRF_IsLightActor;
    else
        ColourScale[0] = ColourScale[1] = ColourScale[2] = 1.0f;
    Flags &= ~(LRF_EffectClassMask | LRF_Bit4);
    Flags |= LRF_RecomputeBrightness | LRF_RecomputeGeometry;
    Update();
}

// Returns 1 when the brightness has just gone from zero to positive or back, otherwise 0. The
// actor must be in a level.
s32 FLightRenderRecord::Update()
{
    Flags &= ~LRF_FrameBits;
    LastLinkedRecord = nullptr;
    const FLightBytes L = LightBytesOf(Actor);
    ULevel* Level = Actor->Level;
    check(Level);

    // Only a steady light reuses its converted colour; other types convert again on each call.
    // Value is passed as 255 because the actor's brightness is applied later, in A.
    if (!(CachedHue == L.Hue && CachedSaturation == L.Saturation && CachedLightType == L.Type &&
          L.Type == kSteadyLight))
    {
        CachedHue = L.Hue;
        CachedSaturation = L.Saturation;
        CachedLightType = L.Type;
        CachedColour = Level->ConvertHSVToColor(L.Hue, L.Saturation, 255);
    }

    s32 Result = 0;
    // The cache above already holds the current type, so only flag 8
    // reopens the brightness work.
    if ((Flags & LRF_RecomputeBrightness) || CachedLightType != L.Type)
    {
        CachedLightType = L.Type;
        Flags &= ~(LRF_Animated | LRF_RecomputeBrightness);
        FPlane Base = CachedColour;
        const float T = Level->LevelTime;
        // Types without a case keep the previous brightness, and so do palette lights whose lookup
        // fails.
        float B = Brightness;
        switch (L.Type)
        {
        case 1:
            B = 1.0f;
            break;
        case 2:
        case 7:
        {
            const s32 K = s32(LightCycle(T, float(L.Period > 1 ? L.Period : 1), L.Phase));
            // Type 2 swings between 0.21 and 0.99, type 7 between 0.81 and 0.99, so neither
            // reaches zero.
            const float S = std::sin(float(K) * 2.0f * kLightPi / 65536.0f);
            B = L.Type == 2 ? 0.6f + 0.39f * S : 0.9f + 0.09f * S;
            break;
        }
        case 3:
        {
            const s32 K = s32(LightCycle(T, float(L.Period) + 1.0f, L.Phase));
            // The lowest bit of the cycle decides: odd is dark, even is lit. Adding 1 to the
            // period keeps the divisor above zero.
            B = (K & 1) ? 0.0f : 1.0f;
            break;
        }
        case 4:
        {
            const float R = appSeededFrand();
            // The result is either 0.01 or at least 0.5, so this flicker never counts as switched
            // off.
            B = R < 0.5f ? 0.01f : R;
            break;
        }
        case 5:
            // The toggle is shared and flips once per new level time, so all strobes updated at
            // the same time are lit or dark together.
            if (T != GStrobeTime)
            {
                GStrobeTime = T;
                GStrobeToggle ^= 1;
            }
            B = GStrobeToggle ? 0.0f : 1.0f;
            break;
        case 8:
        {
            // The class's default data is no constructed actor: read through its bytes.
            const UObject* Default = Actor->GetClass()->GetDefaultObject();
            const float DefaultLife = Default ? appObjectField(Default, &AActor::LifeRemaining) : 0.0f;
            // F is the share of the default life already spent and walks the palette from start to
            // end: 5 left of 10 gives 0.5, entry 127.
            const float F = Clamp01(1.0f - Actor->LifeRemaining / DefaultLife);
            FColor C;
            if (PaletteColour(Actor, s32(F * 255.0f), C)) ApplyPaletteColour(C, Base, B);
            break;
        }
        case 9:
        {
            const float P = float(L.Period > 1 ? L.Period : 1);
            const s32 Index = (s32((T * 35.0f / P + float(L.Phase)) * 256.0f) & 255) % 255;
            FColor C;
            if (PaletteColour(Actor, Index, C)) ApplyPaletteColour(C, Base, B);
            break;
        }
        default:
            break;
        }
        // Re-arming the flag makes the next Update work the brightness out again; a steady light
        // waits until something sets it.
        if (L.Type >= 2 && L.Type <= 9) Flags |= LRF_Animated | LRF_RecomputeBrightness;

        if ((Flags & LRF_Animated) && Actor->IsA(ALight::StaticClass()))
            static_cast<ALight*>(Actor)->LightFlags |= LAF_Animated;

        // Compares with the old brightness, so it must come before the assignment below.
        Result = ((Brightness > 0.0f && B == 0.0f) || (Brightness == 0.0f && B > 0.0f)) ? 1 : 0;
        Brightness = B;

        const float Scale = Actor->LevelInfo ? Actor->LevelInfo->LightScale : 1.0f;
        // Palette brightness can reach about 2.8, hence the clamp. The level's scale is applied
        // after it, so Colour may exceed 1; ColourByte then limits the bytes to 255.
        const float A = Clamp01(float(L.Brightness) * (1.0f / 255.0f) * B);
        Colour = FPlane{Base.X * Scale * A, Base.Y * Scale * A, Base.Z * Scale * A, Base.W * Scale * A};
        ColourBytes = FColor{ColourByte(Colour.X), ColourByte(Colour.Y), ColourByte(Colour.Z), 255};
        if (Flags & LRF_IsLightActor)
        {
            const float S = float(static_cast<ALight*>(Actor)->LightColourScale) / 255.0f;
            ColourScale[0] = ColourScale[1] = ColourScale[2] = S;
        }

        // Read again because LAF_Animated may have been set above, after L was copied. The order
        // of the tests matters: special wins over animated, and animated over static lighting.
        const u32 ActorFlags = LightBytesOf(Actor).Flags;
        if (ActorFlags & LAF_Special)
            Flags &= ~(LRF_Animated | LRF_ReachesMoving);
        else if (ActorFlags & LAF_Animated)
            Flags |= LRF_ReachesMoving;
        else if (ActorFlags & (LAF_StaticLighting | LAF_StaticLighting2))
            Flags &= ~LRF_ReachesMoving;
        else
            Flags |= LRF_ReachesMoving;
    }

    if ((Flags & LRF_RecomputeGeometry) ||
        ((Flags & LRF_GeometryEffectMask) >> LRF_GeometryEffectShift) != L.Effect)
        UpdateGeometry(L.Effect);

    // Comes last because the brightness block above can clear LRF_Animated.
    if (L.Flags & LAF_AlwaysAnimated) Flags |= LRF_Animated;
    return Result;
}

void FLightRenderRecord::UpdateGeometry(u8 Effect)
{
    Flags &= ~(LRF_RecomputeGeometry | LRF_GeometryEffectMask | LRF_EffectClassMask | LRF_Effect25Or35 |
               LRF_Effect21To37 | LRF_Effect30 | LRF_Effect33To37 | LRF_Effect22To27 | LRF_EffectRanged |
               LRF_Effect22_25_33_35);
    Flags |= (u32(Effect) & 63u) << LRF_GeometryEffectShift;
    Flags |= EffectBits(Effect);
    Location = Actor->Location;
    if (Effect == LIGHT_EFFECT_DIRECTIONAL || Effect == 12 || Effect == 8)
        Direction = GMathConstants.IdentityCoords.DivideByRotator(Actor->Rotation).XAxis;
    // Directional lights return before any radius or attenuation is set, so those fields mean
    // nothing for them. The flag is armed again so the direction follows the actor's rotation.
    if (Effect == LIGHT_EFFECT_DIRECTIONAL)
    {
        Kind = LRK_Directional;
        HardwareDirection = Direction;
        Flags |= LRF_RecomputeGeometry;
        return;
    }
    Radius = Actor->GetScaledRadius();
    HardwarePosition = Location;
    HardwareRadius = Radius;
    Attenuation0 = Attenuation1 = 0.0f;
    // Only the squared-distance term is used, and it shrinks as the radius grows: radius 500 gives
    // 0.00005.
    Attenuation2 = 0.025f / Radius;
    if (Effect == 12 || Effect == 8)
    {
        Kind = LRK_Spot;
        HardwareDirection = Direction;
        SpotReserved = 0.0f;
        // The cone byte maps to an angle from 0 to just under pi; 128 is about half pi.
        ConeAngle = float(LightBytesOf(Actor).Cone) * (1.0f / 256.0f) * kLightPi;
        SpotExponentScale = 1.0f;
        Flags |= LRF_RecomputeGeometry;
        return;
    }
    Kind = LRK_Point;
}

s32 FLightRenderRecord::ComputeSortKey(const FVector& Centre) const
{
    const FLightBytes L = LightBytesOf(Actor);
    if (L.Effect == LIGHT_EFFECT_DIRECTIONAL) return LIGHT_SORT_KEY_DIRECTIONAL;
    if (!(Flags & LRF_IsLightActor)) return 0;
    const float D2 = (Location - Centre).SizeSquared();
    // Falls from full brightness at the light to 0 at its radius and goes negative beyond.
    // Brightness 200 at half the radius gives 0.75 * 200 * 1024 = 153600. It uses the actor's
    // brightness byte, not the animated value, so flickering doesn't change the order.
    return RoundHalfAwayFromZero((1.0f - D2 / (Radius * Radius)) * float(L.Brightness) * 1024.0f);
}
