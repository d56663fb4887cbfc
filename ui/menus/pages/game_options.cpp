#include "ui/menus/pages/game_options.h"

#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/text/output_device.h"
#include "core/containers/string.h"
#include "engine/runtime/devices.h"
#include "platform/psp/base/communication_structure.h"
#include "platform/psp/save/save_game_device.h"
#include "ui/menus/localized_strings.h"
#include "ui/menus/page_handler.h"
#include "ui/menus/pages/save_pages.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <string>

GameOption GameOptions::Options[NUM_PARAMS] = {
    {0, 0, 4, "mapNumber", 0x5a7be9ce, {0xa82ec8b2, 0xdf29f824, 0x4620a99e, 0x31279908}},
    {0, 0, 2, "victCond", 0xad93a24d, {0x598e6cca, 0x2e895c5c}},
    {1, 1, 5, "creditLimit", 0x02fa4813, {0x3d69b81f, 0x4a6e8889, 0xd367d933, 0xa460e9a5, 0x3a047c06}},
    {0, 0, 3, "timeLimit", 0x1bd020a8, {0x79313f2c, 0x0e360fba, 0x973f5e00}},
    {0, 0, 5, "killLimit", 0xe9d1f774, {0x4c0b0049, 0x3b0c30df, 0xa2056165, 0xd50251f3, 0x4b66c450}},
    {2, 2, 3, "spawnedGoods", 0xe491f3b3, {0xcfdd8899, 0xb8dab80f, 0x21d3e9b5}},
    {1, 1, 4, "maxShield", 0xf9dc3f04, {0xf68b2330, 0x818c13a6, 0x1885421c, 0x6f82728a}},
    {1, 1, 4, "maxEnergy", 0x9f84cf52, {0xa7d74da6, 0xd0d07d30, 0x49d92c8a, 0x3ede1c1c}},
    {2, 2, 3, "respawnTime", 0x9453ca77, {0x3f4e6219, 0x4849528f, 0xd1400335}},
    {2, 2, 3, "protection", 0x5e55a0cb, {0xda59c1ed, 0xad5ef17b, 0x3457a0c1}},
};

namespace
{
bool GGameOptionsCreated = false;

// A failed check is reported; the accessor then answers nothing.
bool CheckGameOptionParam(s32 Param)
{
    return appCheckOrReport(Param >= 0 && Param < GameOptions::NUM_PARAMS, "param < NUM_PARAMS");
}
} // namespace

GameOptions* GameOptions::Get()
{
    static GameOptions Instance;
    return GGameOptionsCreated ? &Instance : nullptr;
}

GameOptions* GameOptions::Create()
{
    GGameOptionsCreated = true;
    return Get();
}

void GameOptions::ResetToDefaults()
{
    for (GameOption& Option : Options)
        Option.Value = Option.Default;
}

const char* GameOptions::GetKey(s32 Param) const
{
    if (!CheckGameOptionParam(Param)) return "";
    return Options[Param].Key;
}

const char16_t* GameOptions::GetLabel(s32 Param) const
{
    if (!CheckGameOptionParam(Param)) return u"";
    return GetLocalizedString({kUiStringTableId, Options[Param].Label});
}

const char16_t* GameOptions::GetChoiceLabel(s32 Param, s32 Choice) const
{
    if (!CheckGameOptionParam(Param)) return u"";
    // Choice == Max has no label (the entries from Max on are empty).
    if (!appCheckOrReport(Choice >= 0 && Choice < Options[Param].Max, "choice < options[param].max"))
        return u"";
    return GetLocalizedString({kUiStringTableId, Options[Param].ChoiceLabels[Choice]});
}

s32 GameOptions::GetValue(s32 Param) const
{
    if (!CheckGameOptionParam(Param)) return 0;
    return Options[Param].Value;
}

const char16_t* GameOptions::GetValueLabel(s32 Param) const
{
    return GetChoiceLabel(Param, GetValue(Param));
}

void GameOptions::Change(s32 Param, s32 Amount, bool Wrap)
{
    if (!CheckGameOptionParam(Param)) return;
    GameOption& Option = Options[Param];
    if (Wrap)
    {
        s32 Value = Option.Value + Amount;
        if (Value >= Option.Max) Value = 0;
        if (Value < 0) Value = Option.Max - 1;
        Option.Value = Value;
        return;
    }
    // Max itself is no choice: it would read past the labels.
    if (!appCheckOrReport(Amount < Option.Max && Amount >= 0, "choice < options[param].max && choice >= 0"))
        return;
    Option.Value = Amount;
}

