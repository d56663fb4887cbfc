// The sample disc: its ini files name the engine's classes and carry each key
// binding in both name modes, and its box-room map loads back as "MyLevel"
// with the level info, two zones and a player start in order.
#include "tools/make_sample_disc/network_map.h"
#include "tools/make_sample_disc/sample_disc.h"
#include "tools/make_sample_disc/network_front_end.h"
#include "tools/make_sample_disc/script_packages.h"
#include "tools/package_writer/tests/package_test_fixture.h"

#include "core/text/names.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/world/level.h"
#include "game/game_rules.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/psp/base/communication_structure.h"
#include "platform/psp/base/user_config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

// A native class of a package of its own with a natively declared
// configuration property behind a native member.
class USampleDiscNative : public UObject
{
    DECLARE_CLASS(USampleDiscNative, UObject, CLASS_Config, SampleDiscNatives)
public:
    USampleDiscNative() {}
    void StaticConstructor()
    {
        const s32 Offset = s32(reinterpret_cast<u8*>(&Level) - reinterpret_cast<u8*>(this));
        new (GetClass(), FName::FromText("Level", 1), OF_Public)
            UIntProperty(EC_CppProperty, Offset, "Settings", CPF_Config);
    }
    UObject* NativeOnly;
    s32 Level;
    s32 Tail[3];
};

