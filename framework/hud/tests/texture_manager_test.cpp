// The texture managers: the icon getters (truncated, bounded by the list),
// the out parameters of native 661, and the three draws at the pen with
// their skipped indexes and the pen moved by style 0.
#include "framework/tests/support/hud_canvas.h"

#include <gtest/gtest.h>

namespace
{
// Out variables live in static data, whose addresses fit 32 bits.
alignas(16) u8 GIconLocals[64];

// Gives the natives script variables to write to and reads them back. M lies at byte 0 of the
// static buffer and the four floats at 16, 20, 24 and 28. SetUp and the two Local readers must
// agree on this layout. The manager, the canvas, the materials and the icon at index 0 come from
// the base fixture.
class TextureManagerTest : public HudCanvasTest
{
protected:
    void SetUp() override
    {
        HudCanvasTest::SetUp();
        // The buffer is static and outlives each fixture, so without this a test could see values
        // written by an earlier one.
        std::memset(GIconLocals, 0, sizeof(GIconLocals));
        UClass* Holder = MakeClass("IconLocals");
        UFunction* Locals = AddFunction(Holder, "Locals");
        AddProperty<UObjectProperty>(Locals, "M")->Offset = 0;
        const char* Floats[] = {"U", "V", "W", "H"};
        // The names are those used by the "LocalVariable" operands, and their order fixes the
        // index for LocalFloat: W is 2, at 16 + 4 * 2 = 24.
        for (s32 i = 0; i < 4; i++)
            AddProperty<UFloatProperty>(Locals, Floats[i])->Offset = 16 + 4 * i;
    }
    float LocalFloat(s32 Index) const
    {
        float Value;
        // Copying the bytes reads the float without treating the byte buffer as a float object.
        std::memcpy(&Value, GIconLocals + 16 + 4 * Index, 4);
        return Value;
    }
    UObject* LocalObject() const
    {
        UObject* Value;
        std::memcpy(&Value, GIconLocals, sizeof(Value));
        return Value;
    }
    // Runs one getter with a single int operand and returns its answer. The result is fetched
    // straight after the call, and the return code must say that a value was written. These checks
    // do not stop the test, so a number comes back even when one fails.
    s32 Get(u32 (AETextureManager::*Exec)(FScriptFrame&, void*), s32 Index)
    {
        const std::string Operands = "IntConst " + std::to_string(Index);
        const FNativeCallResult R = Call(Manager, static_cast<FNativeFunction>(Exec), Operands.c_str());
        EXPECT_TRUE(R.EndStepped) << R.Error;
        EXPECT_EQ(R.Code, u32(NR_Value));
        return IntResult();
    }
};

TEST_F(TextureManagerTest, GettersTruncateAndAnswerZeroOutsideTheList)
{
    // This icon lands at index 1, behind the one already in the list, which makes 2 the first
    // index past the end. The fractions are chosen to tell truncation from rounding: 20.9 must
    // give 20, and -7.9 must give -7 where rounding down would give -8.
    AddIcon(Fill, 12.75f, 3.5f, 20.9f, -7.9f);
    EXPECT_EQ(Get(&AETextureManager::execGetIconU, 1), 12);
    EXPECT_EQ(Get(&AETextureManager::execGetIconU2, 1), 12) << "664 answers as 665";
    EXPECT_EQ(Get(&AETextureManager::execGetIconUSize, 1), 20);
    EXPECT_EQ(Get(&AETextureManager::execGetIconVSize, 1), -7) << "toward zero";
    // The index is bounded: no read beside the array.
    for (s32 Index : {-1, 2, 1000})
    {
        EXPECT_EQ(Get(&AETextureManager::execGetIconU, Index), 0) << Index;
        EXPECT_EQ(Get(&AETextureManager::execGetIconUSize, Index), 0) << Index;
        EXPECT_EQ(Get(&AETextureManager::execGetIconVSize, Index), 0) << Index;
    }
}

TEST_F(TextureManagerTest, GetIconWritesTheWholeRectangle)
{
    AddIcon(Page, 12.75f, 3.5f, 20.25f, 7.5f);
    // The operands follow the order in which the native reads them: the index, then the material,
    // U, V, width and height. GIconLocals is passed as the locals that those names refer to.
    const FNativeCallResult R =
        Call(Manager, static_cast<FNativeFunction>(&AETextureManager::execGetIcon),
             "IntConst 1 LocalVariable M LocalVariable U LocalVariable V LocalVariable W LocalVariable H",
             GIconLocals);
    ASSERT_TRUE(R.Error.empty()) << R.Error;
    EXPECT_TRUE(R.EndStepped);
    EXPECT_EQ(LocalObject(), Page);
    EXPECT_EQ(LocalFloat(0), 12.75f) << "the float as it is; native 665 truncates";
    EXPECT_EQ(LocalFloat(1), 3.5f);
    EXPECT_EQ(LocalFloat(2), 20.25f);
    EXPECT_EQ(LocalFloat(3), 7.5f);

    // A missing icon leaves the variables alone.
    Call(Manager, static_cast<FNativeFunction>(&AETextureManager::execGetIcon),
         "IntConst 5 LocalVariable M LocalVariable U LocalVariable V LocalVariable W LocalVariable H",
         GIconLocals);
    // The variables still hold the values of the first call, which shows that the native wrote
    // neither zeros nor a null material.
    EXPECT_EQ(LocalObject(), Page);
    EXPECT_EQ(LocalFloat(0), 12.75f);
}

TEST_F(TextureManagerTest, DrawsAtThePenAndSkipMissingIcons)
{
    // A pen away from the origin and a nonzero spacing make both the starting point and each
    // advance visible in the numbers below.
    Canvas->SetPos(7, 9);
    Canvas->SpacingX = 3;
    struct FCase
    {
        u32 (AETextureManager::*Exec)(FScriptFrame&, void*);
        const char* Operands;
    };
    // Index -1 and one past the end draw nothing and leave the pen.
    const FCase Skipped[] = {
        {&AETextureManager::execDrawIcon, "ObjectConst Canvas IntConst -1 FloatConst 5 FloatConst 5"},
        {&AETextureManager::execDrawIcon, "ObjectConst Canvas IntConst 1 FloatConst 5 FloatConst 5"},
        {&AETextureManager::execDrawIconRegion, "ObjectConst Canvas IntConst -1 FloatConst 5 FloatConst 5 "
                                                "FloatConst 1 FloatConst 1 FloatConst 0 FloatConst 0"},
        {&AETextureManager::execDrawIconStretched,
         "ObjectConst Canvas IntConst -1 FloatConst 5 FloatConst 5"},
        {&AETextureManager::execDrawIcon, "NoObject IntConst 0 FloatConst 5 FloatConst 5"},
    };
    // The last case has a valid index but no canvas. Every case must still read its operands to
    // the end, because the natives finish the parameters before they decide to skip.
    for (const FCase& C : Skipped)
    {
        const FNativeCallResult R = Call(Manager, static_cast<FNativeFunction>(C.Exec), C.Operands);
        EXPECT_TRUE(R.EndStepped) << C.Operands << R.Error;
    }
    EXPECT_TRUE(Canvas->Tiles.empty());
    EXPECT_TRUE(Canvas->Stretched.empty());
    EXPECT_EQ(Canvas->PenX, 7.0f);

    // The whole icon is 40 wide, so the pen goes from 7 to 7 + 40 + 3 = 50, where the region
    // starts. The region is 6 wide and moves it to 50 + 6 + 3 = 59.
    Call(Manager, static_cast<FNativeFunction>(&AETextureManager::execDrawIcon),
         "ObjectConst Canvas IntConst 0 FloatConst 40 FloatConst 20");
    Call(Manager, static_cast<FNativeFunction>(&AETextureManager::execDrawIconRegion),
         "ObjectConst Canvas IntConst 0 FloatConst 6 FloatConst 4 FloatConst 1 FloatConst 2 FloatConst 3 "
         "FloatConst 5");
    // An assertion, since the two elements are indexed right after it.
    ASSERT_EQ(Canvas->Tiles.size(), 2u);
    const auto& Whole = Canvas->Tiles[0];
    EXPECT_EQ(Whole.Material, Fill);
    EXPECT_EQ(Whole.PenX, 7.0f);
    EXPECT_EQ(Whole.XL, 40.0f);
    EXPECT_EQ(Whole.YL, 20.0f);
    EXPECT_EQ(Whole.U, 32.0f);
    EXPECT_EQ(Whole.V, 48.0f);
    EXPECT_EQ(Whole.UL, 16.0f);
    EXPECT_EQ(Whole.VL, 8.0f);
    const auto& Region = Canvas->Tiles[1];
    EXPECT_EQ(Region.PenX, 50.0f) << "40 + the letter spacing";
    // The offsets are added to the icon's own corner: 32 + 1 = 33 across and 48 + 2 = 50 down.
    EXPECT_EQ(Region.U, 33.0f);
    EXPECT_EQ(Region.V, 50.0f);
    EXPECT_EQ(Region.UL, 3.0f) << "the given source, not the icon's";
    EXPECT_EQ(Region.VL, 5.0f);
    EXPECT_EQ(Canvas->PenX, 59.0f);
    // The line keeps the height of the taller tile; the region, only 4 high, does not lower it.
    EXPECT_EQ(Canvas->LineHeight, 20.0f);

    Call(Manager, static_cast<FNativeFunction>(&AETextureManager::execDrawIconStretched),
         "ObjectConst Canvas IntConst 0 FloatConst 64 FloatConst 32");
    ASSERT_EQ(Canvas->Stretched.size(), 1u);
    const auto& Stretched = Canvas->Stretched[0];
    // The stretched draw starts where the two tiles left the pen. Its source is the icon's own
    // rectangle, and the 64 by 32 operands set only the size on screen.
    EXPECT_EQ(Stretched.PenX, 59.0f);
    EXPECT_EQ(Stretched.PenY, 9.0f);
    EXPECT_EQ(Stretched.XL, 64.0f);
    EXPECT_EQ(Stretched.U, 32.0f);
    EXPECT_EQ(Stretched.VL, 8.0f);
}

TEST_F(TextureManagerTest, StyleZeroDrawsNothingButMovesThePen)
{
    Canvas->DrawStyle = 0;
    Canvas->SpacingX = 2;
    // Called directly instead of through script operands. The same arguments are used again below,
    // so the style alone decides whether anything reaches the batch.
    Manager->DrawIconRegion(Canvas, 0, 10, 14, 0, 0, 16, 8);
    EXPECT_EQ(Canvas->Batch->PrimitiveCount, 0);
    EXPECT_EQ(Canvas->Batch->Vertices.Num(), 0);
    // The advance is the width plus the spacing, 10 + 2, just as for a visible tile, so layout
    // does not depend on the style.
    EXPECT_EQ(Canvas->PenX, 12.0f);
    EXPECT_EQ(Canvas->LineHeight, 14.0f);

    Canvas->DrawStyle = 1;
    Manager->DrawIconRegion(Canvas, 0, 10, 14, 0, 0, 16, 8);
    EXPECT_EQ(Canvas->Batch->Vertices.Num(), 2) << "one tile (two corners) in the batch";
}

} // namespace
