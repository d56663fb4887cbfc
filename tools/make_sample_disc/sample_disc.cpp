#include "tools/make_sample_disc/sample_disc.h"
#include "tools/make_sample_disc/network_front_end.h"

#include "core/object/object.h"
#include "core/text/names.h"
#include "engine/gameplay/info.h"
#include "engine/render/model.h"
#include "engine/gameplay/navigation.h"
#include "engine/world/level.h"
#include "framework/tarsis.h"
#include "game/korvath.h"
#include "platform/host/save/psp_savedata.h"
#include "platform/psp/base/user_config.h"
#include "tools/make_sample_disc/campaign_goals.h"
#include "tools/make_sample_disc/campaign_maps.h"
#include "tools/make_sample_disc/campaign_script.h"
#include "tools/make_sample_disc/level_art.h"
#include "tools/make_sample_disc/lock_on.h"
#include "tools/make_sample_disc/match_rules.h"
#include "tools/make_sample_disc/mesh_content.h"
#include "tools/make_sample_disc/network_map.h"
#include "tools/make_sample_disc/play_script.h"
#include "tools/make_sample_disc/opponent_scripts.h"
#include "tools/make_sample_disc/script_packages.h"
#include "tools/make_sample_disc/sound_content.h"
#include "tools/make_sample_disc/ui_content.h"
#include "tools/map_package/map_package_builder.h"
#include "tools/room_model/room_model.h"
#include "tools/movie_fixtures/movie_builder.h"
#include "tools/package_writer/name_file_writer.h"
#include "tools/package_writer/package_writer.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{
// The engine's devices and classes, by the names the ini files give them;
// the game engine makes its audio subsystem only with UseSound set.
constexpr const char* kGameIni = "[Engine.Engine]\r\n"
                                 "GameEngine=Engine.GameEngine\r\n"
                                 "ViewportManager=PSPDrv.PSPClient\r\n"
                                 "RenderDevice=PSPRender.PSPRenderDevice\r\n"
                                 "SaveGameDevice=PSPDrv.PSPSaveGameDevice\r\n"
                                 "NetworkDevice=Engine.NetworkDevice\r\n"
                                 "AudioDevice=ZunaAudio.ZunaAudioSubsystem\r\n"
                                 "Console=Engine.Console\r\n"
                                 "Canvas=Engine.Canvas\r\n"
                                 "Input=Engine.Input\r\n"
                                 "Input2=Engine.Input2\r\n"
                                 "DefaultGame=Tarsis.TarsisGameInfo\r\n"
                                 "DefaultServerGame=Engine.GameInfo\r\n"
                                 "Language=int\r\n"
                                 "[Engine.GameEngine]\r\n"
                                 "UseSound=True\r\n"
                                 "[PSPDrv.PSPClient]\r\n"
                                 "ProductID=HALV00001\r\n"
                                 "TitleName=Halvorn\r\n"
                                 "[Core.System]\r\n"
                                 "Paths=*.u\r\n"
                                 "Paths=../Maps/*.vnt\r\n"
                                 "[URL]\r\n"
                                 "Protocol=vantor\r\n"
                                 "Map=BoxRoom.vnt\r\n"
                                 "LocalMap=BoxRoom.vnt\r\n"
                                 "Host=\r\n"
                                 "Portal=\r\n"
                                 "MapExt=vnt\r\n"
                                 "SaveExt=usa\r\n"
                                 "Port=7777\r\n";

