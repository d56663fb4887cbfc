/*
 * Lets a tool at the far end of a named pipe inspect and change the lighting and fog of the
 * running level. ConnectDialer opens the pipe, collects the level's zones, then sends the state
 * message and one message per zone in sorted order, which is the numbering both sides use from
 * then on. PollDialerPipe routes command records to the GDialerState block, the level info or a
 * zone actor, while NotifyDialerZone reports camera moves once GDialerConnected is set. A failed
 * read or write closes the pipe, and the handle of -1 turns polling and notifying into no-ops
 * until a new connection.
 */
#include "platform/psp/base/host_pipe.h"

#include "core/base/launcher_services.h"
#include "core/base/little_endian.h"
#include "core/base/trace.h"
#include "core/core_startup.h"
#include "core/text/names.h"
#include "engine/gameplay/info.h"
#include "engine/runtime/engine.h"
#include "engine/world/level.h"
#include "platform/host/files/psp_io.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

s32 GDialerPipe = -1;
u8 GDialerConnected = 0;
AZoneInfo* GDialerLastZone = nullptr;
// Place i answers to the tool's zone index i + 1 in commands and goes out as i in the camera
// message, so reordering it while connected would redirect commands.
AZoneInfo* GDialerZones[MAX_ZONE_INFO_ACTORS] = {};
s32 GDialerZoneCount = 0;
// Kept out of GDialerZones, so the sky zone has no index and the tool cannot address it.
AZoneInfo* GDialerSkyZone = nullptr;
// The zones are actors of the running level, on the engine heap: a soft
// restart drops them, and the next level's connection collects its own.
static const bool GDialerZonesForgotten =
    (appForgetAtRestart(
         []
         {
             std::fill(GDialerZones, GDialerZones + MAX_ZONE_INFO_ACTORS, nullptr);
             // A count of 0 makes ApplyDialerRecord refuse zone commands, so none reaches a
             // dropped actor through a pipe that is still open.
             GDialerZoneCount = 0;
             GDialerLastZone = GDialerSkyZone = nullptr;
         }),
     true);
u8 GDialerState[kDialerStateSize] = {kDialerVersion, 0, 0, 0};

s32 FDialerPipeIo::Open(const char* Path)
{
    return sceIoOpen(Path, PSP_O_RDWR, 0);
}

s32 FDialerPipeIo::Read(s32 Handle, void* Data, u32 Size)
{
    return sceIoRead(Handle, Data, Size);
}

s32 FDialerPipeIo::Write(s32 Handle, const void* Data, u32 Size)
{
    return sceIoWrite(Handle, Data, Size);
}

void FDialerPipeIo::Close(s32 Handle)
{
    sceIoClose(Handle);
}

