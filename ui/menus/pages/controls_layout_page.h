// Page 9 (0x91cc5199), the controls layout: a one-row list naming the
// control scheme and a four-by-four grid of pictures (group g, scheme s in
// slot 4g + s), of which the shown scheme's four are visible. The page always
// shows scheme 0 and offers no key to change it; back leaves.
#pragma once

#include "ui/menus/pages/settings_page_support.h"

// The controls layout page.
class PageHandler09 final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0x91cc5199;
    static constexpr s32 kGroups = 4;
    static constexpr s32 kSchemes = 4;
    static constexpr u32 kGridIds[kGroups * kSchemes] = {
        0xa073b363, 0xd77483f5, 0x4e7dd24f, 0x397ae2d9, 0x8ee66fcf, 0xf9e15f59, 0x60e80ee3, 0x17ef3e75,
        0x46474077, 0x314070e1, 0xa849215b, 0xdf4e11cd, 0xc412deaa, 0xb315ee3c, 0x2a1cbf86, 0x5d1b8f10,
    };
    static constexpr u32 kSchemeLabelIds[kSchemes] = {0x3ff0668d, 0x48f7561b, 0xd1fe07a1, 0xa6f93737};
    static constexpr u32 kRowLabelId = 0xdaef811d;
    static constexpr u32 kHiddenInstanceId = 0x7b4648c0;
    static constexpr u32 kShownInstanceId = 0x80ad67b0;
    // Multiplayer only: the instance whose text shows kTitleStringId.
    static constexpr u32 kTitleInstanceId = 0x9317ff56;
    static constexpr u32 kTitleStringId = 0x0f60ac18;

    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    // Does nothing.
    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    // Back only.
    bool OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;

    void ResetScheme() { ShownScheme = 0; }
    // The row's scheme label and the grid's visible pictures.
    void UpdateLayout();

    pyrel::ElementBehaviour* Grid[kGroups * kSchemes] = {};
    std::u16string SchemeLabels[kSchemes];
    s32 ShownScheme = 0;
    pyrel::ListElement* List = nullptr;
    ListScroller Scroller;
};
