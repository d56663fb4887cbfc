// Hardware lights from light render records, the actor light set from the
// current actor render record and the local player's light, and the distance
// fog, checked on the decoded display list.
#include "platform/psp/render/render_lighting.h"

#include "core/tests/support/fatal_check.h"
#include "core/tests/support/object_fixture.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/actor_render_record.h"
#include "engine/render/light_render_record.h"
#include "engine/world/tests/support/test_level.h"
#include "platform/psp/tests/support/render_interface_fixture.h"

#include <cmath>
#include <deque>
#include <memory>
#include <string>

namespace
{
using namespace host::ge;

// A light that the level builder can create as an actor. The record built from it reads ordinary
// light properties, so a test sets those and not the hardware values.
class ALightingTestLight : public TNeutralActorSlots<ALight>
{
    DECLARE_CLASS(ALightingTestLight, ALight, 0, Core)
public:
    ALightingTestLight() {}
    // Goes straight to the UObject version, bypassing whatever the classes in between do at the
    // end of loading.
    void FinishLoad() override { UObject::FinishLoad(); }
};

// Tests get light records from Light(), run one interface call and inspect the commands sent since
// the last Mark(). Source stands behind each record for which a test names no actor.
class Lighting : public TRenderInterfaceFixture<ObjectSystemTest>
{
protected:
    void SetUp() override
    {
        TRenderInterfaceFixture<ObjectSystemTest>::SetUp();
        Builder = std::make_unique<FTestLevelBuilder>(
            UObject::FindOrCreatePackage(nullptr, FName::FromText("LightingTests", 1)), "LT");
        Source = Builder->AddActor("LightSource");
    }
    void TearDown() override
    {
        // The global may point into Records, so it is cleared before they are freed. The records
        // in turn hold actors made by the builder and therefore go before it.
        GLocalPlayerLight = nullptr;
        Records.clear();
        Builder.reset();
        TRenderInterfaceFixture<ObjectSystemTest>::TearDown();
    }
    // A light record whose hardware values are set as given (the record's
    // own update of a plain actor leaves them otherwise).
    FLightRenderRecord* Light(s32 Kind, u32 Color = 0xFF102030, AActor* Actor = nullptr)
    {
        // A deque keeps its elements in place when it grows at the end, so pointers handed out
        // earlier stay valid while a test makes more lights.
        Records.emplace_back(Actor ? Actor : Source);
        FLightRenderRecord& L = Records.back();
        L.Kind = Kind;
        L.HardwarePosition = FVector{1.0f, 2.0f, 3.0f, 0.0f};
        // The components differ in size and sign, so a swapped axis or a missing negation shows up
        // in the decoded vector.
        L.HardwareDirection = FVector{0.0f, 0.5f, -1.0f, 0.0f};
        // The lowest byte goes into the first member: 0xFF102030 is stored as 0x30, 0x20, 0x10,
        // 0xFF and reaches the light's colour command as 0x102030.
        L.ColourBytes = FColor{u8(Color), u8(Color >> 8), u8(Color >> 16), u8(Color >> 24)};
        L.Attenuation0 = 1.0f, L.Attenuation1 = 0.25f, L.Attenuation2 = 0.125f;
        L.ConeAngle = 0.5f;
        return &L;
    }
    std::unique_ptr<FTestLevelBuilder> Builder;
    AActor* Source = nullptr;
    std::deque<FLightRenderRecord> Records;

