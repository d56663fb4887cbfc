/*
 * Checks the lookup that turns a name into its value within one enumeration.
 */
#include "ui/pyrel/tests/support/ui_fakes.h"
#include "ui/pyrel/base/ui_enums.h"

using namespace pyrel;

namespace
{
// Case is ignored but the whole name has to match: "Checkbo" is too short and "CheckBoxes" too
// long for the check box kind, so both give -1. Where a name occurs twice in an enumeration, the
// lower position wins.
TEST(UiEnumsTest, NamesMapToTheirValuesIgnoringCase)
{
    const struct
    {
        s32 Enumeration;
        const char* Name;
        s32 Expected;
    } Cases[] = {
        {UIENUM_ObjectKind, "checkbox", OBJECT_CheckBox},
        {UIENUM_HorizontalAlign, "center", 1},
        {UIENUM_VerticalAlign, "center", 1},
        {UIENUM_CheckBoxState, "ENABLED", 0}, // the first match, never 5
        {UIENUM_CheckBoxState, "chkover", 9},
        {UIENUM_ElementKind, "RichText", ELEMENT_RichText},
        {UIENUM_TimeMode, "synchronized WITH page", 2},
        {UIENUM_BlendMode, "Custom4", 25},
        {UIENUM_CheckBoxStateName, "Checked - Over", 9},
        {UIENUM_TextProperty, "interpolation", 15},
        {UIENUM_ObjectKind, "Checkbo", -1},
        {UIENUM_ObjectKind, "CheckBoxes", -1},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(StringToEnum(Case.Enumeration, Case.Name), Case.Expected)
            << Case.Enumeration << " " << Case.Name;
}

TEST(UiEnumsTest, AnEmptyNameMatchesNothing)
{
    // Run over each enumeration, so that an empty name cannot match an entry in one of them.
    for (s32 Enumeration = 0; Enumeration < UIENUM_Count; ++Enumeration)
        EXPECT_EQ(StringToEnum(Enumeration, ""), -1) << Enumeration;
}
} // namespace
