// Fuzz target: the stick's save folders as the save-data utility finds them.
// The input lays out a game's folder (slot folders, files, folders and links
// of any name, with what a cut save leaves: unfinished names, a named pipe in
// a file's place, links off the stick) and then runs up to four requests of
// the utility over it (lists, loads, saves, deletes, the list the dialog
// shows). Whatever the stick holds, nothing outside it is read, written or
// removed, a load writes only into its buffer, and nothing waits on a pipe.
#include "fuzz/support/fuzz_support.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/save/psp_savedata.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

constexpr const char* kStickGame = "GAME00000";
// The slots the requests name, and the names entries may take.
char GStickSlots[5][20] = {"SLOT0", "SLOT1", "SLOT2", "SLOT3", ""};
const char* const kStickNames[] = {
    "SLOT0",     "SLOT1",     "SLOT2",         "SLOT3",        "DATA.BIN",
    "PARAM.BIN", "SLOT0.new", "SLOT1.new.1.0", "DATA.BIN.new", "DATA.BIN.new.9.9",
    "slot2",     "Data.Bin"};
constexpr uint32_t kStickBuffer = 96;
constexpr uint32_t kStickGuard = 32;

struct FStickRoot
{
    std::string Root, Stick, Outside;
};

const FStickRoot& StickRoot()
{
    static const FStickRoot Paths = []
    {
        static host::ManualClock Clock;
        host::SetClock(&Clock);
        FStickRoot P;
        P.Root = FuzzTempFolder("stick_saves_fuzz");
        P.Stick = P.Root + "/ms0";
        P.Outside = P.Root + "/outside";
        host::SetFileRoot(P.Root);
        return P;
    }();
    return Paths;
}

// What lies beside the stick: a folder and a file links may lead to.
void PlaceOutside(const FStickRoot& P)
{
    std::error_code Error;
    fs::remove_all(P.Outside, Error);
    fs::create_directories(P.Outside + "/SLOT0");
    std::ofstream(P.Outside + "/SLOT0/DATA.BIN") << "outside";
    std::ofstream(P.Outside + "/secret") << "outside";
}

bool OutsideUnchanged(const FStickRoot& P)
{
    for (const char* Name : {"/SLOT0/DATA.BIN", "/secret"})
    {
        std::ifstream In(P.Outside + Name);
        const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        if (Text != "outside") return false;
    }
    struct stat Info = {};
    return ::stat((P.Outside + "/SLOT0").c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

// One entry of the input's stick: kind, folder, name, and for a file its
// bytes.
void PlaceEntry(const FStickRoot& P, FFuzzInput& In)
{
    const uint8_t Kind = In.Byte();
    const uint8_t Where = In.Byte();
    const char* Name = kStickNames[In.Byte() % (sizeof(kStickNames) / sizeof(kStickNames[0]))];
    const std::string Game = P.Stick + "/" + kStickGame;
    // In the game's folder, or in one of its slots.
    const std::string Folder = Where % 5 == 4 ? Game : Game + "/" + GStickSlots[Where % 5];
    std::error_code Error;
    fs::create_directories(Folder, Error);
    // Entries go only into real folders of the stick, never through a link
    // an earlier entry made.
    if (!fs::is_directory(fs::symlink_status(Folder, Error))) return;
    const std::string Path = Folder + "/" + Name;
    fs::remove_all(Path, Error); // a later entry of the same name replaces it
    switch (Kind % 6)
    {
    case 0:
    {
        size_t Taken = 0;
        const uint8_t* Bytes = In.Take(In.Byte(), Taken);
        std::FILE* Out = std::fopen(Path.c_str(), "wb");
        if (!Out) return;
        if (Taken) std::fwrite(Bytes, 1, Taken, Out);
        std::fclose(Out);
        return;
    }
    case 1:
        fs::create_directories(Path, Error);
        return;
    case 2:
        fs::create_symlink(P.Outside + "/SLOT0", Path, Error);
        return;
    case 3:
        fs::create_symlink(P.Outside + "/secret", Path, Error);
        return;
    case 4:
        ::mkfifo(Path.c_str(), 0600);
        return;
    default:
        fs::create_symlink("../../../outside", Path, Error);
        return;
    }
}

void RunRequest(FFuzzInput& In)
{
    static const int32_t kModes[] = {PSP_UTILITY_SAVEDATA_LISTLOAD,   PSP_UTILITY_SAVEDATA_LISTSAVE,
                                     PSP_UTILITY_SAVEDATA_LISTDELETE, PSP_UTILITY_SAVEDATA_SAVE,
                                     PSP_UTILITY_SAVEDATA_DELETE,     PSP_UTILITY_SAVEDATA_SIZES};
    const uint8_t Mode = In.Byte();
    const uint8_t Choice = In.Byte();
    const uint8_t Slot = In.Byte();
    alignas(16) static uint8_t Buffer[kStickBuffer + kStickGuard];
    std::memset(Buffer, 0xA5, sizeof(Buffer));
    static char Title[] = "New";
    PspUtilitySavedataListSaveNewData NewData = {};
    NewData.title = Title;
    SceUtilitySavedataMsFreeInfo Free = {};
    SceUtilitySavedataParam P = {};
    P.base.size = kSavedataParamSize;
    P.mode = kModes[Mode % 6];
    std::snprintf(P.gameName, sizeof(P.gameName), "%s", kStickGame);
    std::snprintf(P.saveName, sizeof(P.saveName), "%s", GStickSlots[Slot % 4]);
    std::snprintf(P.fileName, sizeof(P.fileName), "%s", Slot & 4 ? "Data.Bin" : "DATA.BIN");
    P.saveNameList = GStickSlots;
    P.dataBuf = Buffer;
    P.dataBufSize = kStickBuffer;
    P.dataSize = Mode & 8 ? 16 : 0;
    P.newData = &NewData;
    P.focus = Slot & 8 ? kSavedataFocusSaveName : Slot >> 4;
    P.msFree = &Free;
    // The player's dialog (its first frame builds the list it shows), the
    // list's focus, or a slot of the list.
    host::ChooseSavedataEntry(Choice % 3 == 0   ? kSavedataPlayerSteers
                              : Choice % 3 == 1 ? kSavedataFocusedEntry
                                                : int32_t(Choice >> 2) % 6);
    host::AnswerSavedataReplace(Choice & 2);
    if (sceUtilitySavedataInitStart(&P) != 0) return;
    sceUtilitySavedataGetStatus();
    sceUtilitySavedataUpdate(1);
    for (uint32_t I = kStickBuffer; I < sizeof(Buffer); I++)
        if (Buffer[I] != 0xA5) __builtin_trap();
    host::ResetSavedata();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const FStickRoot& P = StickRoot();
    std::error_code Error;
    fs::remove_all(P.Stick, Error);
    fs::create_directories(P.Stick);
    PlaceOutside(P);
    host::ResetSavedata();

    FFuzzInput In(Data, Size);
    const uint8_t Entries = In.Byte() % 16;
    for (uint8_t I = 0; I < Entries && In.Left() > 0; I++)
        PlaceEntry(P, In);
    for (int Request = 0; Request < 4 && In.Left() > 0; Request++)
        RunRequest(In);
    if (!OutsideUnchanged(P)) __builtin_trap();
    host::ResetSavedata();
    return 0;
}