// Key bindings: each key is an ini key named after the key. The classic
// mode reads the key's text without its first three characters ("Cross"),
// the hashed mode the enumerator's own name ("IK_Cross"): the disc carries
// both.
// The stick also steps the menus as the d-pad does (UseAnalogAsPad): on a
// keyboard the arrows are the stick, and a player moves through a menu with
// them.
constexpr const char* kUserIni = "[Engine.Input]\r\n"
                                 "AnalogThreshold=0.98\r\n"
                                 "UseAnalogAsPad=True\r\n"
                                 "FirstRepeatDelay=0.4\r\n"
                                 "Cross=Jump\r\n"
                                 "IK_Cross=Jump\r\n"
                                 "Square=Fire\r\n"
                                 "IK_Square=Fire\r\n"
                                 "Start=ShowMenu\r\n"
                                 "IK_Start=ShowMenu\r\n"
                                 "JoyX=Axis StickX\r\n"
                                 "IK_JoyX=Axis StickX\r\n"
                                 "JoyY=Axis StickY\r\n"
                                 "IK_JoyY=Axis StickY\r\n"
                                 // The camera: R held looks around, the d-pad's
                                 // sides swing the view around the pawn; L held
                                 // locks on (lock_on.h).
                                 "LeftShoulder=Button bLeftTriggerHeld\r\n"
                                 "IK_LeftShoulder=Button bLeftTriggerHeld\r\n"
                                 "RightShoulder=Button bRightTriggerHeld\r\n"
                                 "IK_RightShoulder=Button bRightTriggerHeld\r\n"
                                 "Left=Button bOrbitLeft\r\n"
                                 "IK_Left=Button bOrbitLeft\r\n"
                                 "Right=Button bOrbitRight\r\n"
                                 "IK_Right=Button bOrbitRight\r\n";

// Every text the package loader, the object system and the engine's start
// report with: a key missing here reaches the log as "<?int?...?>".
constexpr const char* kCoreInt =
    "[Language]\r\n"
    "Language=English\r\n"
    "[Errors]\r\n"
    "Abstract=Cannot create %s: its class %s is abstract\r\n"
    "Aborted=Loading %s was given up: its tables do not read\r\n"
    "BadProperty=%s: the parameter %s is missing\r\n"
    "BinaryFormat=The file %s is not a package\r\n"
    "ConfigNotFound=Configuration value %s not found\r\n"
    "FailedImport=Cannot find the %s %s that a package imports\r\n"
    "FailedImportPrivate=Cannot import the %s %s: it is private to its package\r\n"
    "FileNotFound=Cannot find the file %s\r\n"
    "FilenameToPackage=The file name %s names no package\r\n"
    "History=History\r\n"
    "LinkerExists=The package %s is already being loaded\r\n"
    "LoadClassMismatch=%s is not a child class of %s\r\n"
    "NoFindImport=Cannot find the file %s to import\r\n"
    "NotPackaged=An object of class %s must be in a package: %s is not\r\n"
    "NotWithin=%s %s is inside a %s, but must be inside a %s\r\n"
    "ObjectNotFound=Cannot find the %s %s.%s\r\n"
    "OpenFailed=Cannot open the file %s\r\n"
    "PackageNotFound=Cannot find the file of the package %s\r\n"
    "PackageResolveFailed=Cannot tell which package to load\r\n"
    "[Progress]\r\n"
    "Loading=Loading %s\r\n"
    "[Query]\r\n"
    "OldVersion=The file %s is of an older version; read it anyway?\r\n";
constexpr const char* kEngineInt = "[Language]\r\n"
                                   "Language=English\r\n"
                                   "[Errors]\r\n"
                                   "ConnectionFailed=The connection failed\r\n"
                                   "InvalidLink=The link file %s names no server\r\n"
                                   "InvalidUrl=%s is not a valid address\r\n"
                                   "ServerOpen=The server cannot be opened\r\n";

bool WriteBytes(const std::filesystem::path& Path, const void* Data, size_t Size)
{
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    if (Out) Out.write(static_cast<const char*>(Data), std::streamsize(Size));
    if (!Out)
    {
        std::fprintf(stderr, "make_sample_disc: %s cannot be written\n", Path.c_str());
        return false;
    }
    return true;
}

bool WriteText(const std::filesystem::path& Path, const char* Text)
{
    return WriteBytes(Path, Text, std::char_traits<char>::length(Text));
}

// The hashed-name mode knows a package only by the hash of its name, whose
// text is eight hexadecimal digits; without a package-name map ("-ml") the
// search takes that text as the file's name, so each package is also on the
// disc under it.
std::string HashedFileName(const char* Name)
{
    char Text[16];
    std::snprintf(Text, sizeof(Text), "%08x", appNameHash(Name));
    return Text;
}

