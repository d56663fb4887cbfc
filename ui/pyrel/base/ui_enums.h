// The UI runtime's small enumerations. Scene files store the numbers; the
// constant name table maps a name back to its number for text formats and
// tools. Names compare without regard to letter case.
#pragma once

#include "core/base/core_types.h"

namespace pyrel
{
// The 23 enumerations of the name table.
enum EUiEnumeration : s32
{
    UIENUM_ObjectKind = 0,
    UIENUM_Curve = 1,
    UIENUM_ElementKind = 2,
    UIENUM_HorizontalAlign = 3,
    UIENUM_FocusDirection = 4,
    UIENUM_ButtonState = 5,
    UIENUM_CheckBoxState = 6,
    UIENUM_Action = 7,
    UIENUM_FontKind = 8,
    UIENUM_Placement = 9,
    UIENUM_Orientation = 10,
    UIENUM_SortOrder = 11,
    UIENUM_TimeMode = 12,
    UIENUM_BlendMode = 13,
    UIENUM_TextureAddress = 14,
    UIENUM_MaskMode = 15,
    UIENUM_PixelFormat = 16,
    UIENUM_EventHandlerKind = 17,
    UIENUM_Event = 18,
    UIENUM_ButtonStateName = 19,
    UIENUM_CheckBoxStateName = 20,
    UIENUM_TextProperty = 21,
    UIENUM_VerticalAlign = 22,
    UIENUM_Count = 23,
};

// Symbol kinds of a scene (enumeration 0).
enum EObjectKind : s32
{
    OBJECT_Page = 0,
    OBJECT_Area = 1,
    OBJECT_Button = 2,
    OBJECT_CheckBox = 3,
    OBJECT_Cursor = 4,
};

// Element kinds (enumeration 2), the answer of an element's kind query.
enum EElementKind : s32
{
    ELEMENT_AreaInstance = 0,           // "AREAINST"
    ELEMENT_AutonomousAreaInstance = 1, // "AUTONOMOUSAREAINST"
    ELEMENT_ButtonInstance = 2,         // "BUTTONINST"
    ELEMENT_CheckBoxInstance = 3,       // "CHECKBOXINST"
    ELEMENT_RadioButtonInstance = 4,    // "RADIOBUTTONINST"
    ELEMENT_Image = 5,                  // "IMAGE"
    ELEMENT_RectShape = 6,              // "RECTSHAPE"
    ELEMENT_Movie = 7,                  // "MOVIE"
    ELEMENT_Text = 8,                   // "TEXT"
    ELEMENT_EditBox = 9,                // "EDITBOX"
    ELEMENT_List = 10,                  // "LIST"
    ELEMENT_Placeholder = 11,           // "PLACEHOLDER"
    ELEMENT_Slider = 12,                // "SLIDER"
    ELEMENT_RichText = 13,              // "RICHTEXT"
    ELEMENT_KindCount = 14,
};

// Event handler kinds (enumeration 17).
enum EEventHandlerKind : s32
{
    HANDLER_ClientDefined = 0,
    HANDLER_ActionEventHandler = 1,
};

// The value of Name in the enumeration (the first match, ignoring case), or
// -1 when no name matches. Enumeration is 0 to 22.
s32 StringToEnum(s32 Enumeration, const char* Name);
} // namespace pyrel
