/*
 * Turns HUD values into partly drawn images by moving one edge of an image's key and scaling its
 * texture to match. Each component needs its SetUp before Tick, since SetUp stores the handler and
 * looks up the elements on its page. Tick then asks GetFraction for a value, which may advance a
 * counter as a side effect, and cuts or recolours the image from it. Full edges are captured once
 * and kept, because ticks overwrite the key's own edge. Counted health, energy and level live in
 * g_HudGaugeShared, so they carry on across openings.
 */
#include "ui/menus/pages/hud_gauges.h"

#include "ui/menus/pages/hud_page.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/base/ui_keys.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <algorithm>

using namespace pyrel;

// Outlives the handlers' openings: reading the full edges again later could pick up an edge that
// CutGaugeImage had already moved.
HudGaugeShared g_HudGaugeShared;

namespace
{
// The top byte is alpha, so level 0 is fully transparent white, level 1 half transparent and level
// 2 opaque.
constexpr u32 kHudLevelColours[3] = {0x00FFFFFF, 0x7FFFFFFF, 0xFFD0FF11};
constexpr s32 kBarFadePerSecond = 128;
constexpr s32 kGaugeCooldownMs = 1000;
constexpr s32 kGaugeRiseDelayMs = 900;
constexpr s32 kGaugeFallDelayMs = 100;
constexpr s32 kGaugeBlendMs = 400;
constexpr s32 kModeStateActiveFrame = 0;
constexpr s32 kModeStateInactiveFrame = 5;
constexpr u32 kWeaponBarBlinkHalfMs = 100;

float BitmapUSize(const ImageElement* Image)
{
    return Image->Image ? Image->Image->GetUSize() : 0.0f;
}

float BitmapVSize(const ImageElement* Image)
{
    return Image->Image ? Image->Image->GetVSize() : 0.0f;
}

// The part F of a span from the staying edge to the fixed one (0 or
// negative, as the fixed edge lies on the far side) and its ratio to the span.
float CutSpan(s32 Span, float F, s32& Length)
{
    // The length is cut to whole units first and the ratio taken from it, so texture and rectangle
    // shrink by the same amount. Span -50 at F 0.33 gives length -16 and ratio 0.32.
    Length = s32(F * float(Span));
    return Span != 0 ? float(Length) / float(Span) : 0.0f;
}

// Cuts a vertical gauge image by F between its bottom edge and FullEdge.
void CutGaugeImage(ImageElement* Image, float F, s32 FullEdge)
{
    ImageKey* Key = GetImageKey(Image);
    if (!Key) return;
    s32 Length = 0;
    const float V = CutSpan(FullEdge - Key->Rect.Bottom, F, Length);
    // The bottom edge stays, so the texture must skip its upper part. With Bottom 200, FullEdge
    // 100 and F 0.25, Length is -25, Top becomes 175 and the offset is 0.75 of the bitmap's V
    // size.
    Key->TextureScaleV = V;
    Key->TextureOffsetV = (1.0f - V) * BitmapVSize(Image);
    Key->Rect.Top = s16(Key->Rect.Bottom + Length);
    Image->MarkChanged();
}

// The level area's time for a level: 20 frames a level unit, rounded.
s32 LevelAreaTime(float Level, u16 FrameDuration)
{
    // Rounds to a whole frame before multiplying, so the time always lies on a frame start: level
    // 0.52 is 10.4 frames and gives frame 10.
    return s32(Level * float(HudLevelGauge::kFramesPerLevel) + 0.5f) * FrameDuration;
}

bool AreaPlaying(const AutonomousAreaInstance* Area)
{
    return Area && Area->OwnPlaying != 0;
}

void ResetHudArea(AutonomousAreaInstance* Area)
{
    if (!Area) return;
    Area->OwnTime = 0;
    Area->OwnPlaying = 0;
}

// The shown value of a refilling gauge: counts up at Rate a second from the
// tick after the bit was seen, clears the bit on reaching the target;
// follows the target at once while no bit is set.
float CountRefill(HudPageHandler& Hud, u32 Bit, float Rate, float Target, float& Shown, bool& Animating,
                  s32 Elapsed)
{
    // The first tick with the bit set only arms Animating and returns the old value. Later ticks
    // add their share: a rate of 0.5 over 20 ms adds 0.01.
    if (Animating)
    {
        Shown += Rate / 1000.0f * float(Elapsed);
        // Also catches a target that drops below the shown value during the count: the shown value
        // then snaps down to it.
        if (Shown >= Target)
        {
            Shown = Target;
            // Animating stays set here; the calling gauge resets it on its next tick without a
            // refill bit.
            g_HudGameAccess->ClearRefillFlags(Hud.LocalController, Bit);
        }
    }
    else
        Animating = true;
    return Shown;
}
} // namespace