namespace
{
FDialerPipeIo GHostFileServerPipe;

constexpr const char* kDialerPipePath = "host0:\\\\.\\pipe\\qelpipe";

// How a global command's value goes into the tuning block.
enum EDialerValueKind : u8
{
    DVK_Int,         // the value itself
    DVK_Hundredths,  // value / 100
    DVK_Scale004,    // value * 0.04
    DVK_Scale0004,   // value * 0.004
    DVK_Thousandths, // value * 0.001 + 0.9
    DVK_Centered,    // value * 0.01 - 1
    DVK_Colour,      // the value's four bytes
    DVK_Switch,      // one byte
    DVK_LevelLight,  // the level info's three lighting colour bytes
};

struct FDialerCommand
{
    u8 Offset; // in GDialerState
    u8 Kind;
};

// The 37 global commands: 17 four-byte values from offset 4, then 19
// one-byte switches from offset 72; command 31 goes to the level info, whose
// three lighting bytes the state message carries at offset 91.
constexpr u8 kDialerSwitchBase = 72;
constexpr u8 kDialerLevelLightOffset = 91;
// Indexed by command number, so the order of the rows is the protocol: command 5 writes offset 24
// as hundredths, command 17 the first switch at 72. Row 31 only holds its place; its offset 0 is
// never written, which keeps the version word intact.
constexpr FDialerCommand kDialerCommands[kDialerGlobalCommands] = {
    {4, DVK_Int},         {8, DVK_Int},         {12, DVK_Int},        {16, DVK_Int},
    {20, DVK_Int},        {24, DVK_Hundredths}, {28, DVK_Hundredths}, {32, DVK_Hundredths},
    {36, DVK_Hundredths}, {40, DVK_Scale004},   {44, DVK_Scale0004},  {48, DVK_Thousandths},
    {52, DVK_Centered},   {56, DVK_Colour},     {60, DVK_Colour},     {64, DVK_Colour},
    {68, DVK_Colour},     {72, DVK_Switch},     {73, DVK_Switch},     {74, DVK_Switch},
    {75, DVK_Switch},     {76, DVK_Switch},     {77, DVK_Switch},     {78, DVK_Switch},
    {79, DVK_Switch},     {80, DVK_Switch},     {81, DVK_Switch},     {82, DVK_Switch},
    {83, DVK_Switch},     {84, DVK_Switch},     {85, DVK_Switch},     {0, DVK_LevelLight},
    {86, DVK_Switch},     {87, DVK_Switch},     {88, DVK_Switch},     {89, DVK_Switch},
    {90, DVK_Switch},
};

// The zone values a zone command sets (its low 16 bits).
enum EDialerZoneValue : u32
{
    DZV_NearDistance = 0,
    DZV_FarDistance = 1,
    DZV_ZoneFlags = 2,
    DZV_Fog = 3,
    DZV_FogColour = 4,
    DZV_FogNear = 5,
    DZV_FogFar = 6,
    DZV_AmbientBrightness = 7,
    DZV_AmbientHue = 8,
    DZV_AmbientSaturation = 9,
};
constexpr u32 kZoneDistanceFog = 0x4;

ULevel* DialerLevel()
{
    return GGameEngine ? GGameEngine->Level : nullptr;
}

// The level info is looked for in actor slot 0. Null without an engine, a level or actors, or when
// slot 0 holds another class, so callers must test the result.
ALevelInfo* DialerLevelInfo()
{
    ULevel* Level = DialerLevel();
    if (!Level || Level->Actors.Num() == 0) return nullptr;
    AActor* First = Level->Actors[0];
    return First && First->IsA(ALevelInfo::StaticClass()) ? static_cast<ALevelInfo*>(First) : nullptr;
}

void CloseDialerPipe()
{
    DebugPrint("Closing connection to PSPDialer\n");
    GDialerPipeIo->Close(GDialerPipe);
    GDialerPipe = -1;
    GDialerConnected = 0;
}

// An error closes the pipe and reads as 0 bytes, so the caller needs no error path of its own.
s32 ReadDialerPipe(void* Data, u32 Size)
{
    const s32 Read = GDialerPipeIo->Read(GDialerPipe, Data, Size);
    if (Read >= 0) return Read;
    DebugPrint("Error reading from pipe: 0x%x\n", u32(Read));
    CloseDialerPipe();
    return 0;
}

// One message: its length byte, then Payload. A message longer than a length
// byte can say is refused (the builders below keep theirs shorter).
void WriteDialerMessage(const u8* Payload, u32 Size)
{
    if (Size > 255)
    {
        DebugPrint("Pipe message too long: %u bytes\n", Size);
        return;
    }
    u8 Message[256];
    Message[0] = u8(Size);
    std::memcpy(Message + 1, Payload, Size);
    const s32 Written = GDialerPipeIo->Write(GDialerPipe, Message, Size + 1);
    // A short write counts as a failure too, since the tool would take the next message's first
    // bytes as the rest of this one.
    if (Written == s32(Size + 1)) return;
    DebugPrint("Error writing to pipe: 0x%x\n", u32(Written));
    CloseDialerPipe();
}

// Appends Text, cut to Limit characters, with its terminator.
u32 AppendDialerText(u8* At, const char* Text, u32 Limit)
{
    // Stops at Limit, so At must have room for Limit + 1 bytes. The text "abc" returns 4, which
    // the caller adds to its message size.
    const u32 Length = u32(strnlen(Text, Limit));
    std::memcpy(At, Text, Length);
    At[Length] = 0;
    return Length + 1;
}

void SendDialerState()
{
    // 1 + 96 + 157 + 1 = 255 bytes, the most a length byte can announce.
    u8 Payload[1 + kDialerStateSize + kDialerMaxLevelPath + 1];
    Payload[0] = 0;
    if (ALevelInfo* Info = DialerLevelInfo())
    {
        // Refreshed from the level just before the copy, because command 31 changes the level info
        // and not this block. Without a level info the last values stay.
        GDialerState[kDialerLevelLightOffset] = Info->AmbientBrightness;
        GDialerState[kDialerLevelLightOffset + 1] = Info->AmbientHue;
        GDialerState[kDialerLevelLightOffset + 2] = Info->AmbientSaturation;
    }
    std::memcpy(Payload + 1, GDialerState, kDialerStateSize);
    char Path[kDialerMaxLevelPath + 1] = {};
    if (ULevel* Level = DialerLevel())
    {
        const char* Full = UObject::BuildPathText(Level, nullptr, nullptr);
        // Only the part before the first dot is sent: Town.MyLevel goes out as Town. Path starts
        // zeroed and has one spare byte, so a name cut at 157 characters still ends in a
        // terminator.
        const char* Dot = std::strchr(Full, '.');
        const u32 Length = u32(Dot ? Dot - Full : std::strlen(Full));
        std::memcpy(Path, Full, std::min(Length, kDialerMaxLevelPath));
    }
    const u32 Size =
        1 + kDialerStateSize + AppendDialerText(Payload + 1 + kDialerStateSize, Path, kDialerMaxLevelPath);
    WriteDialerMessage(Payload, Size);
}

void SendDialerZone(const AZoneInfo* Zone)
{
    u8 Payload[1 + kDialerZoneRecordSize + kDialerMaxZoneName + 1];
    Payload[0] = 1;
    u8* Record = Payload + 1;
    appWriteLittleU32(Record, u32(Zone->NearDistance));
    appWriteLittleU32(Record + 4, u32(Zone->FarDistance));
    // Seven flag bits fit here, and bit 7 repeats the distance-fog bit: flags 0x05 go out as 0x85,
    // flags 0x101 as 0x01.
    Record[8] = u8((Zone->ZoneFlags & 0x7F) | ((Zone->ZoneFlags & kZoneDistanceFog) ? 0x80 : 0));
    Record[9] = Zone->AmbientBrightness;
    Record[10] = Zone->AmbientHue;
    Record[11] = Zone->AmbientSaturation;
    appWriteLittleU32(Record + 12, Zone->FogColor.DWord());
    std::memcpy(Record + 16, &Zone->FogNear, 4);
    std::memcpy(Record + 20, &Zone->FogFar, 4);
    // In hashed-name mode the name prints as its hash, "%08x".
    const u32 Size = 1 + kDialerZoneRecordSize +
                     AppendDialerText(Record + kDialerZoneRecordSize, Zone->GetName(), kDialerMaxZoneName);
    WriteDialerMessage(Payload, Size);
}

// The number after the first nine characters of a zone's name; 0 for a name
// of nine characters or fewer.
s32 DialerZoneNumber(const AZoneInfo* Zone)
{
    const char* Name = Zone->GetName();
    // atoi gives 0 when the tenth character starts no number. A hash of eight digits is too short
    // as well, so in hashed-name mode every zone gets 0 and the level order stands.
    return std::strlen(Name) > 9 ? std::atoi(Name + 9) : 0;
}

void CollectDialerZones()
{
    GDialerZoneCount = 0;
    GDialerSkyZone = nullptr;
    ULevel* Level = DialerLevel();
    if (!Level) return;
    // Starting at 2 keeps the level info in slot 0 off the list.
    for (s32 Index = 2; Index < Level->Actors.Num(); ++Index)
    {
        AActor* Actor = Level->Actors[Index];
        if (!Actor || !Actor->IsA(AZoneInfo::StaticClass())) continue;
        AZoneInfo* Zone = static_cast<AZoneInfo*>(Actor);
        if (Zone->IsA(ASkyZoneInfo::StaticClass()))
        {
            GDialerSkyZone = Zone;
            continue;
        }
        check(GDialerZoneCount < MAX_ZONE_INFO_ACTORS);
        GDialerZones[GDialerZoneCount++] = Zone;
    }
}

// Reads Value as signed before scaling, so negative settings work. 250 as hundredths gives 2.5,
// 100 as thousandths gives 1.0, and the default case, DVK_Centered, maps 0, 100 and 200 to -1, 0
// and 1.
float DialerFloat(u32 Value, u8 Kind)
{
    const float V = float(s32(Value));
    switch (Kind)
    {
    case DVK_Hundredths:
        return V / 100.0f;
    case DVK_Scale004:
        return V * 0.04f;
    case DVK_Scale0004:
        return V * 0.004f;
    case DVK_Thousandths:
        return V * 0.001f + 0.9f;
    default:
        return V * 0.01f - 1.0f;
    }
}

void ApplyGlobalCommand(u32 Command, u32 Value)
{
    const FDialerCommand& Entry = kDialerCommands[Command];
    u8* At = GDialerState + Entry.Offset;
    switch (Entry.Kind)
    {
    case DVK_Int:
    case DVK_Colour:
        appWriteLittleU32(At, Value);
        break;
    case DVK_Switch:
        *At = u8(Value);
        break;
    case DVK_LevelLight:
        if (ALevelInfo* Info = DialerLevelInfo())
        {
            // Low byte first: 0x00C08040 sets brightness 0x40, hue 0x80 and saturation 0xC0. The
            // command is dropped when there is no level info.
            Info->AmbientBrightness = u8(Value);
            Info->AmbientHue = u8(Value >> 8);
            Info->AmbientSaturation = u8(Value >> 16);
        }
        break;
    default:
    {
        const float F = DialerFloat(Value, Entry.Kind);
        std::memcpy(At, &F, 4);
    }
    }
}

// False for a value number that names no zone value.
bool ApplyZoneCommand(AZoneInfo* Zone, u32 ValueNumber, u32 Value)
{
    switch (ValueNumber)
    {
    case DZV_NearDistance:
        Zone->NearDistance = s32(Value);
        return true;
    case DZV_FarDistance:
        Zone->FarDistance = s32(Value);
        return true;
    case DZV_ZoneFlags:
        Zone->ZoneFlags = Value;
        return true;
    case DZV_Fog:
        Zone->ZoneFlags =
            Value ? (Zone->ZoneFlags | kZoneDistanceFog) : (Zone->ZoneFlags & ~kZoneDistanceFog);
        return true;
    case DZV_FogColour:
        Zone->FogColor = FColor{u8(Value), u8(Value >> 8), u8(Value >> 16), u8(Value >> 24)};
        return true;
    case DZV_FogNear:
        Zone->FogNear = float(s32(Value));
        return true;
    case DZV_FogFar:
        Zone->FogFar = float(s32(Value));
        return true;
    case DZV_AmbientBrightness:
        Zone->AmbientBrightness = u8(Value);
        return true;
    case DZV_AmbientHue:
        Zone->AmbientHue = u8(Value);
        return true;
    case DZV_AmbientSaturation:
        Zone->AmbientSaturation = u8(Value);
        return true;
    default:
        return false;
    }
}

// False when the record is refused, which ends the poll.
bool ApplyDialerRecord(u32 Command, u32 Value)
{
    if (Command > 0xFFFF)
    {
        // The zone index comes from the tool: 1 to the zone count only.
        const u32 ZoneIndex = Command >> 16;
        // Zone numbers start at 1 because a high half of 0 marks a global command. 0x00030001 sets
        // value 1, the far distance, of GDialerZones[2].
        if (ZoneIndex >= 1 && ZoneIndex <= u32(GDialerZoneCount) &&
            ApplyZoneCommand(GDialerZones[ZoneIndex - 1], Command & 0xFFFF, Value))
            return true;
    }
    else if (Command < u32(kDialerGlobalCommands))
    {
        ApplyGlobalCommand(Command, Value);
        return true;
    }
    DebugPrint("Invalid pipe command\n");
    return false;
}
} // namespace

