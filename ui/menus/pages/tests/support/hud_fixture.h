// Test support of the HUD page: the HUD scene ("P_Hud" and the overlay page
// with the HUD's element ids), a recording game access that the test fills
// in place of the game package, a controller object whose "SetPause" event
// records its pause argument, and a menu test that opens the HUD over them.
#pragma once

#include "engine/actor/tests/support/event_recorder.h"
#include "tools/pyrel_fixtures/scene_writer.h"
#include "ui/menus/pages/hud_page.h"
#include "ui/menus/tests/support/menu_fixture.h"

#include <map>
#include <string>
#include <vector>

class ALevelInfo;

namespace menus::test
{
// Areas of the HUD scene run 10 ms frames.
constexpr s32 kHudFrameMs = 10;
// Element ids of the HUD scene beyond the handler's own constants.
constexpr u32 kHudLayoutGroupIds[4][3] = {{0xc58bb447, 0x552ee7ae, 0x7734e902},
                                          {0x5c82e5fd, 0xeccd02e0, 0xe6e96670},
                                          {0xf6191cb9, 0xe3b06c7d, 0xfa1b18d6},
                                          {0x4b73d27e, 0x19bf511e, 0x6312496c}};
// The rectangles of the bars and gauges (colour, angle, pivot, left, right,
// top, bottom): the hack bar 100 to 200 wide, the weapon bar 300 to 400, the
// gauges from 200 (bottom) up to 100, the mode gauges from 250 up to 50.
constexpr pyrel::fixtures::RectKeyFields kHudHackBarKey{0xFF102030u, 0.0f, 0, 0, 100, 200, 10, 20};
constexpr pyrel::fixtures::RectKeyFields kHudWeaponBarKey{0xC8000000u, 0.0f, 0, 0, 300, 400, 10, 20};
constexpr pyrel::fixtures::RectKeyFields kHudGaugeKey{0xFFFFFFFFu, 0.0f, 0, 0, 10, 20, 100, 200};
constexpr pyrel::fixtures::RectKeyFields kHudModeGaugeKey{0xFFFFFFFFu, 0.0f, 0, 0, 30, 40, 50, 250};
// The icons' images: the picture image and the second opaque, the third
// at alpha 0x40.
constexpr pyrel::fixtures::RectKeyFields kHudIconKey{0xFFFFFFFFu, 0.0f, 0, 0, 0, 32, 0, 32};
constexpr pyrel::fixtures::RectKeyFields kHudIconSideKey{0x40FFFFFFu, 0.0f, 0, 0, 0, 32, 0, 32};
// The bitmaps of the scene: the icons' and the refill notice's pictures.
constexpr u32 kHudPictureIds[] = {
    HudWeaponIcon::kPictureIds[0],     HudWeaponIcon::kPictureIds[1],     HudWeaponIcon::kPictureIds[3],
    HudWeaponIcon::kPictureIds[4],     HudWeaponIcon::kPictureIds[5],     HudWeaponIcon::kPictureIds[6],
    HudActionIcon::kPictureIds[1],     HudActionIcon::kPictureIds[9],     HudRefillNotice::kHealthPicture,
    HudRefillNotice::kEnergyPicture,   HudRefillNotice::kSlotPictures[0], HudRefillNotice::kSlotPictures[1],
    HudRefillNotice::kSlotPictures[2], HudRefillNotice::kSlotPictures[3]};
// The text inside the notice instance and the caption area's text.
constexpr u32 kHudNoticeTextId = 0x6932da01;
constexpr u32 kHudCaptionTextId = 0x6315c401;
constexpr u32 kHudKeyButtonId = 0x0b41d301;

// Scene pieces of the HUD scene, for other pages' scenes too: a rectangle,
// a TEXT 10 pixels high, an autonomous instance of an area, and an area of
// 10 ms frames whose one rectangle has a key at each frame with a stop
// action at each of them but the first (ExtraChildren follow it).
void HudRect(pyrel::fixtures::SceneWriter& W, u32 Id);
void HudText(pyrel::fixtures::SceneWriter& W, u32 Id);
void HudInstance(pyrel::fixtures::SceneWriter& W, u32 Id, u32 AreaId);
void HudTimeline(pyrel::fixtures::SceneWriter& W, u32 AreaId, std::initializer_list<s32> Frames,
                 s32 ExtraChildren);

// "hv_hud": "P_Hud" and the overlay page, each with every HUD element. The
// message box's area opens over frames 0 to 10 (stopping there) and closes
// from 11 to 21; its text is 10 pixels high with lines 14 pixels apart. The
// caption's area plays in to frame 10 and out to frame 20; the flashes stop
// at frame 5; the pause prompt, the timer and the icons have one still key.
// The timer area holds the timer text, the notice area the notice text. A
// button (kHudKeyButtonId, focused) takes the keys to the handler.
// Also the merchant page, with one rectangle.
std::vector<u8> HudScene();

// What the game would answer, set by the test.
class FakeHudGame final : public HudGameAccess
{
public:
    UObject* GetPlayer(AGameInfo* Game, s32 Number) override;
    UObject* GetLocalPlayer(AGameInfo* Game) override;
    s32 GetTimeLimit(AGameInfo*) override { return TimeLimit; }
    s32 GetCreditLimit(AGameInfo*) override { return CreditLimit; }
    s32 GetKillLimit(AGameInfo*) override { return KillLimit; }
    s32 GetVictoryCondition(AGameInfo*) override { return VictoryCondition; }
    s32 GetCredits(UObject* Controller) override { return Scores[Controller].Credits; }
    s32 GetKills(UObject* Controller) override { return Scores[Controller].Kills; }
    s32 GetCounter(UObject* Controller, s32 Index) override { return Scores[Controller].Counters[Index]; }
    s32 GetResultCounter(UObject* Controller, s32 Index) override
    {
        return Scores[Controller].Results[Index];
    }
    s32 GetScoreValue(UObject* Controller) override { return Scores[Controller].Value; }
    bool GetCountersRequest(UObject* Controller) override { return Scores[Controller].Request; }
    void ClearCountersRequest(UObject* Controller) override { Scores[Controller].Request = false; }
    float GetRemainingTime(AGameInfo*) override { return Remaining; }
    float GetTimerWarning(AGameInfo*) override { return Warning; }
    u32 GetHudFlags(UObject* Controller) override { return Controller ? HudFlags : 0; }
    // Changes the one flag word and records whose it was.
    void ChangeHudFlags(UObject* Controller, u32 Bits, bool On) override;
    u32 GetModeGaugeFlags(UObject* Controller) override { return Controller ? ModeGaugeFlags : 0; }
    u32 GetStatusFlags(UObject* Controller) override { return Controller ? StatusFlags : 0; }
    s32 GetMerchantMenuState(UObject* Controller) override { return Controller ? MerchantState : 0; }
    MerchantWare GetWare(UObject* Controller, s32 Index) override
    {
        return Controller && Index >= 0 && Index < kMerchantWares ? Wares[Index] : MerchantWare{};
    }
    float GetLevel(UObject* Controller) override { return Controller ? Level : 0.0f; }
    bool HasInventory(UObject* Controller) override { return Controller && Inventory; }
    u32 GetRefillFlags(UObject* Controller) override { return Controller ? RefillFlags : 0; }
    void ClearRefillFlags(UObject* Controller, u32 Bits) override
    {
        if (Controller) RefillFlags &= ~Bits;
    }
    UObject* GetInventoryWeapon(UObject* Controller, s32 Slot) override
    {
        return Controller && Inventory ? Slots[Slot] : nullptr;
    }
    UObject* GetCurrentWeapon(UObject* Controller) override { return Controller ? CurrentWeapon : nullptr; }
    s32 GetWeaponAmmo(UObject* Weapon) override { return WeaponAmmo[Weapon].first; }
    s32 GetWeaponMaxAmmo(UObject* Weapon) override { return WeaponAmmo[Weapon].second; }
    UObject* GetCharacter(UObject* Controller) override { return Controller ? Character : nullptr; }
    u32 GetCharacterFlags(UObject*) override { return CharacterFlags; }
    UObject* GetHudActor(UObject* Controller) override { return Controller ? HudActor : nullptr; }
    void RequestFullInventory(UObject* Actor) override { FullInventoryRequests += Actor != nullptr; }
    void ReadHudConfig(UObject* Actor, HudConfig& Out) override;
    UObject* GetCountdown(UObject* Actor) override { return Actor ? Countdown : nullptr; }
    HudCountdown ReadCountdown(UObject*) override { return CountdownState; }