ImageElement* GetInstanceImage(ElementBehaviour* Instance)
{
    Element* Placed = GetInstanceElement(Instance);
    // The kind is tested first because static_cast itself checks nothing.
    return Placed && Placed->GetKind() == ELEMENT_Image ? static_cast<ImageElement*>(Placed) : nullptr;
}

ImageKey* GetImageKey(ImageElement* Image)
{
    return Image ? static_cast<ImageKey*>(Image->CurrentKey) : nullptr;
}

u32 HudLevelColour(s32 Level)
{
    // Mended: the last level starts at -1 at every opening; the table has
    // three entries, so the whole level is clamped into it.
    return kHudLevelColours[std::clamp(Level, 0, 2)];
}

void HudBar::Tick(s32 Elapsed)
{
    ImageKey* Key = GetImageKey(Image);
    if (!Key) return;
    // Whole-number division: a 16 ms tick lowers alpha by 2.
    const s32 Dim = Elapsed * kBarFadePerSecond / 1000;
    const s32 Alpha = s32(Key->Color >> 24);
    // Called once a tick, and only when there is a key, because the hack bar advances its clock
    // inside this call.
    const float F = GetFraction(Elapsed);
    if (F == 0.0f)
    {
        // An empty bar is not cut: it keeps its last length while it fades out.
        if (Alpha == 0) return;
        const s32 Lowered = std::max(Alpha - Dim, 0);
        if (Lowered != Alpha)
        {
            Key->Color = (Key->Color & 0x00FFFFFFu) | u32(Lowered) << 24;
            Image->MarkChanged();
        }
        return;
    }
    if (Alpha != FullAlpha)
    {
        // Alpha runs from 40 percent of full upwards with F, and the added 1 makes up for
        // truncation. With FullAlpha 180, F 0.5 gives 72 + 54 + 1 = 127, and F 1.0 is capped at
        // 180. Once full alpha is reached this block is skipped, so a falling fraction no longer
        // dims the bar until it hits 0.
        const s32 Raised =
            std::min(s32(float(FullAlpha) * 0.4f) + s32(float(FullAlpha) * 0.6f * F) + 1, s32(FullAlpha));
        if (Raised != Alpha)
        {
            Key->Color = (Key->Color & 0x00FFFFFFu) | u32(Raised) << 24;
            Image->MarkChanged();
        }
    }
    s32 Length = 0;
    if (AnchoredRight)
    {
        // The right edge stays and the texture skips its left part. With FixedEdge 100, Right 300
        // and F 0.25, Length is -50, Left becomes 250 and the offset is 0.75 of the bitmap's U
        // size.
        const float U = CutSpan(FixedEdge - Key->Rect.Right, F, Length);
        Key->TextureScaleU = U;
        Key->TextureOffsetU = (1.0f - U) * BitmapUSize(Image);
        Key->Rect.Left = s16(Key->Rect.Right + Length);
    }
    else
    {
        // The left edge stays, so no texture offset is needed. With Left 100, FixedEdge 300 and F
        // 0.5, Length is -100 and Right becomes 200.
        Key->TextureScaleU = CutSpan(Key->Rect.Left - FixedEdge, F, Length);
        Key->Rect.Right = s16(Key->Rect.Left - Length);
    }
    Image->MarkChanged();
}

