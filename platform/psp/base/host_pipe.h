// The host tuning-tool pipe: during development a tool on the host PC tunes
// the zone lighting and fog of the running level over a named pipe of the
// host file server. A script command connects (ConnectDialer), the launcher
// sends the level's state and its zones, the main loop polls the pipe once a
// frame (PollDialerPipe) and the render interface reports the zone the camera
// is in (NotifyDialerZone). Nothing runs until the connect command is given;
// every pipe error closes the pipe and the game goes on.
//
// Console to tool: messages of one length byte L and L bytes, the first the
// type (0 state, 1 zone, 2 camera zone). Tool to console: 8-byte records
// {u32 command, u32 value}, little-endian.
#pragma once

#include "core/base/core_types.h"

class AZoneInfo;

constexpr s32 kDialerVersion = 3;
constexpr s32 MAX_ZONE_INFO_ACTORS = 128;
constexpr u32 kDialerStateSize = 96;
// The zone record of message 1, before the zone's name.
constexpr u32 kDialerZoneRecordSize = 24;
// The longest name and level path sent: names hold at most 63 characters, and
// a state message must fit its length byte (1 + 96 + path + terminator).
constexpr u32 kDialerMaxZoneName = 63;
constexpr u32 kDialerMaxLevelPath = 255 - 1 - kDialerStateSize - 1;
// The records one poll reads at most.
constexpr u32 kDialerMaxRecords = 128;
constexpr s32 kDialerGlobalCommands = 37;

// The pipe handle, -1 while closed.
extern s32 GDialerPipe;
// 1 once the start-up messages were sent.
extern u8 GDialerConnected;
extern AZoneInfo* GDialerLastZone;
extern AZoneInfo* GDialerZones[MAX_ZONE_INFO_ACTORS];
extern s32 GDialerZoneCount;
extern AZoneInfo* GDialerSkyZone;
// The tuning block the tool fills with its global commands and reads back in
// the state message: the version word (3), then the values at the offsets of
// the command table (host_pipe.cpp). Nothing in the game reads it.
extern u8 GDialerState[kDialerStateSize];

// The pipe's I/O: the host file server's by default; tests install their own.
class FDialerPipeIo
{
public:
    virtual ~FDialerPipeIo() = default;
    // A handle, or a negative error.
    virtual s32 Open(const char* Path);
    // Bytes read (what is there, up to Size), or a negative error.
    virtual s32 Read(s32 Handle, void* Data, u32 Size);
    virtual s32 Write(s32 Handle, const void* Data, u32 Size);
    virtual void Close(s32 Handle);
};
extern FDialerPipeIo* GDialerPipeIo;

// Closes an open pipe when Disconnect is set; otherwise opens it and, when
// that succeeds, sends the state and the zones of the current level.
void ConnectDialer(bool Disconnect);
// Reads and applies the tool's commands; once a main-loop pass.
void PollDialerPipe();
// Sends the index of the camera's zone when it changed.
void NotifyDialerZone(AZoneInfo* Zone);