// The registration of a package whose every class the disc carries the
// script part of, laid out as native; null for the others.
void (*ScriptPackageClasses(const char* Name))()
{
    if (std::strcmp(Name, TARSIS_PACKAGE) == 0) return &RegisterTarsisClasses;
    if (std::strcmp(Name, KORVATH_PACKAGE) == 0) return &RegisterKorvathClasses;
    return nullptr;
}

// A package of the native classes' own package: the script parts of the
// classes it has script for (Engine; every class of Tarsis and Korvath),
// else no exports, so that loading a class by name finds the package and
// then the class in memory.
bool WriteNativePackage(const std::filesystem::path& Folder, const char* Name)
{
    TArray<u8> Bytes;
    std::string Error;
    if (std::strcmp(Name, "Engine") == 0)
    {
        // The engine's script classes.
        if (!WriteEngineScriptPackage(Bytes, Error))
        {
            std::fprintf(stderr, "make_sample_disc: %s\n", Error.c_str());
            return false;
        }
    }
    else if (void (*Register)() = ScriptPackageClasses(Name))
    {
        // The framework's or the game's classes, laid out to their native
        // sizes (a game class after its framework base).
        Register();
        // The framework's classes carry the campaign maps' checkpoint fields.
        if (Register == &RegisterTarsisClasses) DeclareCheckPointProperties();
        // The framework controller's typed pawn; the game's character pawn
        // and its controller's Possess.
        if (Register == &RegisterTarsisClasses)
        {
            DeclareFrameworkPawn();
            DeclareFrameworkCamera();
        }
        if (Register == &RegisterKorvathClasses) SetPlayerPawnDefaults();
        if ((std::strcmp(Name, TARSIS_PACKAGE) == 0 &&
             (!DefineFrameworkScript(Error) || !DefineWeaponFrameworkScript(Error) ||
              !DefineLockOnFrameworkScript(Error) || !DefineCampaignScript(Error))) ||
            (Register == &RegisterKorvathClasses &&
             (!DefineGameCamera(Error) || !DefineGamePossession(Error) || !DefineLockOnScript(Error) ||
              !DefinePlayerControls(Error) || !DefineWeaponGameScript(Error) || !DefinePlayerDeath(Error) ||
              !DefineMatchRules(Error))))
        {
            std::fprintf(stderr, "make_sample_disc: %s\n", Error.c_str());
            return false;
        }
        if (!WriteNativeScriptPackage(UObject::FindOrCreatePackage(nullptr, FName::FromText(Name, 1)), Bytes,
                                      Error))
        {
            std::fprintf(stderr, "make_sample_disc: %s\n", Error.c_str());
            return false;
        }
    }
    else if (FPackageWriter Writer(UObject::FindOrCreatePackage(nullptr, FName::FromText(Name, 1)));
             !Writer.Save(Bytes))
    {
        std::fprintf(stderr, "make_sample_disc: package %s cannot be written\n", Name);
        return false;
    }
    return WriteSampleDiscFile(Folder / (std::string(Name) + ".u"), Bytes) &&
           WriteSampleDiscFile(Folder / HashedFileName(Name), Bytes);
}

// Every package that holds native classes: a start-up looks each one up
// for the script parts of its classes, and a package missing from the disc
// costs the disc's retries on every path.
bool WriteNativePackages(const std::filesystem::path& Folder)
{
    for (const char* Name : kSampleDiscNativePackages)
        if (!WriteNativePackage(Folder, Name)) return false;
    return true;
}

// The box room and the network map: the zones of AddSampleDiscZones, a
// plain level info and what AddContent adds.
bool WriteZonedMap(const std::filesystem::path& Folder, const char* Name,
                   void (*AddContent)(FMapPackageBuilder&) = nullptr)
{
    UObject* Package = UObject::FindOrCreatePackage(nullptr, FName::FromText(Name, 1));
    FMapPackageBuilder Builder(Package, ALevelInfo::StaticClass());
    if (!AddSampleDiscZones(Builder, Name)) return false;
    // The sounds of play come from the disc's one sound map.
    Builder.Info->SoundMapName = FString(kSampleDiscSoundMap);
    if (AddContent) AddContent(Builder);
    const std::string File = std::string(Name) + "." + kSampleDiscMapExt;
    TArray<u8> Bytes;
    if (!Builder.Save(Bytes))
    {
        std::fprintf(stderr, "make_sample_disc: the map %s cannot be written\n", Name);
        return false;
    }
    return WriteSampleDiscFile(Folder / File, Bytes);
}