    UObject* Players[2] = {};
    UObject* LocalPlayer = nullptr;
    s32 TimeLimit = 0;
    s32 CreditLimit = 0;
    s32 KillLimit = 0;
    s32 VictoryCondition = 0;
    // A controller's score record, counters and counters request.
    struct Score
    {
        s32 Credits = 0;
        s32 Kills = 0;
        s32 Counters[3] = {};
        bool Request = false;
        s32 Results[3] = {};
        s32 Value = 0;
    };
    std::map<UObject*, Score> Scores;
    float Remaining = 0.0f;
    float Warning = 0.0f;
    u32 HudFlags = 0;
    std::vector<UObject*> FlagChangeTargets;
    u32 ModeGaugeFlags = 0;
    u32 StatusFlags = 0;
    s32 MerchantState = 0;
    MerchantWare Wares[kMerchantWares] = {};
    float Level = 0.0f;
    bool Inventory = true;
    u32 RefillFlags = 0;
    // The inventory's four slots, the current weapon, and each weapon's
    // ammunition and maximum.
    UObject* Slots[4] = {};
    UObject* CurrentWeapon = nullptr;
    std::map<UObject*, std::pair<s32, s32>> WeaponAmmo;
    UObject* Character = nullptr;
    u32 CharacterFlags = 0;
    UObject* HudActor = nullptr;
    s32 FullInventoryRequests = 0;
    HudConfig Config;
    UObject* Countdown = nullptr;
    HudCountdown CountdownState;
};

// The script side: a controller class whose SetPause(bPause, bSecond)
// records "PauseOn" or "PauseOff", with a state "s_PlayerWire".
class HudScriptScope final : public EventRecorderTest
{
public:
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    void TestBody() override {}
    // A controller of the recording class.
    UObject* MakeController(const char* Name);
    // The recorded names of Object's events, in order.
    std::vector<std::string> Events(const UObject* Object) const { return EventsOf(Object); }

private:
    UClass* ControllerClass = nullptr;
};

// A menu test with the common scene in slot 0, the HUD scene in slot 1, the fake game installed with a
// local controller as player 1 (the config: base 2000 ms, 50 ms a
// character, prompt after 1000 ms, captions 3000 ms) and a level info whose
// game info exists.
class HudTest : public MenuTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens "P_Hud" and answers its handler.
    HudPageHandler* OpenHud();
    // Ticks the UI by Ms milliseconds.
    void Tick(s32 Ms);
    // The instance of the HUD page with the id (nested areas included).
    pyrel::ElementBehaviour* Find(u32 Id);
    bool Visible(u32 Id);
    // The shown text of a TEXT instance, narrowed.
    std::string TextOf(u32 Id);

    HudScriptScope Script;
    FakeHudGame Game;
    HudGameAccess* SavedAccess = nullptr;
    UObject* Controller = nullptr;
    ALevelInfo* LevelInfo = nullptr;
    HudPageHandler* Hud = nullptr;
};
} // namespace menus::test