namespace
{

// The test's own buffers come from the C library: after the maps this file
// loads, the engine heap has no room for a copy of the whole video memory.
std::string ReadWhole(const std::string& Path)
{
    host::SystemAllocationScope HostScope;
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

class SampleDiscTest : public PackageTest
{
protected:
    void SetUp() override
    {
        PackageTest::SetUp();
        std::filesystem::remove_all(Root);
        ASSERT_TRUE(WriteSampleDisc(Root));
    }
    void TearDown() override
    {
        std::filesystem::remove_all(Root);
        PackageTest::TearDown();
    }
    // Of this process: the multiplayer and single-player copies run at once.
    const std::string Root =
        (std::filesystem::temp_directory_path() / ("sample_disc_test_root_" + std::to_string(getpid())))
            .string();
};

TEST_F(SampleDiscTest, TheIniFilesNameTheEngineAndBindEachKeyInBothNameModes)
{
    const std::string System = SampleDiscSystemFolder(Root);
    const std::string Game = ReadWhole(System + "/MorrowgatePSP_Game.ini");
    EXPECT_EQ(Game, ReadWhole(System + "/Default.ini"));
    for (const char* Line : {"[Engine.Engine]\r\nGameEngine=Engine.GameEngine\r\n", "Map=BoxRoom.vnt\r\n",
                             "MapExt=vnt\r\n", "Paths=../Maps/*.vnt\r\n", "Language=int\r\n"})
        EXPECT_NE(Game.find(Line), std::string::npos) << Line;
    const std::string User = ReadWhole(System + "/MorrowgateUserPSP_Game.ini");
    EXPECT_EQ(User, ReadWhole(System + "/DefUser.ini"));
    for (const char* Line : {"\r\nCross=Jump\r\n", "\r\nIK_Cross=Jump\r\n"})
        EXPECT_NE(User.find(Line), std::string::npos) << Line;
    for (const char* File :
         {"Core.int", "Engine.int", "Core.u", "Engine.u", "Settings.fna", "packages.fna", "BoxRoom.fna"})
        EXPECT_GT(ReadWhole(System + "/" + File).size(), 0u) << File;
    // The hashed mode finds a package by its name's hash text.
    for (const char* Package : kSampleDiscNativePackages)
    {
        char Hashed[16];
        std::snprintf(Hashed, sizeof(Hashed), "/%08x", appNameHash(Package));
        EXPECT_EQ(ReadWhole(System + Hashed), ReadWhole(System + "/" + Package + ".u")) << Package;
    }
}

TEST_F(SampleDiscTest, TheBoxRoomLoadsBackWithItsInfoZonesAndPlayerStart)
{
    ASSERT_TRUE(Write(UObject::FindOrCreatePackage(nullptr, N("Engine")), {}, "Engine.u"));
    const std::string Map = ReadWhole(SampleDiscMapsFolder(Root) + "/BoxRoom.vnt");
    ASSERT_GT(Map.size(), 0u);
    // Under a name of its own: the written level is still in memory.
    Files.Files["LoadedBoxRoom.u"] = std::vector<u8>(Map.begin(), Map.end());
    ULevel* Level = static_cast<ULevel*>(UObject::LoadObject(
        ULevel::StaticClass(), nullptr, "LoadedBoxRoom.MyLevel", nullptr, LOAD_ReportMissing));
    ASSERT_NE(Level, nullptr);
    // The character in front of the start (sample_disc_mesh_test), then the
    // level art's actors (level_art.h).
    ASSERT_GE(Level->Actors.Num(), 5);
    EXPECT_EQ(Level->Actors[4]->DrawType, DT_Mesh);
    EXPECT_TRUE(Level->Actors[0]->IsA(ALevelInfo::StaticClass()));
    EXPECT_TRUE(Level->Actors[1]->IsA(AZoneInfo::StaticClass()));
    EXPECT_TRUE(Level->Actors[2]->IsA(AZoneInfo::StaticClass()));
    EXPECT_TRUE(Level->Actors[3]->IsA(APlayerStart::StaticClass()));
    EXPECT_FALSE(Level->Actors[1]->IsA(ALevelInfo::StaticClass()));
    // The actors' places come back through the actor's script variables.
    EXPECT_EQ(Level->Actors[1]->Location.X, -512.0f);
    EXPECT_EQ(Level->Actors[2]->Location.X, 512.0f);
    EXPECT_EQ(Level->Actors[3]->Location.Z, 64.0f);
    EXPECT_STREQ(*Level->URL.Map, "BoxRoom.vnt");
    EXPECT_TRUE(Errors.Messages.empty());
}

// The network map: the box room's layout with a start for each player, the
// pieces that turn on their own (physics, rate and flags loaded back) and
// the game's own game info as the level info's game, which ticks.
TEST_F(SampleDiscTest, TheNetworkMapHoldsAStartForEachPlayerAndItsTurningPieces)
{
    ASSERT_TRUE(Write(UObject::FindOrCreatePackage(nullptr, N("Engine")), {}, "Engine.u"));
    ASSERT_TRUE(Write(UObject::FindOrCreatePackage(nullptr, N("Korvath")), {}, "Korvath.u"));
    const std::string Map = ReadWhole(SampleDiscMapsFolder(Root) + "/" + kSampleDiscNetworkMap + ".vnt");
    ASSERT_GT(Map.size(), 0u);
    Files.Files["LoadedNetworkMap.u"] = std::vector<u8>(Map.begin(), Map.end());
    ULevel* Level = static_cast<ULevel*>(UObject::LoadObject(
        ULevel::StaticClass(), nullptr, "LoadedNetworkMap.MyLevel", nullptr, LOAD_ReportMissing));
    ASSERT_NE(Level, nullptr);
    s32 Starts = 0, Pieces = 0;
    for (AActor* Actor : Level->Actors)
    {
        if (Actor->IsA(APlayerStart::StaticClass())) Starts++;
        // The character (sample_disc_mesh_test) stands; the pieces turn.
        if (Actor->GetClass() != AActor::StaticClass() || Actor->DrawType == DT_Mesh) continue;
        Pieces++;
        EXPECT_EQ(Actor->PhysicsMode, PHYS_Nothing) << Actor->GetName();
        EXPECT_NE(Actor->RotationRate.Yaw, 0) << Actor->GetName();
        EXPECT_TRUE(Actor->MotionFlags & MF_FixedRotation) << Actor->GetName();
        EXPECT_TRUE(Actor->AttachFlags & AF_Movable) << Actor->GetName();
        EXPECT_TRUE(Actor->ListFlags & LF_ZoneTickList) << Actor->GetName();
    }
    EXPECT_EQ(Starts, 2);
    EXPECT_EQ(Pieces, 3);
    ALevelInfo* Info = static_cast<ALevelInfo*>(Level->Actors[0]);
    ASSERT_TRUE(Info->Game && Info->Game->IsA(AKVTGameInfo::StaticClass()));
    EXPECT_EQ(Info->Game->Level, Level);
    EXPECT_TRUE(Info->Game->ListFlags & LF_FlaggedTick);
    EXPECT_TRUE(Errors.Messages.empty());
}

// The front-end map is the menu level (its level info's flag word comes
// back from the map through the level info's script bools, the box room's
// stays clear); the memory stick ships a profile where the save dialog's
// list load looks (the ini's product id, slot "0int"); the pad script of
// the front-end run parses.
TEST_F(SampleDiscTest, TheFrontEndMapIsTheMenuLevelAndTheStickShipsAProfile)
{
    ASSERT_TRUE(Write(UObject::FindOrCreatePackage(nullptr, N("Engine")), {}, "Engine.u"));
    for (const char* Name : {"BoxRoom", kSampleDiscFrontEndMap})
    {
        const std::string Map = ReadWhole(SampleDiscMapsFolder(Root) + "/" + Name + ".vnt");
        ASSERT_GT(Map.size(), 0u);
        const std::string Loaded = std::string("Loaded") + Name;
        Files.Files[Loaded + ".u"] = std::vector<u8>(Map.begin(), Map.end());
        ULevel* Level = static_cast<ULevel*>(UObject::LoadObject(
            ULevel::StaticClass(), nullptr, (Loaded + ".MyLevel").c_str(), nullptr, LOAD_ReportMissing));
        ASSERT_NE(Level, nullptr) << Name;
        ASSERT_GT(Level->Actors.Num(), 0) << Name;
        const ALevelInfo* Info = static_cast<const ALevelInfo*>(Level->Actors[0]);
        EXPECT_EQ((Info->LevelFlags & LVF_MenuLevel) != 0, Name == std::string(kSampleDiscFrontEndMap))
            << Name;
        EXPECT_NE(Level->Model, nullptr) << Name;
    }

    const std::string Game = ReadWhole(SampleDiscSystemFolder(Root) + "/MorrowgatePSP_Game.ini");
    EXPECT_NE(Game.find(std::string("\r\nProductID=") + kSampleDiscProductId + "\r\n"), std::string::npos);
    const std::string Record = ReadWhole(SampleDiscProfileFolder(Root) + "/DATA.BIN");
    FUserConfig Profile;
    ASSERT_TRUE(ReadUserConfig(reinterpret_cast<const u8*>(Record.data()), u32(Record.size()), Profile));
    EXPECT_EQ(Profile.bLoaded, 1);
    EXPECT_STREQ(Profile.ProfileName, "Halvorn");
    EXPECT_STREQ(Profile.UserID, "0int");

    const std::string Pad = ReadWhole(Root + "/" + kSampleDiscPadScriptFile);
    std::vector<host::PadState> Script;
    ASSERT_TRUE(host::ParsePadScript(Pad.data(), Pad.size(), Script));
    EXPECT_EQ(Script.front().Buttons, 0x8u) << "start first";
    EXPECT_TRUE(Errors.Messages.empty());
}

// The two-player run's files beside the disc: each peer's pad script parses,
// and the start video memory holds the normal start's record (valid, the
// front-end map, the multiplayer program next, the profile defaults) at its
// place, made without touching the launcher's own record.
TEST_F(SampleDiscTest, TheTwoPlayerStartHoldsAValidRecordAndBothPadScriptsParse)
{
    for (const char* File : {kSampleDiscHostPadScriptFile, kSampleDiscJoinPadScriptFile})
    {
        const std::string Pad = ReadWhole(Root + "/" + File);
        std::vector<host::PadState> Script;
        ASSERT_TRUE(host::ParsePadScript(Pad.data(), Pad.size(), Script)) << File;
        EXPECT_EQ(Script.front().Buttons, 0x8u) << File << ": start first";
    }
    const std::string Video = ReadWhole(Root + "/" + kSampleDiscStartVideoMemoryFile);
    ASSERT_EQ(Video.size(), host::kVideoMemorySize);
    static CommunicationStructure Before;
    Before = *CommunicationStructurePtr;
    const std::vector<u8> Again = []
    {
        host::SystemAllocationScope HostScope;
        return SampleDiscStartVideoMemory();
    }();
    EXPECT_EQ(std::memcmp(&Before, CommunicationStructurePtr, sizeof(Before)), 0)
        << "the launcher's record changed";
    EXPECT_TRUE(Again.size() == Video.size() && std::memcmp(Again.data(), Video.data(), Video.size()) == 0);
    CommunicationStructure Record;
    std::memcpy(&Record, Video.data() + kCommunicationStructureVramOffset, sizeof(Record));
    EXPECT_EQ(Record.Magic, kCommunicationStructureMagic);
    EXPECT_EQ(Record.Size, kCommunicationStructureSize);
    EXPECT_EQ(Record.NextExecutable, 1u);
    EXPECT_EQ(Record.LaunchDevice, 0u);
    EXPECT_EQ(std::string(Record.CommandLine).rfind("LvS00A1_Menu.vnt ", 0), 0u) << Record.CommandLine;
    EXPECT_EQ(Record.CommandLineLength, std::strlen(Record.CommandLine));
    EXPECT_EQ(Record.UserConfig.ControllerScheme, 12);
    EXPECT_EQ(Record.UserConfig.iMusicVol, 100);
    EXPECT_EQ(Record.TravelDataSize, 0u);
}

// A script part laid out as its native class and loaded over it (as the
// engine's start-up does) leaves the class its size and its natively declared
// configuration property at its offset: the loaded class takes its fields
// from the file, so the script part carries them.
TEST_F(SampleDiscTest, AScriptPartLaidOutAsItsNativeClassKeepsItsSizeAndNativeProperties)
{
    UClass* Class = USampleDiscNative::StaticClass();
    const s32 NativeSize = Class->GetStructSize();
    UIntProperty* Level = FindFieldOfClass<UIntProperty>(Class, N("Level"));
    ASSERT_NE(Level, nullptr);
    const s32 LevelOffset = Level->Offset;
    std::string Error;
    ASSERT_TRUE(LayOutAsNative(Class, Error)) << Error;
    Class->SetFlags(OF_Public);
    ASSERT_TRUE(Write(Class->GetOuter(), {Class}, "SampleDiscNatives.u"));

    UObject* Loaded = UObject::LoadObject(UClass::StaticClass(), Class->GetOuter(), "SampleDiscNative",
                                          nullptr, LOAD_ReportMissing);
    ASSERT_EQ(Loaded, Class) << "loaded over the class in memory";
    ASSERT_NE(Class->Linker, nullptr);
    EXPECT_EQ(Class->GetStructSize(), NativeSize);
    EXPECT_EQ(size_t(NativeSize), sizeof(USampleDiscNative));
    Level = FindFieldOfClass<UIntProperty>(Class, N("Level"));
    ASSERT_NE(Level, nullptr);
    EXPECT_EQ(Level->Offset, LevelOffset);
    EXPECT_NE(Level->PropertyFlags & CPF_Config, 0u);
    EXPECT_TRUE(Errors.Messages.empty()) << (Errors.Messages.empty() ? "" : Errors.Messages[0]);
}

} // namespace