bool WriteZonedMaps(const std::filesystem::path& Folder)
{
    for (const char* Name : kSampleDiscZonedMaps)
        if (!WriteZonedMap(Folder, Name)) return false;
    return WriteZonedMap(Folder, kSampleDiscNetworkMap, &AddNetworkMapContent);
}

// The front-end map: a level info flagged as the menu level (the engine
// loads the menu scene and opens the title page over it) and a player start.
bool WriteFrontEndMap(const std::filesystem::path& Folder)
{
    UObject* Package = UObject::FindOrCreatePackage(nullptr, FName::FromText(kSampleDiscFrontEndMap, 1));
    FMapPackageBuilder Builder(Package, ALevelInfo::StaticClass());
    Builder.AddActor(APlayerStart::StaticClass(), "PlayerStart0", {0.0f, 0.0f, 64.0f, 0.0f});
    Builder.Info->LevelFlags |= LVF_MenuLevel;
    Builder.Info->SoundMapName = FString(kSampleDiscSoundMap);
    // The level's model: no geometry, its one zone the level's own.
    UModel* Model = static_cast<UModel*>(UObject::CreateObject(
        UModel::StaticClass(), Package, FName::FromText("Model0", 1), 0, nullptr, GErrorDevice, 0));
    Model->ZoneCount = 1;
    Model->Zones[0].ZoneActor = nullptr;
    Model->Zones[0].ConnectedZones = Model->Zones[0].VisibleZones = 0x1;
    Builder.Level->Model = Model;
    Builder.Level->URL.Map = FString((std::string(kSampleDiscFrontEndMap) + ".vnt").c_str());
    TArray<u8> Bytes;
    if (!Builder.Save(Bytes))
    {
        std::fprintf(stderr, "make_sample_disc: the front-end map cannot be written\n");
        return false;
    }
    return WriteSampleDiscFile(Folder / (std::string(kSampleDiscFrontEndMap) + ".vnt"), Bytes);
}

// The sound packages the menus and the HUD load their sounds from.
bool WriteSoundPackages(const std::filesystem::path& Folder)
{
    for (const char* Name : kSampleDiscSoundPackages)
    {
        TArray<u8> Bytes;
        if (!WriteSampleSoundPackage(Name, Bytes) ||
            !WriteSampleDiscFile(Folder / (std::string(Name) + ".u"), Bytes) ||
            !WriteSampleDiscFile(Folder / HashedFileName(Name), Bytes))
            return false;
    }
    return true;
}

// The meshes' package, under its name and its name's hash text.
bool WriteMeshPackage(const std::filesystem::path& Folder)
{
    TArray<u8> Bytes;
    std::string Error;
    if (!WriteSampleMeshPackage(Bytes, Error))
    {
        std::fprintf(stderr, "make_sample_disc: %s\n", Error.c_str());
        return false;
    }
    return WriteSampleDiscFile(Folder / (std::string(kSampleDiscMeshPackage) + ".u"), Bytes) &&
           WriteSampleDiscFile(Folder / HashedFileName(kSampleDiscMeshPackage), Bytes);
}

