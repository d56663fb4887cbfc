// The ad hoc file link: one console reads whole files from another over an
// ad hoc stream connection on port 257. The serving console answers each
// request with the named file from its own file system; the requesting one,
// which may have no data of its own, reads files through it (Core's
// FMemoryFileReader calls DownloadFile through GNetFileLink).
//
// Protocol (numbers little-endian, one request at a time):
//   requester: int32 name length L (1 to 1443), then the L name characters;
//   server: int32 size n, then exactly n file bytes, in pieces of at most the
//   largest datagram (1444 bytes: the size and 1440 file bytes, then 1440
//   bytes a piece). Size 0: missing, empty, refused or "@..." names.
// The length before the name lets a name split or merged by the stream be
// read back whole. The server answers only names under its data roots (no
// device prefix, no absolute path, no ".." but the engine's leading "..\").
//
// The link carries packages, that is byte code, unchecked: it is a
// development service, off unless a development build turns on
// GNetFileLinkEnabled.
//
// Costs: the server sends at most one piece per tick; a download blocks the
// main thread until its file has arrived, and gives up after a stall of
// kFileLinkStallUs on the host clock.
#pragma once

#include "core/io/block_file.h"
#include "engine/runtime/adhoc_network.h"

class FArchive;

constexpr s32 FILE_LINK_PORT = 257;
// The largest file a download accepts (the console's main memory).
constexpr s32 kFileLinkMaxFileBytes = 32 * 1024 * 1024;
// A transfer that moves no byte for this long (host clock) is given up.
constexpr u64 kFileLinkStallUs = 5000000;

// 1 in development builds: the link connects and serves only then.
extern s32 GNetFileLinkEnabled;
// The connect step of ConnectToHost, one for the whole program (0 at start).
extern s32 GFileLinkConnectStep;

// The listening socket of the serving side.
class FNetListener
{
public:
    ~FNetListener() { delete Socket; }
    // Replaces any previous socket by a new one listening on Port with a
    // backlog of 1; keeps none when listening fails.
    void Listen(s32 Port);
    // The next incoming connection, or null.
    FAdhocStreamSocket* Accept();

    FAdhocStreamSocket* Socket = nullptr;
};

class FAdhocFileLink final : public FNetFileLink
{
public:
    FAdhocFileLink();
    ~FAdhocFileLink() override;

    s32 Listen(FFileManager* Manager) override;
    s32 ConnectToHost(const char* AddressText, s32& Code) override;
    u8* DownloadFile(const char* Name, s32* Size) override;
    void ServeTick() override;
    // Opens the named file for sending, or answers size 0 at once.
    void StartUpload(const char* Name);
    // True for a name the server may open: under its data roots.
    static bool IsServableName(const char* Name);

    FFileManager* FileManager = nullptr;
    FNetListener* Listener = nullptr;
    FAdhocStreamSocket* Connection = nullptr;
    FString HostAddressText;
    FArchive* Reader = nullptr;
    u8* Chunk = nullptr;
    s32 ChunkSize = 0;
    s32 bIdle = 1;
    s32 FileSize = 0;
    s32 BytesSent = 0;
    // Serving side: the request being read (its length word, then its name).
    u8* Request = nullptr;
    s32 RequestFill = 0;

private:
    // Sends or receives exactly Length bytes; false after a failure or a stall.
    bool SendAll(const void* Data, s32 Length);
    bool ReceiveExactly(u8* Buffer, s32 Length);
    // Runs Step (bytes done, out bytes moved) until Length bytes have moved,
    // pausing while nothing moves; false after a failure or a stall.
    template <typename F> bool Pump(s32 Length, float PauseUs, F Step);
    // Forgets the connection (the stream can no longer be trusted) and any
    // transfer in progress.
    void DropConnection();
    void CloseReader();
    // Serving side: reads what has arrived of the current request; true when
    // a whole one is in Request.
    bool ReadRequest();
};