void HudHackBar::SetUp(HudPageHandler* InHud, ImageElement* InImage)
{
    Hud = InHud;
    Image = InImage;
    AnchoredRight = false;
    FullAlpha = kFullAlpha;
    // Taken only once, since Tick moves Rect.Right and a later opening could read a shortened bar.
    if (FixedEdge == -1 && GetImageKey(Image)) FixedEdge = GetImageKey(Image)->Rect.Right;
}

float HudHackBar::GetFraction(s32 Elapsed)
{
    (void)Elapsed;
    const float Duration = g_HudStatus.HackDuration;
    // A duration this close to zero means no hack. It is also the only thing that ends a running
    // count, and it keeps the division below away from zero.
    if (Duration < 0.0005f)
    {
        Active = false;
        return 0.0f;
    }
    if (!Active)
    {
        // InHackState matters only for starting. This tick still answers 0, and counting begins
        // with the next one.
        if (g_HudStatus.InHackState)
        {
            Active = true;
            ElapsedSeconds = 0.0f;
        }
        return 0.0f;
    }
    // Time comes from the UI manager, not from Elapsed; without a manager the bar stands still.
    const u32 Ms = g_UiManager ? u32(g_UiManager->LastElapsedMs) : 0;
    ElapsedSeconds += float(Ms) / 1000.0f;
    // Holds the fraction at 1.0 at most, so the bar cannot grow past its fixed edge.
    if (ElapsedSeconds > Duration) ElapsedSeconds = Duration;
    return ElapsedSeconds / Duration;
}

void HudWeaponBar::SetUp(HudPageHandler* InHud, ImageElement* InImage)
{
    Hud = InHud;
    Image = InImage;
    AnchoredRight = true;
    // Edge and alpha are captured together before the first tick, because ticking changes both in
    // the key.
    if (FixedEdge == -1 && GetImageKey(Image))
    {
        FixedEdge = GetImageKey(Image)->Rect.Left;
        FullAlpha = u8(GetImageKey(Image)->Color >> 24);
    }
}

float HudWeaponBar::GetFraction(s32 Elapsed)
{
    (void)Elapsed;
    return g_HudStatus.WeaponFraction;
}

void HudWeaponBar::Tick(s32 Elapsed)
{
    HudBar::Tick(Elapsed);
    ImageKey* Key = GetImageKey(Image);
    if (!Key) return;
    // Read after the base tick, so the alpha it has just set is kept by both masks below.
    u32 Colour = Key->Color;
    if (g_HudStatus.Overheated || g_HudStatus.WeaponAlert >= 3)
    {
        Phase += Elapsed;
        // Phase 190 plus 20 ms wraps to 10, which lands in the half without green.
        if (Phase > 200) Phase -= 200;
        const u32 Green = u32(Phase) <= kWeaponBarBlinkHalfMs ? 0 : 251;
        // Only the green byte changes. From the steady colour 0x00FBFF the bar therefore
        // alternates between 0x0000FF and 0x00FBFF.
        Colour = (Colour & 0xFFFF00FFu) | Green << 8;
    }
    else
    {
        Colour = (Colour & 0xFF000000u) | 0x0000FBFFu;
        Phase = 0;
    }
    Key->Color = Colour;
    Image->MarkChanged();
}

void HudGauge::SetUpGauge(HudPageHandler* InHud, u32 GaugeId, u32 ColourId, u32 AlertId, u32 SecondId)
{
    Hud = InHud;
    const Area* Page = Hud->Page;
    GaugeImage = GetInstanceImage(PageHandler::FindElement(GaugeId, Page));
    ColourImage = GetInstanceImage(PageHandler::FindElement(ColourId, Page));
    AlertArea = PageHandler::FindAutonomousInstance(AlertId, Page);
    SecondArea = SecondId ? PageHandler::FindAutonomousInstance(SecondId, Page) : nullptr;
    // -1000 lies outside any real fraction: it forces the first cut and keeps the alert silent on
    // the first tick. The level of -1 likewise makes the first level read start a blend.
    LastFraction = -1000.0f;
    LastLevel = -1.0f;
    Cooldown = Delay = Blend = 0;
    // Health and energy share this edge, and the first gauge set up with a key decides it for
    // both.
    if (g_HudGaugeShared.FullEdge == -1 && GetImageKey(GaugeImage))
        g_HudGaugeShared.FullEdge = GetImageKey(GaugeImage)->Rect.Top;
    ResetHudArea(AlertArea);
    ResetHudArea(SecondArea);
}