FDialerPipeIo* GDialerPipeIo = &GHostFileServerPipe;

void ConnectDialer(bool Disconnect)
{
    if (GDialerPipe >= 0)
    {
        if (Disconnect) CloseDialerPipe();
        return;
    }
    const s32 Handle = GDialerPipeIo->Open(kDialerPipePath);
    if (Handle < 0) return;
    // The handle must be stored before anything is sent: the write functions use GDialerPipe, and
    // a failure resets it to -1, which ends the zone loop below.
    GDialerPipe = Handle;
    DebugPrint("Connected to PSPDialer (Ver %d)\n", kDialerVersion);
    CollectDialerZones();
    SendDialerState();
    // Zones in the order of their numbers; equal numbers keep level order.
    std::stable_sort(GDialerZones, GDialerZones + GDialerZoneCount,
                     [](const AZoneInfo* A, const AZoneInfo* B)
                     { return DialerZoneNumber(A) < DialerZoneNumber(B); });
    for (s32 Index = 0; Index < GDialerZoneCount && GDialerPipe >= 0; ++Index)
        SendDialerZone(GDialerZones[Index]);
    if (GDialerPipe < 0) return;
    // Forgets the zone reported on an earlier connection, so this one gets the camera's zone even
    // if it has not changed.
    GDialerLastZone = nullptr;
    // Set last, which keeps camera messages back until the tool has the zone list they index.
    GDialerConnected = 1;
}