s32 GameOptions::ClampChoice(s32 Param, s32 Choice) const
{
    if (!CheckGameOptionParam(Param)) return 0;
    if (Choice < 0) return 0;
    return Choice >= Options[Param].Max ? Options[Param].Max - 1 : Choice;
}

const char16_t* GetNetworkErrorText(s32 Code)
{
    u32 Id = 0;
    switch (Code)
    {
    case -1:
        Id = 0xb8c7b4c4;
        break;
    case -3:
        Id = 0xfbf3739f;
        break;
    case -5:
        Id = 0xd1195d87;
        break;
    case -6:
    case -13:
        Id = 0x50c048a1;
        break;
    case -8:
        Id = 0x28e32aa4;
        break;
    case -12:
        Id = 0x599806f1;
        break;
    case -2:
    case -4:
    case -7:
    case -9:
    case -10:
    case -11:
    case -14:
        Id = 0x38980444;
        break;
    default:
        appCheckOrReport(false, "code >= -14 && code <= -1");
        return u"";
    }
    return GetLocalizedString({kUiStringTableId, Id});
}

namespace network_pages
{
UNetworkDevice* Device()
{
    return GNetworkDevice;
}

s32 CheckWlanSwitch()
{
    UNetworkDevice* Found = Device();
    return Found ? Found->CheckWlanSwitch() : -1;
}

void SetInputEnabled(bool Enabled)
{
    if (g_UiManager) g_UiManager->InputEnabled = Enabled;
}

void SetPageEnabled(PageHandler& Handler, bool Enabled)
{
    if (Handler.Page) Handler.Page->SetEnabled(Enabled);
}

PageHandler* ShowNotice(PageHandler& Handler, u32 TextId)
{
    return Handler.ShowMessageBox(nullptr, GetLocalizedString({kUiStringTableId, TextId}), 0, 0, 0, 2, false);
}

PageHandler* OpenStartupNotice(PageHandler& Handler, u32& OpenedMs)
{
    PageHandler* Notice = ShowNotice(Handler, kStartupNoticeText);
    SetPageEnabled(Handler, false);
    OpenedMs = appMilliseconds();
    return Notice;
}

bool StartupNoticeDone(u32 OpenedMs)
{
    return appMilliseconds() - OpenedMs > kNoticeMs;
}

void CloseBox(PageHandler*& Box)
{
    PageHandler* Closed = Box;
    Box = nullptr;
    if (Closed) Closed->Validate(0);
}

PageHandler* ShowNetworkError(PageHandler& Handler, s32 Code)
{
    // The title's text goes before the ring of buffers turns over.
    const char16_t* Title = GetLocalizedString({kUiStringTableId, kErrorBoxTitle});
    return Handler.ShowMessageBox(Title, GetNetworkErrorText(Code), 0, 3, 0, 2, false);
}

namespace
{
FPlayerProfileValues ReadLocalProfile()
{
    FPlayerProfileValues Values{};
    if (FPlayerProfileAccess* Profile = GFindPlayerProfile ? GFindPlayerProfile() : nullptr)
        Profile->Read(Values);
    // Without the player's profile object the name comes from the profile
    // the save-game device loaded: a peer without a name is never listed in
    // the lobby, which then never starts.
    else if (USaveGameDevice* Device = GetMenuSaveGameDevice())
        Device->GetProfileName(Values.Name);
    return Values;
}
} // namespace

void RegisterLocalPlayer()
{
    UNetworkDevice* Found = Device();
    if (!Found) return;
    const FPlayerProfileValues Values = ReadLocalProfile();
    Found->SetLocalPlayer(Values.Name, Values.ControllerScheme);
}

FString HostSessionName()
{
    const FPlayerProfileValues Values = ReadLocalProfile();
    if (Values.Name.Len() == 0) return FString("DEFAULT");
    // Group names go on the air in capitals: lower-case letters there stand
    // for the punctuation a name may hold, and the "name in use" check finds
    // another host's group by its name as it comes back from a scan.
    std::string Upper(*Values.Name);
    appStrupr(Upper.data());
    return FString(Upper.c_str());
}

void RelaunchIntoMultiplayer(u8 Page)
{
    // The multiplayer menu has chosen the multiplayer executable; the front
    // end's level is the first that program opens. The travel names that
    // level: "LAUNCHMENU" would empty the next command line, and the relaunch
    // then starts the default line in the single-player program again. The
    // record carries the page the player chose, which that front end opens.
    if (CommunicationStructureValid()) CommunicationStructurePtr->NextMenuPage = Page;
    GMapTransitionParameter = MAPTRANS_FrontEndMenu;
    RunPlayerEngineCommand(FString("TRAVEL MAPNAME=LvS00A1_Menu"));
}
} // namespace network_pages