void HudGauge::Tick(s32 Elapsed)
{
    const float F = GetFraction(Elapsed);
    const bool Low = F <= float(Hud->Config.LowGaugePercent) / 100.0f;
    // A drop plays the alert once, while a low gauge restarts it each time it has finished. The
    // null test must stay, as AreaPlaying answers false for a missing area.
    if ((F < LastFraction || Low) && AlertArea && !AreaPlaying(AlertArea) && LastFraction != -1000.0f)
        PlayHudArea(AlertArea, 0);
    if (F != LastFraction)
    {
        LastFraction = F;
        CutGaugeImage(GaugeImage, F, g_HudGaugeShared.FullEdge);
    }
    if (!Hud->LocalController) return;
    // Without an inventory the level counts as unchanged, so no new blend starts.
    const float Current = g_HudGameAccess->HasInventory(Hud->LocalController)
                              ? g_HudGameAccess->GetLevel(Hud->LocalController)
                              : LastLevel;
    // Only whole levels count: 1.2 to 1.8 does nothing, 0.9 to 1.0 starts a blend. LastLevel is
    // stored only here, so a change during the cooldown is noticed once that has run out.
    if (s32(Current) != s32(LastLevel) && Cooldown <= 0)
    {
        Cooldown = kGaugeCooldownMs;
        Delay = Current > LastLevel ? kGaugeRiseDelayMs : kGaugeFallDelayMs;
        Blend = kGaugeBlendMs;
        FromColour = HudLevelColour(s32(LastLevel));
        ToColour = HudLevelColour(s32(Current));
        LastLevel = Current;
    }
    if (Delay > 0)
        Delay -= Elapsed;
    else if (Blend > 0)
    {
        if (ImageKey* Key = GetImageKey(ColourImage))
        {
            // The weight falls as Blend runs down: it is 1.0 at 400 ms left and 0.25 at 100 ms.
            Key->Color = LerpArgb(FromColour, ToColour, float(Blend) / float(kGaugeBlendMs));
            ColourImage->MarkChanged();
        }
        Blend -= Elapsed;
    }
    if (Cooldown > 0) Cooldown -= Elapsed;
}

void HudHealthGauge::SetUp(HudPageHandler* InHud)
{
    SetUpGauge(InHud, kIds[0], kIds[1], kIds[2], kIds[3]);
}

float HudHealthGauge::GetFraction(s32 Elapsed)
{
    HudGaugeShared& Shared = g_HudGaugeShared;
    // A zero maximum (a status block not yet written) reads as empty rather
    // than dividing by zero into a fraction that cannot be cut.
    const float Target = g_HudStatus.MaxHealth != 0.0f ? g_HudStatus.Health / g_HudStatus.MaxHealth : 0.0f;
    // Starts at the real value on first use, so the gauge does not count up from 0.
    if (!Shared.HealthStarted)
    {
        Shared.HealthStarted = true;
        Shared.ShownHealth = Target;
    }
    if (g_HudGameAccess->GetRefillFlags(Hud->LocalController) & kRefillHealth)
        return CountRefill(*Hud, kRefillHealth, Hud->Config.HealthRefillRate, Target, Shared.ShownHealth,
                           Shared.HealthAnimating, Elapsed);
    Shared.ShownHealth = Target;
    // Rearms the counter, so the next refill again waits one tick before it moves.
    Shared.HealthAnimating = false;
    return Shared.ShownHealth;
}