// The hashed-name mode resolves file names through these maps.
bool WriteNameFiles(const std::filesystem::path& Folder)
{
    FNameFileWriter Packages(true);
    for (const char* Package : kSampleDiscNativePackages)
        Packages.Add(Package, Package);
    for (const char* Package : kSampleDiscSoundPackages)
        Packages.Add(Package, Package);
    Packages.Add(kSampleDiscMeshPackage, kSampleDiscMeshPackage);
    for (const char* Map : kSampleDiscZonedMaps)
        Packages.Add(Map, Map);
    Packages.Add(kSampleDiscNetworkMap, kSampleDiscNetworkMap);
    for (const char* Map : kSampleDiscCampaignMaps)
        Packages.Add(Map, Map);
    Packages.Add(kSampleDiscFrontEndMap, kSampleDiscFrontEndMap);
    if (!WriteSampleDiscFile(Folder / "Settings.fna", SampleDiscSettingsNames()) ||
        !WriteSampleDiscFile(Folder / "packages.fna", Packages.GetBytes()) ||
        !WriteSampleDiscFile(Folder / (std::string(kSampleDiscFrontEndMap) + ".fna"), Packages.GetBytes()))
        return false;
    // Each map's own name file (the hashed mode reads it with the map).
    for (const char* Map : kSampleDiscZonedMaps)
        if (!WriteSampleDiscFile(Folder / (std::string(Map) + ".fna"), Packages.GetBytes())) return false;
    for (const char* Map : kSampleDiscCampaignMaps)
        if (!WriteSampleDiscFile(Folder / (std::string(Map) + ".fna"), Packages.GetBytes())) return false;
    return WriteSampleDiscFile(Folder / (std::string(kSampleDiscNetworkMap) + ".fna"), Packages.GetBytes());
}
// The player profile the memory stick ships: the launcher's defaults under
// the name "Halvorn" in the first save slot, where the save dialog's list
// load finds it ("ms0:/<product>/0int/DATA.BIN"), with the texts its list
// shows beside it.
bool WriteProfile(const std::filesystem::path& Folder)
{
    FUserConfig Profile;
    WriteProfileDefaults(Profile);
    Profile.bLoaded = 1;
    std::snprintf(Profile.ProfileName, sizeof(Profile.ProfileName), "%s", "Halvorn");
    std::snprintf(Profile.UserID, sizeof(Profile.UserID), "%s", "0int");
    u8 Record[kUserConfigSize];
    WriteUserConfig(Profile, Record);
    std::error_code Error;
    std::filesystem::create_directories(Folder, Error);
    PspUtilitySavedataSFOParam Texts = {};
    std::snprintf(Texts.title, sizeof(Texts.title), "%s", "Halvorn");
    std::snprintf(Texts.savedataTitle, sizeof(Texts.savedataTitle), "%s", Profile.ProfileName);
    std::snprintf(Texts.detail, sizeof(Texts.detail), "%s", "Main menu (0%)");
    Texts.parentalLevel = 1;
    u8 TextBytes[kSavedataParamFileSize];
    host::WriteSavedataParam(Texts, TextBytes);
    return WriteBytes(Folder / "DATA.BIN", Record, sizeof(Record)) &&
           WriteBytes(Folder / kSavedataParamFile, TextBytes, sizeof(TextBytes));
}
// A subtitle's picture: the line in the menu font at twice its size, white,
// centred on the 480 shown pixels of the 512-pixel rows.
std::vector<uint8_t> SubtitleBitmap(const char* Line, int32_t Rows)
{
    constexpr int32_t kWidth = 512, kShown = 480, kScale = 2, kAdvance = 6 * kScale;
    std::vector<uint8_t> Pixels(size_t(kWidth) * size_t(Rows), 0);
    const int32_t Length = int32_t(std::strlen(Line));
    const int32_t Left = std::max(0, (kShown - Length * kAdvance) / 2);
    for (int32_t C = 0; C < Length; ++C)
        for (int32_t Column = 0; Column < 5; ++Column)
        {
            const u8 Bits = MenuGlyphColumn(Line[C], Column);
            for (int32_t Row = 0; Row < 8; ++Row)
                if (Bits & (1u << Row))
                    for (int32_t Dy = 0; Dy < kScale; ++Dy)
                        for (int32_t Dx = 0; Dx < kScale; ++Dx)
                        {
                            const int32_t X = Left + C * kAdvance + Column * kScale + Dx;
                            const int32_t Y = Row * kScale + Dy;
                            if (X < kWidth && Y < Rows) Pixels[size_t(Y) * kWidth + size_t(X)] = 15;
                        }
        }
    return Pixels;
}
// The movie: eight frames with one audio channel, and the English subtitle
// file the player loads with audio channel 0.
bool WriteMovie(const std::filesystem::path& Folder)
{
    movie_fixtures::FMovieSpec Spec;
    Spec.Frames = kSampleDiscMovieFrames;
    Spec.AudioUnits = 4;
    const std::vector<uint8_t> Movie = movie_fixtures::BuildMovie(Spec);
    const std::vector<uint8_t> Subtitles = movie_fixtures::BuildSubtitles(
        {{int16_t(kSampleDiscSubtitleFirst), int16_t(kSampleDiscSubtitleEnd), 0}}, 16, 16,
        {SubtitleBitmap(kSampleDiscSubtitleText, 16)});
    std::error_code Error;
    std::filesystem::create_directories(Folder, Error);
    return WriteBytes(Folder / "INTRO.PMF", Movie.data(), Movie.size()) &&
           WriteBytes(Folder / "INTRO.STE", Subtitles.data(), Subtitles.size());
}
} // namespace

