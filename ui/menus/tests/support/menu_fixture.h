// Test support of the menus: the UI manager over the runtime's real host
// objects, with the UI test heap counting "PYREL" blocks, the guarded error
// device, the object system (the UI's final blend) and the engine's file
// manager serving scene files from memory under the UI data folder; and the
// scene files the tests open pages of, written with the scene writer.
#pragma once

#include "core/tests/support/memory_file_manager.h"
#include "engine/mesh/tests/support/fake_audio_subsystem.h"
#include "engine/world/tests/support/test_player.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/scene/ui_page_stack.h"
#include "ui/pyrel/tests/support/ui_fakes.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace menus::test
{
// Element ids of the test scenes.
constexpr u32 kFirstButton = 0xA1;
constexpr u32 kSecondButton = 0xA2;
constexpr u32 kListId = 0xdcfd0737;
// A page of the table (the match results) that the tests give the two entry
// animation instances.
constexpr u32 kEntryPage = 0x2f54040d;
// The HUD overlay page.
constexpr u32 kOverlayPage = 0xea7a3e15;
constexpr u32 kMessageBoxPages[5] = {0xc2d9e77f, 0x43a45afd, 0xdaad0b47, 0xadaa3bd1, 0xeea7046f};
// The message boxes' elements and the two highlights.
constexpr u32 kBoxFirstButton = 0xe156edf5;
constexpr u32 kBoxSecondButton = 0xea6caa6f;
constexpr u32 kBoxThirdButton = 0xcc2b20f0;
constexpr u32 kBoxTitle = 0x9bfb088a;
constexpr u32 kBoxBody = 0x99b345d5;
constexpr u32 kNewHighlight = 0x33fc3215;
constexpr u32 kFadingHighlight = 0xaaf563af;

// "hv_common": the five message-box pages (the three buttons, the title and
// body texts showing "@Title", the two highlights) and "P_List", a page with
// the two highlights whose LIST 0xdcfd0737 (5 rows a page, 2 pixels apart)
// sits inside an area instance.
std::vector<u8> CommonScene();
// "hv_main": "P_PressStart", "P_Hud" and the overlay page (one button each), "P_MainMenu" (two
// buttons, up and down of each other, the second the default focus),
// "P_Spare1" and "P_Spare2" (no handler of their own), "P_Animated" (a
// button and an image animated over 10 frames of 10 ms that stops the page
// at its last key) and kEntryPage (a button and the two entry animation
// instances).
std::vector<u8> MainScene();

// A scene named Name whose pages (by id) each hold one button.
std::vector<u8> ButtonPagesScene(std::string_view Name, const std::vector<u32>& PageIds);

// The front end's elements: the back hint, the chapter description and
// arrows, the fade page with its overlay and bars.
constexpr u32 kBackHint = 0xf4d13ef7;
constexpr u32 kChapterDescription = 0x999fba07;
constexpr u32 kChapterArrows[2] = {0x522407a6, 0x6c726105};
constexpr u32 kFadePage = 0xcc2c6ccc;
constexpr u32 kFadeOverlay = 0xfce323a0;
constexpr u32 kFadeBars[2] = {0x4b7da7b3, 0xf328e56b};
constexpr u32 kCreditsPage = 0x0b9b832e;
constexpr u32 kCreditsTexts[2] = {0x56ead981, 0xcfe3883b};

// A scene named Name with one-button pages (by id); list pages, each with
// the two highlights, the focused LIST 0xdcfd0737 (5 rows a page), the back
// hint, the chapter description TEXT and the two chapter arrows; the fade
// page; and the credits page with a focused button and its two texts (20
// pixels high).
std::vector<u8> FrontEndScene(std::string_view Name, const std::vector<u32>& ButtonPages,
                              const std::vector<u32>& ListPages);

// A credits scene without pages whose string table holds Lines lines,
// "Line 0", "Line 1", ...
std::vector<u8> CreditsTextScene(std::string_view Name, s32 Lines);

// The name entry page's elements; key A (the first focus, labelled "A")
// above key B ("B", one of the keys whose column OK follows) above OK.
constexpr u32 kNameEntryPage = 0xe8555d33;
constexpr u32 kNameText = 0x786b81de;
constexpr u32 kKeyA = 0xd3d99e8b;
constexpr u32 kKeyB = 0x30c04fcf;
constexpr u32 kNameOk = 0xb48ce802;
constexpr u32 kNameDelete = 0x3dbe79b1;
constexpr u32 kNameSpace = 0xe8b3ee3e;
constexpr u32 kNameOkMark = 0xa32bbe92;
constexpr u32 kNameEmptyHint = 0x74b066e9;
constexpr u32 kNamePresent = 0xedb93753;

// "hv_keys": one-button pages (by id) and the name entry page with the two
// highlights, its text, the five buttons above and its three marks.
std::vector<u8> NameEntryScene(const std::vector<u32>& ButtonPages);

// A strings scene: table 0xcfc6ac10 with the entries, and a page "P_Texts"
// holding a TEXT 0x71 showing "@Title", a TEXT 0x72 showing "@" and a button
// instance 0x73 captioned "@Title".
std::vector<u8> StringsScene(const std::vector<std::pair<u32, std::u16string>>& Entries);

class MenuTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Serves Bytes as FileName in the UI data folder.
    void Put(const std::string& FileName, std::vector<u8> Bytes);
    // Loads both test scenes into slots 0 and 1.
    void LoadTestScenes();
    pyrel::PageStack& Pages();
    // The top page's id, 0 when the stack is empty.
    u32 TopId();
    // The focused instance's id of the top page, 0 when none.
    u32 FocusId();

    // Engine objects of a test come from the engine heap, as the object
    // system expects, while the scope lives.
    class ScopedEngineHeap
    {
    public:
        explicit ScopedEngineHeap(MenuTest& Test);
        ~ScopedEngineHeap();
        ScopedEngineHeap(const ScopedEngineHeap&) = delete;
        ScopedEngineHeap& operator=(const ScopedEngineHeap&) = delete;

    private:
        FAllocator* Saved;
    };

    FAllocator* EngineHeap = nullptr;
    std::optional<pyrel::test::ScopedUiHeap> Heap;
    std::optional<pyrel::test::ScopedUiErrors> Errors;
    FMemoryFileManager Files;
    std::optional<ScopedMainFileManager> InstalledFiles;
    UiManager* Manager = nullptr;
};
// A menu test whose UI manager has a viewport actor in a level of an engine
// with the recording audio subsystem (the viewport is not set on the
// manager until a test does).
class AudibleMenuTest : public MenuTest
{
protected:
    void SetUp() override;

    static UObject* Package(const char* Name);
    static FName Named(const char* Name);
    // A sound object at "PackageName.Name".
    USound* MakeSound(const char* PackageName, const char* Name);
    // Builds the cue table again, with the sounds made since.
    void Rebuild();
    // The sounds of the audio subsystem's play calls, in order.
    std::vector<USound*> PlayedSounds() const;
    // A sound for every cue of the cue table, and the table built again.
    void MakeCueSounds();
    // The cues played so far (by index; cues that share their sound count as
    // the first of them), with their slots.
    std::vector<std::pair<s32, u8>> PlayedCues() const;

    UFakeAudioSubsystem* Audio = nullptr;
    ATestPlayerController* Player = nullptr;
    UTestViewport* Viewport = nullptr;
};
} // namespace menus::test