void HudEnergyGauge::SetUp(HudPageHandler* InHud)
{
    SetUpGauge(InHud, kIds[0], kIds[1], kIds[2], 0);
}

float HudEnergyGauge::GetFraction(s32 Elapsed)
{
    HudGaugeShared& Shared = g_HudGaugeShared;
    const float Target = g_HudStatus.Energy;
    if (!Shared.EnergyStarted)
    {
        Shared.EnergyStarted = true;
        Shared.ShownEnergy = Target;
    }
    const u32 Flags = g_HudGameAccess->GetRefillFlags(Hud->LocalController);
    // Tested first, so with both bits set this rate applies until its bit is cleared; the second
    // bit is handled on a later tick.
    if (Flags & kRefillEnergy)
        return CountRefill(*Hud, kRefillEnergy, Hud->Config.HealthRefillRate, Target, Shared.ShownEnergy,
                           Shared.EnergyAnimating, Elapsed);
    if (Flags & kRefillEnergySecondRate)
        return CountRefill(*Hud, kRefillEnergySecondRate, Hud->Config.EnergyRefillRate, Target,
                           Shared.ShownEnergy, Shared.EnergyAnimating, Elapsed);
    Shared.ShownEnergy = Target;
    Shared.EnergyAnimating = false;
    return Shared.ShownEnergy;
}

bool HudModeGauge::SetUp(HudPageHandler* InHud, const u32 (&Ids)[4], bool InInverted, bool InActive)
{
    Hud = InHud;
    Inverted = InInverted;
    Active = InActive;
    // Set to the opposite so that the first tick places the state area if IsActive() then answers
    // InActive.
    LastActive = !InActive;
    const Area* Page = Hud->Page;
    Gauge = PageHandler::FindElement(Ids[0], Page);
    Second = PageHandler::FindElement(Ids[1], Page);
    Alert = PageHandler::FindElement(Ids[2], Page);
    State = PageHandler::FindElement(Ids[3], Page);
    GaugeImage = GetInstanceImage(Gauge);
    SecondImage = GetInstanceImage(Second);
    AlertArea = PageHandler::FindAutonomousInstance(Ids[2], Page);
    StateArea = PageHandler::FindAutonomousInstance(Ids[3], Page);
    LastFraction = -1000.0f;
    Low = false;
    if (!GaugeImage || !SecondImage || !AlertArea || !StateArea) return false;
    // Taken from the element because SetVisible returns early when nothing changes; a stale value
    // could leave the gauge showing.
    Visible = Gauge->IsVisible();
    SetVisible(false);
    if (g_HudGaugeShared.ModeFullEdge == -1)
        g_HudGaugeShared.ModeFullEdge = GetImageKey(GaugeImage)->Rect.Top;
    return true;
}

void HudModeGauge::SetVisible(bool NewVisible)
{
    if (!Gauge || !Second || !Alert || NewVisible == Visible) return;
    Visible = NewVisible;
    for (ElementBehaviour* Instance : {Gauge, Second, Alert, State})
        if (Instance) Instance->SetVisible(NewVisible);
    RequestHudRedraw();
}

void HudModeGauge::Tick(s32 Elapsed)
{
    (void)Elapsed;
    if (!GaugeImage || !SecondImage || !AlertArea) return;
    // A hidden gauge keeps its last fraction, and its next visible tick is compared with that.
    if (Visible)
    {
        const float F = GetFraction();
        const s32 Percent = Hud->Config.LowGaugePercent;
        // An inverted gauge is bad when high: 20 percent gives a threshold of 0.8, and F at or
        // above it counts as low.
        const float Threshold = Inverted ? float(100 - Percent) / 100.0f : float(Percent) / 100.0f;
        Low = Inverted ? F >= Threshold : F <= Threshold;
        const bool WentBad = Inverted ? LastFraction < F : F < LastFraction;
        if ((WentBad || Low) && !AreaPlaying(AlertArea)) PlayHudArea(AlertArea, 0);
        if (F != LastFraction)
        {
            LastFraction = F;
            CutGaugeImage(GaugeImage, F, g_HudGaugeShared.ModeFullEdge);
        }
    }
    Active = IsActive();
    if (Active != LastActive && StateArea)
    {
        // The area is used as a still picture: its time picks the frame and playing is turned off.
        StateArea->OwnTime =
            HudFrameDuration(AlertArea) * (Active ? kModeStateActiveFrame : kModeStateInactiveFrame);
        StateArea->OwnPlaying = 0;
        LastActive = Active;
    }
    if (StateArea) StateArea->MarkChanged();
}

