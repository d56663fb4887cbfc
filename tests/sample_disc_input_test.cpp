// The disc's key bindings in both name modes: the classic mode reads a key's
// binding under the key's text ("Cross", the user ini's "IK_" dropped), the
// hashed mode under the enumerator's own name ("IK_Cross") through the
// disc's settings name file; either way the key compiles to the same action.
#include "tools/make_sample_disc/sample_disc.h"

#include "core/text/names.h"
#include "engine/runtime/input_actions.h"
#include "engine/runtime/tests/support/input_fixture.h"

#include <gtest/gtest.h>

namespace
{

class SampleDiscBindings : public InputTest, public ::testing::WithParamInterface<bool>
{
protected:
    bool HashedNames() const override { return GetParam(); }

    void SetUp() override
    {
        InputTest::SetUp();
        Files.SetText("MorrowgatePSP_Game.ini", "[Engine.Engine]\r\n");
        Files.SetText("MorrowgateUserPSP_Game.ini", SampleDiscUserIni());
        const TArray<u8> Names = SampleDiscSettingsNames();
        Files.Files["Settings.fna"] = std::vector<u8>(Names.GetData(), Names.GetData() + Names.Num());
        if (HashedNames())
        {
            char PackageFile[64] = "BoxRoom.fna";
            InitNameHashFiles(PackageFile, "Settings.fna", 1);
        }
        DiscCache.Init("MorrowgatePSP_Game.ini", "MorrowgateUserPSP_Game.ini", 0);
        GConfigCache = &DiscCache;
    }
    void TearDown() override
    {
        GConfigCache = &Cache;
        DiscCache.Exit();
        delete GNameHashMaps.Settings;
        GNameHashMaps.Settings = nullptr;
        InputTest::TearDown();
    }

    FIniConfigCache DiscCache;
};

TEST_P(SampleDiscBindings, CrossReadsItsBindingAndCompilesToTheJumpCommand)
{
    // The input class's configuration, read again from the disc's user ini.
    UObject::LoadConfig(UInput::StaticClass()->GetDefaultObject());
    Input = MakeInput(UInput::StaticClass());
    Viewport->Input = Input;
    ASSERT_STREQ(*Input->Bindings[PADKEY_Cross], "Jump");
    EXPECT_STREQ(*Input->Bindings[PADKEY_Square], "Fire");

    const FString Binding = Input->Bindings[PADKEY_Cross];
    FInputActionList& List = Compile(PADKEY_Cross, *Binding);
    ASSERT_EQ(List.Num(), 1);
    EXPECT_EQ(List[0]->TriggerMode, IE_Press);
    Recorded.clear();
    SendCompiled(PADKEY_Cross, IE_Press);
    // The controller's exec function "Jump" ran (a name prints as its hash in
    // the hashed mode).
    EXPECT_EQ(EventNames(), std::vector<std::string>{*N("Jump")});
    // The stick steps the menus as the d-pad does (the keyboard's arrows).
    EXPECT_EQ(Input->UseAnalogAsPad, 1u);
}

INSTANTIATE_TEST_SUITE_P(NameModes, SampleDiscBindings, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& Info)
                         { return Info.param ? "Hashed" : "Classic"; });

} // namespace