namespace
{
// The start video memory of every run of scripts/run and the two-player
// run's pad scripts, beside the disc.
bool WriteTwoPlayerFiles(const std::string& Root)
{
    const std::filesystem::path Folder = Root;
    const std::vector<u8> Video = SampleDiscStartVideoMemory();
    return WriteText(Folder / kSampleDiscHostPadScriptFile, SampleDiscHostPadScript()) &&
           WriteText(Folder / kSampleDiscJoinPadScriptFile, SampleDiscJoinPadScript()) &&
           WriteBytes(Folder / kSampleDiscStartVideoMemoryFile, Video.data(), Video.size());
}
} // namespace

bool WriteSampleDiscFile(const std::filesystem::path& Path, const TArray<u8>& Bytes)
{
    return WriteBytes(Path, Bytes.GetData(), size_t(Bytes.Num()));
}

bool ReadSampleDiscLayout(FRoomLayout& Layout)
{
    std::string Error;
    if (ReadRoomLayout(SAMPLE_DISC_LEVEL_FILE, Layout, Error)) return true;
    std::fprintf(stderr, "make_sample_disc: %s\n", Error.c_str());
    return false;
}

bool AddSampleDiscZones(FMapPackageBuilder& Builder, const char* Name)
{
    FRoomLayout Layout;
    if (!ReadSampleDiscLayout(Layout)) return false;
    UObject* Package = Builder.Package;
    AActor* Zones[] = {Builder.AddActor(AZoneInfo::StaticClass(), "ZoneInfo0", {-512.0f, 0.0f, 0.0f, 0.0f}),
                       Builder.AddActor(AZoneInfo::StaticClass(), "ZoneInfo1", {512.0f, 0.0f, 0.0f, 0.0f})};
    const FVector Start = {-512.0f, 0.0f, 64.0f, 0.0f};
    Builder.AddActor(APlayerStart::StaticClass(), "PlayerStart0", Start);
    // The level's model: the rooms' geometry and collision, one zone a room
    // (zone 0 is the level's own), the zone table naming the two zones.
    UModel* Model = static_cast<UModel*>(UObject::CreateObject(
        UModel::StaticClass(), Package, FName::FromText("Model0", 1), 0, nullptr, GErrorDevice, 0));
    BuildRoomModel(Layout, *Model);
    for (s32 Zone = 1; Zone < Model->ZoneCount && Zone <= s32(std::size(Zones)); Zone++)
        Model->Zones[Zone].ZoneActor = static_cast<AZoneInfo*>(Zones[Zone - 1]);
    Builder.Level->Model = Model;
    Builder.Level->URL.Map = FString((std::string(Name) + "." + kSampleDiscMapExt).c_str());
    AddSampleDiscCharacter(Builder, Start, Layout.Rooms[0].Min.Z);
    AddSampleDiscShotLook(Builder, Start + FVector{0.0f, 64.0f, 0.0f, 0.0f});
    AddSampleDiscShotStops(Builder, Layout);
    return AddLevelArt(Builder, Layout, *Model);
}