float HudModeHealthGauge::GetFraction()
{
    return g_HudStatus.ModeHealth;
}

bool HudModeHealthGauge::IsActive()
{
    const u32 Flags = g_HudGameAccess->GetModeGaugeFlags(Hud->LocalController);
    return (Flags & kModeGaugeSelectA) && !(Flags & kModeGaugeOff);
}

float HudModeHeatGauge::GetFraction()
{
    return g_HudStatus.Heat;
}

bool HudModeHeatGauge::IsActive()
{
    const u32 Flags = g_HudGameAccess->GetModeGaugeFlags(Hud->LocalController);
    // Together with the health gauge's test this makes at most one of the two active for the same
    // flags, and neither while the off bit is set.
    return !(Flags & (kModeGaugeSelectA | kModeGaugeOff));
}

void HudLevelGauge::SetUp(HudPageHandler* InHud)
{
    Hud = InHud;
    Instance = PageHandler::FindElement(kInstanceId, Hud->Page);
    Area = Instance ? PageHandler::FindAutonomousInstance(kInstanceId, Hud->Page) : nullptr;
    if (!Area) return;
    FrameDuration = u16(HudFrameDuration(Area));
    Area->OwnTime = LevelAreaTime(Hud->LastLevel, FrameDuration);
    // Only the full level plays on, from frame 40; every other level holds its frame.
    Area->OwnPlaying = Hud->LastLevel == 2.0f ? 1 : 0;
}

void HudLevelGauge::Tick(s32 Elapsed)
{
    if (!Area) return;
    HudGaugeShared& Shared = g_HudGaugeShared;
    const float Target = g_HudGameAccess->GetLevel(Hud->LocalController);
    if (!Shared.LevelStarted)
    {
        Shared.LevelStarted = true;
        Shared.ShownLevel = Target;
    }
    const float Step = Hud->Config.LevelRate / 1000.0f * float(Elapsed);
    // Rising starts out true, so the first tick oversteps the target, is clamped to it and places
    // the area.
    if (Shared.Rising)
    {
        Shared.ShownLevel += Step;
        if (Shared.ShownLevel > Target)
        {
            Shared.ShownLevel = Target;
            Shared.Rising = false;
        }
        Area->OwnTime = LevelAreaTime(Shared.ShownLevel, FrameDuration);
        // The exact comparison works because the value was clamped to Target, and 2.0 has an exact
        // float form.
        Area->OwnPlaying = Shared.ShownLevel == 2.0f ? 1 : 0;
    }
    else if (Shared.Falling)
    {
        Shared.ShownLevel -= Step;
        if (Shared.ShownLevel < Target)
        {
            Shared.ShownLevel = Target;
            Shared.Falling = false;
        }
        Area->OwnTime = LevelAreaTime(Shared.ShownLevel, FrameDuration);
        Area->OwnPlaying = 0;
    }
    else
    {
        // This tick only picks a direction; movement starts on the next. When the values are equal
        // both flags stay false and the area is left alone, so at level 2.0 its animation keeps
        // running.
        Shared.Rising = Shared.ShownLevel < Target;
        Shared.Falling = Shared.ShownLevel > Target;
    }
}

void HudLevelGauge::SetVisible(bool NewVisible)
{
    if (!Instance || Instance->IsVisible() == NewVisible) return;
    Instance->SetVisible(NewVisible);
    RequestHudRedraw();
}