void PollDialerPipe()
{
    if (GDialerPipe < 0) return;
    u8 Data[kDialerMaxRecords * 8];
    const s32 Read = ReadDialerPipe(Data, sizeof(Data));
    // Whole records only: 20 bytes give two records, and the 4 bytes left over are reported below,
    // not kept for the next poll. A refused record abandons the rest of the buffer.
    for (s32 At = 0; At + 8 <= Read; At += 8)
        if (!ApplyDialerRecord(appReadLittleU32(Data + At), appReadLittleU32(Data + At + 4))) return;
    if (Read % 8 != 0) DebugPrint("Pipe data out-of-sync\n");
}

void NotifyDialerZone(AZoneInfo* Zone)
{
    if (GDialerPipe < 0 || !GDialerConnected || Zone == GDialerLastZone) return;
    GDialerLastZone = Zone;
    // The count stands for a zone that is not on the list, such as the sky zone: with 3 zones the
    // indices are 0 to 2, and 3 means none of them.
    u8 Payload[2] = {2, u8(GDialerZoneCount)};
    for (s32 Index = 0; Index < GDialerZoneCount; ++Index)
        if (GDialerZones[Index] == Zone) Payload[1] = u8(Index);
    WriteDialerMessage(Payload, sizeof(Payload));
}