const char* SampleDiscFrontEndPadScript()
{
    return "# ms buttons: start 0x8, down 0x40, cross 0x4000\n"
           "3000 0x8\n3100 0\n"
           "3300 0x40\n3400 0\n"
           "3600 0x4000\n3700 0\n"
           "# the save list: the profile the stick ships\n"
           "4400 0x4000\n4500 0\n"
           "5100 0x40\n5200 0\n"
           "5400 0x40\n5500 0\n"
           "5700 0x4000\n5800 0\n";
}

const char* SampleDiscUserIni()
{
    return kUserIni;
}

TArray<u8> SampleDiscSettingsNames()
{
    FNameFileWriter Settings(false);
    for (const char* File : {"MorrowgatePSP_Game.ini", "MorrowgateUserPSP_Game.ini", "Default.ini",
                             "DefUser.ini", "Core.int", "Engine.int"})
        Settings.Add(File, File);
    const std::string Goals = std::string(kCampaignGoalPackage) + ".int";
    Settings.Add(Goals.c_str(), Goals.c_str());
    // A class's configuration file and a package's localisation file are
    // named by a name ("System", "User", "Core"), which the hashed mode
    // knows only by its hash.
    Settings.Add("System", "MorrowgatePSP_Game.ini");
    Settings.Add("User", "MorrowgateUserPSP_Game.ini");
    Settings.Add("Core", "Core.int");
    Settings.Add("Engine", "Engine.int");
    return Settings.GetBytes();
}

std::string SampleDiscSystemFolder(const std::string& Root)
{
    return Root + "/disc0/PSP_GAME/USRDIR/System";
}

std::string SampleDiscMapsFolder(const std::string& Root)
{
    return Root + "/disc0/PSP_GAME/USRDIR/Maps";
}

std::string SampleDiscMovieFolder(const std::string& Root)
{
    return Root + "/disc0/PSP_GAME/USRDIR/MOVIES";
}

std::string SampleDiscProfileFolder(const std::string& Root)
{
    return Root + "/ms0/" + kSampleDiscProductId + "/0int";
}

std::string SampleDiscUiFolder(const std::string& Root)
{
    return Root + "/disc0/PSP_GAME/USRDIR/DataPSP/pyrel";
}

bool WriteSampleDisc(const std::string& Root)
{
    const std::filesystem::path System = SampleDiscSystemFolder(Root);
    const std::filesystem::path Maps = SampleDiscMapsFolder(Root);
    std::error_code Error;
    std::filesystem::create_directories(System, Error);
    std::filesystem::create_directories(Maps, Error);
    for (const char* Device : {"ms0", "host0"})
        std::filesystem::create_directories(std::filesystem::path(Root) / Device, Error);
    return WriteText(System / "MorrowgatePSP_Game.ini", kGameIni) &&
           WriteText(System / "Default.ini", kGameIni) &&
           WriteText(System / "MorrowgateUserPSP_Game.ini", kUserIni) &&
           WriteText(System / "DefUser.ini", kUserIni) && WriteText(System / "Core.int", kCoreInt) &&
           WriteText(System / "Engine.int", kEngineInt) &&
           WriteText(System / (std::string(kCampaignGoalPackage) + ".int"),
                     CampaignGoalsLocalisation().c_str()) &&
           WriteNativePackages(System) && WriteMeshPackage(System) && WriteNameFiles(System) &&
           WriteZonedMaps(Maps) && WriteCampaignMaps(Maps) && WriteFrontEndMap(Maps) &&
           WriteSampleUiFiles(SampleDiscUiFolder(Root), System) && WriteSoundPackages(System) &&
           WriteSampleSoundFiles(Root) && WriteProfile(SampleDiscProfileFolder(Root)) &&
           WriteMovie(SampleDiscMovieFolder(Root)) &&
           WriteText(std::filesystem::path(Root) / kSampleDiscPadScriptFile, SampleDiscFrontEndPadScript()) &&
           WriteTwoPlayerFiles(Root) &&
           WriteText(std::filesystem::path(Root) / kSampleDiscCampaignPadScriptFile,
                     SampleDiscCampaignPadScript().c_str());
}
