/*
 * Turns a name into its number within one enumeration by a linear search through a constant table.
 * The row is chosen by the enumeration and the position within the row is the answer, so the order
 * of rows and names carries the meaning. The same name may stand in several rows with different
 * numbers.
 */
#include "ui/pyrel/base/ui_enums.h"

#include "core/base/runtime_helpers.h"

namespace pyrel
{
namespace
{
// Room per row; the longest list has 26 names. Places after a row's last name are null.
constexpr s32 kMaxEnumNames = 30;

struct FEnumNames
{
    // Must equal the number of names written in the row: a smaller count hides the last names, a
    // larger one hands null pointers to the comparison.
    s32 Count;
    const char* Names[kMaxEnumNames];
};

// Rows follow EUiEnumeration: row 15 holds the mask modes, where "USEMASK" at position 2 equals
// MASK_Use. A row missing at the end would be zero-filled, and its count of 0 would make each
// lookup answer -1.
const FEnumNames GEnumNames[UIENUM_Count] = {
    {5, {"Page", "Area", "Button", "CheckBox", "Cursor"}},
    {7, {"None", "Linear", "Square", "Root", "Sin", "Circle", "CircleDecel"}},
    {14,
     {"AREAINST", "AUTONOMOUSAREAINST", "BUTTONINST", "CHECKBOXINST", "RADIOBUTTONINST", "IMAGE", "RECTSHAPE",
      "MOVIE", "TEXT", "EDITBOX", "LIST", "PLACEHOLDER", "SLIDER", "RICHTEXT"}},
    {4, {"LEFT", "CENTER", "RIGHT", "JUSTIFY"}},
    {4, {"UP", "DOWN", "LEFT", "RIGHT"}},
    {5, {"ENABLED", "PRESSED", "DISABLED", "SELECTED", "OVER"}},
    {10,
     {"ENABLED", "PRESSED", "DISABLED", "SELECTED", "OVER", "CHKENABLED", "CHKPRESSED", "CHKDISABLED",
      "CHKSELECTED", "CHKOVER"}},
    {5, {"GotoFrame", "Stop", "Continue", "PushPage", "PopPage"}},
    {3, {"Pixmap", "Vector", "External"}},
    {2, {"Top and Bottom", "Left and Right"}},
    {2, {"Horizontal", "Vertical"}},
    {2, {"Ascending", "Descending"}},
    {3, {"No time change", "Independent time", "Synchronized with page"}},
    {26, {"Normal",   "Negative",   "Plain Color", "Plain Alpha", "Silhouette", "Burn",      "Burn 2X",
          "Burn 4X",  "Dodge",      "Dodge 2X",    "Dodge 4X",    "Darken",     "Darken 2X", "Darken 4X",
          "Lighten",  "Lighten 2X", "Lighten 4X",  "Add",         "Ghost",      "Invert",    "Multiply",
          "Modulate", "Custom1",    "Custom2",     "Custom3",     "Custom4"}},
    {4, {"Wrap", "Mirror", "Clamp", "Border"}},
    {3, {"NOMASK", "SETMASK", "USEMASK"}},
    {3, {"TGA", "TGA32", "DXT3"}},
    {2, {"CLIENTDEFINED", "ACTIONEVENTHANDLER"}},
    {12,
     {"SetFocus", "KillFocus", "Activate", "Escape", "KeyDown", "KeyUp", "MouseDown", "MouseUp",
      "MouseDblClick", "MouseMove", "MouseEnter", "MouseLeave"}},
    {5, {"Enabled", "Pressed", "Disabled", "Selected", "Over"}},
    {10,
     {"Unchecked - Enabled", "Unchecked - Pressed", "Unchecked - Disabled", "Unchecked - Selected",
      "Unchecked - Over", "Checked - Enabled", "Checked - Pressed", "Checked - Disabled",
      "Checked - Selected", "Checked - Over"}},
    {16,
     {"Font", "Color", "Opacity", "Bold", "Italic", "Underline", "TextString", "FontHeight", "ShadowColor",
      "ShadowOffsetX", "ShadowOffsetY", "OffsetX", "OffsetY", "Tracking", "AreaInstance", "Interpolation"}},
    {3, {"TOP", "CENTER", "BOTTOM"}},
};
} // namespace

// "LEFT" gives 0 in UIENUM_HorizontalAlign but 2 in UIENUM_FocusDirection, where "UP" and "DOWN"
// come first.
s32 StringToEnum(s32 Enumeration, const char* Name)
{
    const FEnumNames& Row = GEnumNames[Enumeration];
    for (s32 Value = 0; Value < Row.Count; ++Value)
        if (appStrcmpNoCase(Name, Row.Names[Value]) == 0) return Value;
    return -1;
}

} // namespace pyrel