    // The light switches sent since the mark, as (light, on) pairs.
    std::vector<std::pair<int, u32>> Switches() const
    {
        std::vector<std::pair<int, u32>> Out;
        // The four enable commands are consecutive, so the distance from LTE0 is the light number.
        // Send order is kept, which lets the tests check the order too.
        for (const Decoded& C : Since())
            if (C.Op >= LTE0 && C.Op <= LTE0 + 3) Out.push_back({C.Op - LTE0, C.Argument});
        return Out;
    }
};

TEST_F(Lighting, PointLightColourIsScaledAndClamped)
{
    // Each component is scaled, clamped to 0..1 and turned into a byte by truncation: 2.0 gives
    // FF, 0.5 gives 127.5 and so 7F, -0.1 gives 00. The top byte is FF although the fourth
    // component is 0.
    EXPECT_EQ(PSPPointLightColor(FPlane{2.0f, 0.5f, -0.1f, 0.0f}, 1.0f), 0xFFFF7F00u);
    // With scale 2 the 0.25 becomes 0.5, hence 7F, and both other components reach FF. The fourth
    // component, 9, has no influence.
    EXPECT_EQ(PSPPointLightColor(FPlane{0.5f, 0.25f, 1.0f, 9.0f}, 2.0f), 0xFFFF7FFFu);

    RI->SetPointLight(2, FVector{4.0f, 5.0f, 6.0f, 0.0f}, FPlane{2.0f, 0.5f, -0.1f, 1.0f}, 7.0f, 1.0f);
    const std::vector<Decoded> C = Since();
    // Colour, position and attenuation commands come in threes per light, so light 2 starts at
    // offset 6. Offset 7 is its Y and offset 8 its quadratic term.
    ASSERT_EQ(Only(C, LDC0 + 6).size(), 1u);
    EXPECT_EQ(Only(C, LDC0 + 6)[0].Argument, 0xFF7F00u);
    EXPECT_EQ(Only(C, LKA0 + 8)[0].Argument, FloatArgument(9e-5f)) << "quadratic attenuation";
    EXPECT_EQ(Only(C, LTYPE0 + 2)[0].Argument, u32(GU_POINTLIGHT) << 8);
    EXPECT_EQ(ArgumentFloat(Only(C, LX0 + 7)[0].Argument), 5.0f);
    EXPECT_EQ(Switches(), (std::vector<std::pair<int, u32>>{{2, 1}}));
    EXPECT_EQ(RI->NumActiveLights, 0) << "a point light set by index is not counted";
}

TEST_F(Lighting, SetLightProgramsEachTypeAndCountsIt)
{
    RI->SetLight(1, Light(LRK_Spot));
    std::vector<Decoded> C = Since();
    // A command carries 24 bits of argument, so the colour's top byte is dropped.
    EXPECT_EQ(Only(C, LDC0 + 3)[0].Argument, 0x102030u);
    EXPECT_EQ(Only(C, LTYPE0 + 1)[0].Argument, u32(GU_SPOTLIGHT) << 8);
    // Light 1's direction starts at offset 3, so 4 is Y and 5 is Z: 0.5 and -1 arrive as -0.5 and
    // 1. Ge24 allows for the precision lost in a 24-bit float argument.
    EXPECT_EQ(ArgumentFloat(Only(C, LDX0 + 4)[0].Argument), Ge24(-0.5f)) << "spot direction negated";
    EXPECT_EQ(ArgumentFloat(Only(C, LDX0 + 5)[0].Argument), 1.0f);
    EXPECT_EQ(ArgumentFloat(Only(C, LKS0 + 1)[0].Argument), 3.5f);
    // The cutoff is sent as the cosine of the cone angle, not as the angle.
    EXPECT_EQ(Only(C, LKO0 + 1)[0].Argument, FloatArgument(std::cos(0.5f)));
    EXPECT_EQ(RI->NumActiveLights, 1);

    Mark();
    RI->SetLight(0, Light(LRK_Directional));
    C = Since();
    EXPECT_EQ(Only(C, LTYPE0)[0].Argument, u32(GU_DIRECTIONAL) << 8);
    // A directional light has no position, so its vector travels in the position commands. The
    // record's Z of -1 arrives as 1.
    EXPECT_EQ(ArgumentFloat(Only(C, LX0 + 2)[0].Argument), 1.0f) << "directional vector negated";
    EXPECT_TRUE(Only(C, LKA0).empty()) << "no attenuation for a directional light";

    // Switching a light off sends a zero directional vector and disables it.
    Mark();
    RI->SetLight(1, nullptr);
    EXPECT_EQ(Switches(), (std::vector<std::pair<int, u32>>{{1, 0}}));
    // Two lights were counted before this call, so switching one off leaves one.
    EXPECT_EQ(RI->NumActiveLights, 1);
}

TEST_F(Lighting, ALightsOwnRecordProgramsTheHardwareSpot)
{
    Builder->Info->LightScale = 1.0f;
    ALightingTestLight* Lamp = Builder->AddActor<ALightingTestLight>("Lamp");
    Lamp->LightType = 1;
    Lamp->LightEffect = 12; // a spot
    Lamp->LightBrightness = 255;
    Lamp->LightCone = 64;
    Lamp->RadiusClass = 3; // radius 100
    Lamp->Location = FVector{10.0f, 20.0f, 30.0f, 0.0f};
    // The lamp's properties must be set before this line, because the constructor already derives
    // the kind, colour and cone from them.
    FLightRenderRecord Record(Lamp);
    ASSERT_EQ(Record.Kind, LRK_Spot);
    RI->SetLight(0, &Record);
    const std::vector<Decoded> C = Since();
    EXPECT_EQ(Only(C, LTYPE0)[0].Argument, u32(GU_SPOTLIGHT) << 8);
    EXPECT_EQ(Only(C, LDC0 + 0)[0].Argument, Record.ColourBytes.DWord() & 0xFFFFFF);
    EXPECT_EQ(ArgumentFloat(Only(C, LX0)[0].Argument), 10.0f);
    EXPECT_EQ(ArgumentFloat(Only(C, LX0 + 2)[0].Argument), 30.0f);
    // The expected term is 0.025 divided by the radius: 0.025 / 100 = 0.00025.
    EXPECT_EQ(Only(C, LKA0 + 2)[0].Argument, FloatArgument(0.025f / 100.0f)) << "quadratic attenuation";
    EXPECT_EQ(Only(C, LKO0)[0].Argument, FloatArgument(std::cos(Record.ConeAngle)));
}

TEST_F(Lighting, SetLightOffWithNoActiveLightsDoesNothing)
{
    // With a count of zero the call returns before sending anything, so the count cannot fall
    // below zero here. With lights active the same call does send a switch.
    RI->SetLight(2, nullptr);
    EXPECT_TRUE(Since().empty());
}

TEST_F(Lighting, SetLightChecksIndexAndCount)
{
    // Turns a fatal check into an exception, so the test can observe it and carry on.
    ScopedThrowingHalt Halt;
    const FLightRenderRecord* Point = Light(LRK_Point);
    EXPECT_THROW(RI->SetLight(4, Point), FFatalCheckFailed);
    EXPECT_THROW(RI->SetPointLight(-1, FVector{}, FPlane{}, 0.0f, 1.0f), FFatalCheckFailed);
    // The count is forced to the limit while index 0 stays valid, so the index check cannot be
    // what fails. The message compared below confirms which check fired.
    RI->NumActiveLights = 4;
    try
    {
        RI->SetLight(0, Point);
        FAIL() << "a fifth light is refused";
    }
    catch (const FFatalCheckFailed& E)
    {
        EXPECT_STREQ(E.what(), "m_numOfActiveLights < QEL_NUM_OF_HWLIGHTS");
    }
}

TEST_F(Lighting, AddLightListStopsAtFourAndSkipsUnknownTypes)
{
    FLightRenderRecord* Lights[5] = {Light(LRK_Point), Light(LRK_Spot), Light(LRK_Directional),
                                     Light(LRK_Point), Light(LRK_Point)};
    FLightNode Nodes[5];
    for (int I = 0; I < 5; ++I)
        Nodes[I] = {Lights[I], I < 4 ? &Nodes[I + 1] : nullptr};
    // Two lights are already taken, so the list fills 2 and 3 and its last three entries are left
    // out.
    RI->NumActiveLights = 2;
    RI->AddLightList(Nodes);
    EXPECT_EQ(RI->NumActiveLights, 4);
    EXPECT_EQ(Switches(), (std::vector<std::pair<int, u32>>{{2, 1}, {3, 1}}));
    EXPECT_EQ(Only(Since(), LTYPE0 + 3)[0].Argument, u32(GU_SPOTLIGHT) << 8)
        << "the second light of the list";

    // A light of an unknown type is skipped without using up a light.
    Mark();
    FLightRenderRecord* Odd = Light(LRK_Point);
    // Kind 7 matches none of the known kinds. The directional light behind it must still land on
    // light 0, which shows that the walk goes on without advancing the index.
    Odd->Kind = 7;
    FLightNode Tail{Lights[2], nullptr};
    FLightNode Head{Odd, &Tail};
    RI->NumActiveLights = 0;
    RI->AddLightList(&Head);
    EXPECT_EQ(RI->NumActiveLights, 1);
    EXPECT_EQ(Only(Since(), LTYPE0)[0].Argument, u32(GU_DIRECTIONAL) << 8);
}

TEST_F(Lighting, DirectionalLightByIndexAndDisableLights)
{
    // Unlike SetLight, this call answers a bad index with 0 and sends nothing, where SetLight
    // halts.
    for (s32 Outside : {4, -1})
    {
        EXPECT_EQ(RI->AddDirectionalLight(Outside, FVector{1.0f, 0.0f, 0.0f, 0.0f}), 0) << Outside;
        EXPECT_TRUE(Since().empty()) << Outside;
    }
    EXPECT_EQ(RI->AddDirectionalLight(3, FVector{1.0f, 0.0f, 0.0f, 0.0f}), 1);
    EXPECT_EQ(Only(Since(), LDC0 + 9)[0].Argument, 0x5F5F5Fu);
    EXPECT_EQ(RI->NumActiveLights, 1);

    Mark();
    RI->DisableLights();
    // All four switches are sent, though just one light was on.
    EXPECT_EQ(Switches(), (std::vector<std::pair<int, u32>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(RI->NumActiveLights, 0);
}

TEST_F(Lighting, ActorLightingScalesTheRecordsAmbientAndChoosesThePlayerLight)
{
    AActor* Player = Builder->AddActor("Player");
    Player->ZoneNumber = 3;
    AActor* Actor = Builder->AddActor("Lit");
    Actor->ZoneNumber = 3;
    Actor->Brightness = 1.5f;
    AZoneInfo* Zone = new (Builder->Level->GetOuter(), FName::FromText("LTZone", 1)) ATestLevelInfo;
    Actor->Zone = Zone;
    FActorRenderRecord Record(Actor);
    // At brightness 1.5 these bytes become 150, 300 capped to 255, and 15. The first byte ends up
    // lowest in the argument, giving 0x0FFF96, and the 77 is not part of it.
    Record.AmbientColour = FColor{100, 200, 10, 77};
    FLightNode Nearby{Light(LRK_Directional), nullptr};
    RI->CurrentRecord = &Record;
    RI->CurrentActor = Actor;
    RI->CurrentLights = &Nearby;

    // Without a player light only the actor's list is set.
    RI->SetupActorLighting();
    EXPECT_EQ(Only(Since(), EMC)[0].Argument, 0x0FFF96u) << "bytes 150, 255 (capped), 15";
    EXPECT_EQ(RI->NumActiveLights, 1);
    EXPECT_EQ(Only(Since(), LTYPE0)[0].Argument, u32(GU_DIRECTIONAL) << 8);

    // The player is in zone 3 like the lit actor, so its light qualifies and takes light 0 ahead
    // of the nearby list.
    GLocalPlayerLight = Light(LRK_Point, 0xFF0000FF, Player);
    Mark();
    RI->SetupActorLighting();
    // The previous call left a count of 1. A result of 2 and not 3 shows that each setup starts
    // counting afresh.
    EXPECT_EQ(RI->NumActiveLights, 2) << "the player's light, then the nearby one";
    EXPECT_EQ(Only(Since(), LDC0)[0].Argument, 0x0000FFu);
    EXPECT_EQ(Only(Since(), LTYPE0 + 1)[0].Argument, u32(GU_DIRECTIONAL) << 8);

    struct Case
    {
        u8 ActorZone;
        u32 ZoneFlags;
        u32 ActorFlags;
        s32 Lights;
    };
    // The player stays in zone 3. A different zone drops its light unless zone flag 0x08 is set.
    // Actor flag 1 << 9 turns the zone test round: the same zone drops the light and a different
    // zone keeps it.
    for (const Case& K :
         {Case{4, 0, 0, 1}, Case{4, 0x08, 0, 2}, Case{3, 0, 1u << 9, 1}, Case{4, 0, 1u << 9, 2}})
    {
        Actor->ZoneNumber = K.ActorZone;
        Zone->ZoneFlags = K.ZoneFlags;
        Actor->AttachFlags = K.ActorFlags;
        RI->SetupActorLighting();
        EXPECT_EQ(RI->NumActiveLights, K.Lights)
            << int(K.ActorZone) << " " << K.ZoneFlags << " " << K.ActorFlags;
    }
}

TEST_F(Lighting, DistanceFogSendsNegatedEndAndScale)
{
    RI->SetDistanceFog(1, FColor{0x11, 0x22, 0x33, 0x44}, 300.0f, 2500.0f);
    const std::vector<Decoded> C = Since();
    EXPECT_EQ(Ops(C), (std::vector<uint8_t>{FCOL, FOG1, FOG2, FGE}));
    // The first colour member becomes the highest byte here, the reverse of the light colours.
    EXPECT_EQ(C[0].Argument, 0x112233u);
    EXPECT_EQ(C[1].Argument, FloatArgument(-2500.0f));
    // The scale is -1 / (end - start), here 2500 - 300 = 2200.
    EXPECT_EQ(C[2].Argument, FloatArgument(-1.0f / 2200.0f));
    EXPECT_EQ(C[3].Argument, 1u);
    EXPECT_EQ(RI->FogStart, -300.0f);

    Mark();
    // Turning fog off sends just the enable command, so the equal start and end never reach a
    // division that matters.
    RI->SetDistanceFog(0, FColor{}, 0.0f, 0.0f);
    EXPECT_EQ(Ops(Since()), (std::vector<uint8_t>{FGE}));
    EXPECT_EQ(Since()[0].Argument, 0u);
}

TEST_F(Lighting, BlackFogOnceThenTheFogColourAgain)
{
    RI->SetDistanceFog(1, FColor{0x11, 0x22, 0x33, 0x44}, 300.0f, 2500.0f);
    // Three draws follow: the first sends black, the second restores the stored colour, and the
    // third has nothing left to send.
    RI->FogBlackOnce = 1;
    Mark();
    EXPECT_TRUE(RI->PrepareDraw());
    ASSERT_EQ(Only(Since(), FCOL).size(), 1u);
    EXPECT_EQ(Only(Since(), FCOL)[0].Argument, 0u);
    EXPECT_EQ(Only(Since(), FOG2)[0].Argument, FloatArgument(-1.0f / 2200.0f));
    Mark();
    EXPECT_TRUE(RI->PrepareDraw());
    EXPECT_EQ(Only(Since(), FCOL)[0].Argument, 0x112233u);
    Mark();
    EXPECT_TRUE(RI->PrepareDraw());
    EXPECT_TRUE(Since().empty()) << "nothing pending";
}
} // namespace
