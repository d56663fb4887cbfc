// The HUD's bars and gauges: components that turn a fraction into a partly
// drawn image. Two horizontal bars (hack progress, weapon), two vertical
// gauges (health, energy) whose refills count up at the HUD settings' speeds
// and clear the controller's refill bits when they have caught up, two mode
// gauges shown in the mode-gauge layout, and the level gauge, an animation
// whose frame follows the player's level. Each is set up at every opening of
// a HUD page and ticked from the handler's tickable slots.
// Costs: a tick reads a few values and refreshes an element only when its
// fraction, alpha or colour changed.
#pragma once

#include "ui/menus/page_handler.h"

namespace pyrel
{
class ImageElement;
class ImageKey;
} // namespace pyrel

class HudPageHandler;

// The image element an instance places, or null when it is not one.
pyrel::ImageElement* GetInstanceImage(pyrel::ElementBehaviour* Instance);
// The image's current key; null for a null image or one without a key.
pyrel::ImageKey* GetImageKey(pyrel::ImageElement* Image);

class HudBar : public Tickable
{
public:
    // Fades out at 128 alpha a second while the fraction is 0; otherwise
    // cuts the image from its staying edge towards the fixed edge.
    void Tick(s32 Elapsed) override;
    virtual float GetFraction(s32 Elapsed) = 0;

    HudPageHandler* Hud = nullptr;
    pyrel::ImageElement* Image = nullptr;
    // -1 until the handler's first opening with the image.
    s32 FixedEdge = -1;
    u8 FullAlpha = 0;
    bool AnchoredRight = false;

protected:
    ~HudBar() = default;
};

class HudHackBar final : public HudBar
{
public:
    static constexpr u32 kImageId = 0x5c82e5fd;
    static constexpr u8 kFullAlpha = 180;
    void SetUp(HudPageHandler* InHud, pyrel::ImageElement* InImage);
    // Hack progress: 0 while no hack runs, then the seconds since the tick
    // after it started over HackDuration.
    float GetFraction(s32 Elapsed) override;

    bool Active = false;
    float ElapsedSeconds = 0.0f;
};

class HudWeaponBar final : public HudBar
{
public:
    static constexpr u32 kImageId = 0xc58bb447;
    void SetUp(HudPageHandler* InHud, pyrel::ImageElement* InImage);
    // The bar, then its colour: blinking green (200 ms cycle) while the
    // weapon overheats or alerts, steady cyan otherwise.
    void Tick(s32 Elapsed) override;
    float GetFraction(s32 Elapsed) override;

    s32 Phase = 0;
};

class HudGauge : public Tickable
{
public:
    void Tick(s32 Elapsed) override;
    virtual float GetFraction(s32 Elapsed) = 0;

    HudPageHandler* Hud = nullptr;
    pyrel::ImageElement* GaugeImage = nullptr;
    pyrel::ImageElement* ColourImage = nullptr;
    pyrel::AutonomousAreaInstance* AlertArea = nullptr;
    pyrel::AutonomousAreaInstance* SecondArea = nullptr;
    float LastFraction = -1000.0f;
    float LastLevel = -1.0f;
    s32 Cooldown = 0;
    s32 Delay = 0;
    s32 Blend = 0;
    u32 FromColour = 0;
    u32 ToColour = 0;

protected:
    ~HudGauge() = default;
    void SetUpGauge(HudPageHandler* InHud, u32 GaugeId, u32 ColourId, u32 AlertId, u32 SecondId);
};

class HudHealthGauge final : public HudGauge
{
public:
    static constexpr u32 kIds[4] = {0x3d33933f, 0xc59f3bb0, 0x552ee7ae, 0x7734e902};
    void SetUp(HudPageHandler* InHud);
    // Health over its maximum; refill bit 1 counts the shown value up.
    float GetFraction(s32 Elapsed) override;
};

class HudEnergyGauge final : public HudGauge
{
public:
    static constexpr u32 kIds[3] = {0x3e361a14, 0x6bac453f, 0xeccd02e0};
    void SetUp(HudPageHandler* InHud);
    // Energy; refill bit 2 (the health rate) or else 64 (the energy rate)
    // counts the shown value up.
    float GetFraction(s32 Elapsed) override;
};

class HudModeGauge : public Tickable
{
public:
    void Tick(s32 Elapsed) override;
    virtual float GetFraction() = 0;
    virtual bool IsActive() = 0;
    // Shows or hides the four instances (with a redraw) when it changes.
    void SetVisible(bool Visible);
    // True when all four elements exist: the gauge is then ticked.
    bool SetUp(HudPageHandler* InHud, const u32 (&Ids)[4], bool InInverted, bool InActive);

    HudPageHandler* Hud = nullptr;
    pyrel::ElementBehaviour* Gauge = nullptr;
    pyrel::ElementBehaviour* Second = nullptr;
    pyrel::ElementBehaviour* Alert = nullptr;
    pyrel::ElementBehaviour* State = nullptr;
    pyrel::ImageElement* GaugeImage = nullptr;
    pyrel::ImageElement* SecondImage = nullptr;
    pyrel::AutonomousAreaInstance* AlertArea = nullptr;
    pyrel::AutonomousAreaInstance* StateArea = nullptr;
    bool Visible = false;
    bool Inverted = false;
    bool Low = false;
    float LastFraction = -1000.0f;
    bool Active = false;
    bool LastActive = true;

protected:
    ~HudModeGauge() = default;
};

class HudModeHealthGauge final : public HudModeGauge
{
public:
    static constexpr u32 kIds[4] = {0x06fff3ff, 0x5e227075, 0x4d2b492c, 0x3e68d656};
    float GetFraction() override;
    // Select A set and off clear.
    bool IsActive() override;
};

class HudModeHeatGauge final : public HudModeGauge
{
public:
    static constexpr u32 kIds[4] = {0x886327d1, 0xa3ed4874, 0x86e1f534, 0xb0fcd772};
    float GetFraction() override;
    // Select A and off both clear.
    bool IsActive() override;
};

class HudLevelGauge final : public Tickable
{
public:
    static constexpr u32 kInstanceId = 0xe8bce6d1;
    // Frames of the area per level unit.
    static constexpr s32 kFramesPerLevel = 20;
    // Places the area at the HUD's last level.
    void SetUp(HudPageHandler* InHud);
    // Counts the shown level towards the controller's at LevelRate.
    void Tick(s32 Elapsed) override;
    void SetVisible(bool Visible);

    HudPageHandler* Hud = nullptr;
    pyrel::ElementBehaviour* Instance = nullptr;
    pyrel::AutonomousAreaInstance* Area = nullptr;
    u16 FrameDuration = 0;
};

// The level colour of a whole level; levels outside 0 to 2 take the
// nearest entry.
u32 HudLevelColour(s32 Level);

// What both HUD handlers share, captured once per program run.
struct HudGaugeShared
{
    // Top edges of the first gauge and first mode gauge image set up.
    s32 FullEdge = -1;
    s32 ModeFullEdge = -1;
    // Shown values, taken from their targets on first use.
    bool HealthStarted = false;
    float ShownHealth = 0.0f;
    bool HealthAnimating = false;
    bool EnergyStarted = false;
    float ShownEnergy = 0.0f;
    bool EnergyAnimating = false;
    bool LevelStarted = false;
    float ShownLevel = 0.0f;
    bool Rising = true;
    bool Falling = false;
};
extern HudGaugeShared g_HudGaugeShared;
