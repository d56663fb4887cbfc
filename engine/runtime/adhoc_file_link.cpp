#include "engine/runtime/adhoc_file_link.h"

#include "core/base/runtime_helpers.h"
#include "core/io/archive.h"
#include "core/io/file_manager.h"
#include "core/text/output_device.h"
#include "platform/host/kernel/host_clock.h"

#include <cstring>
#include <new>

#ifndef HALVORN_NET_FILE_LINK
#define HALVORN_NET_FILE_LINK 0
#endif
s32 GNetFileLinkEnabled = HALVORN_NET_FILE_LINK;
s32 GFileLinkConnectStep = 0;

namespace
{
constexpr s32 kSizeBytes = 4;
constexpr s32 kRetransmitIntervalUs = 200000;
constexpr s32 kRetransmitCount = 50;
constexpr float kConnectedPauseUs = 5000000.0f;
constexpr float kIdlePauseUs = 100.0f;

void PutSize(u8* Out, s32 Value)
{
    const u32 Bits = u32(Value);
    for (s32 I = 0; I < kSizeBytes; ++I)
        Out[I] = u8(Bits >> (8 * I));
}

s32 GetSize(const u8* In)
{
    u32 Bits = 0;
    for (s32 I = 0; I < kSizeBytes; ++I)
        Bits |= u32(In[I]) << (8 * I);
    return s32(Bits);
}

bool IsSeparator(char C)
{
    return C == '/' || C == '\\';
}
} // namespace

// ---------------------------------------------------------------------------
// The listener.

void FNetListener::Listen(s32 Port)
{
    delete Socket;
    Socket = GNetwork ? GNetwork->CreatePtpSocket() : nullptr;
    if (Socket && Socket->Listen(Port, 1) < 0)
    {
        delete Socket;
        Socket = nullptr;
    }
}

FAdhocStreamSocket* FNetListener::Accept()
{
    return Socket ? Socket->Accept() : nullptr;
}

// ---------------------------------------------------------------------------
// The link.

FAdhocFileLink::FAdhocFileLink()
{
    ChunkSize = GNetwork ? GNetwork->GetMaxDatagramSize() : 0;
    // Room for the size word before the first file bytes.
    if (ChunkSize <= kSizeBytes) ChunkSize = kSizeBytes + 1;
    Chunk = new u8[size_t(ChunkSize)];
    Request = new u8[size_t(kSizeBytes + ChunkSize)];
}

FAdhocFileLink::~FAdhocFileLink()
{
    delete Connection;
    CloseReader();
    delete Listener;
    delete[] Chunk;
    delete[] Request;
}

void FAdhocFileLink::CloseReader()
{
    if (!Reader) return;
    Reader->Close();
    delete Reader;
    Reader = nullptr;
}

void FAdhocFileLink::DropConnection()
{
    delete Connection;
    Connection = nullptr;
    CloseReader();
    bIdle = 1;
    BytesSent = 0;
    FileSize = 0;
    RequestFill = 0;
}

s32 FAdhocFileLink::Listen(FFileManager* Manager)
{
    // Serving files is a development service.
    if (!GNetFileLinkEnabled) return 0;
    FileManager = Manager;
    delete Listener;
    Listener = new FNetListener;
    Listener->Listen(FILE_LINK_PORT);
    DropConnection();
    return 1;
}

s32 FAdhocFileLink::ConnectToHost(const char* AddressText, s32& Code)
{
    Code = 0;
    if (GFileLinkConnectStep >= 2) return 0;
    auto Fail = [&](s32 Failure)
    {
        delete Connection;
        Connection = nullptr;
        Code = Failure;
        GFileLinkConnectStep = 0;
        return 1;
    };
    // Reading byte code from a peer is a development service.
    if (!GNetFileLinkEnabled) return Fail(-1);
    if (GFileLinkConnectStep == 0)
    {
        HostAddressText = AddressText ? AddressText : "";
        delete Connection;
        Connection = GNetwork ? GNetwork->CreatePtpSocket() : nullptr;
        if (!Connection) return Fail(-1);
        // An unreadable address is all zeros, as the console reads it.
        FNetAddress Host = {};
        Host.Parse(*HostAddressText);
        const s32 Opened =
            Connection->Open(Host, FILE_LINK_PORT, 0, 0, kRetransmitIntervalUs, kRetransmitCount);
        if (Opened < 0) return Fail(Opened);
        GFileLinkConnectStep = 1;
    }
    const s32 Result = Connection->Connect();
    if (Result == 0)
    {
        GFileLinkConnectStep = 2;
        appSleepMicroseconds(kConnectedPauseUs);
        return 1;
    }
    if (Result == 1 || Result == -1) return 0;
    return Fail(Result);
}

bool FAdhocFileLink::SendAll(const void* Data, s32 Length)
{
    const u8* Bytes = static_cast<const u8*>(Data);
    return Pump(Length, kIdlePauseUs,
                [&](s32 Done, s32& Count)
                {
                    // The whole rest: the socket takes what it can.
                    Count = Length - Done;
                    return Connection->Send(Bytes + Done, Count);
                });
}

bool FAdhocFileLink::ReceiveExactly(u8* Buffer, s32 Length)
{
    return Pump(Length, 1.0f,
                [&](s32 Done, s32& Count)
                {
                    // Never more than what is still owed: surplus stays in the stream.
                    Count = Length - Done < ChunkSize ? Length - Done : ChunkSize;
                    return Connection->Recv(Buffer + Done, Count);
                });
}

template <typename F> bool FAdhocFileLink::Pump(s32 Length, float PauseUs, F Step)
{
    host::ClockSource& Clock = host::Clock();
    u64 LastProgress = Clock.NowMicroseconds();
    for (s32 Done = 0; Done < Length;)
    {
        s32 Count = 0;
        if (!Connection || Step(Done, Count) < 0) return false;
        if (Count > 0)
        {
            Done += Count;
            LastProgress = Clock.NowMicroseconds();
            continue;
        }
        if (Clock.NowMicroseconds() - LastProgress >= kFileLinkStallUs) return false;
        appSleepMicroseconds(PauseUs);
    }
    return true;
}

u8* FAdhocFileLink::DownloadFile(const char* Name, s32* Size)
{
    *Size = 0;
    if (!Connection || !Name) return nullptr;
    const size_t NameLength = std::strlen(Name);
    // The server takes names up to one piece less the terminator.
    if (NameLength == 0 || NameLength > size_t(ChunkSize - 1)) return nullptr;

    u8 Word[kSizeBytes];
    PutSize(Word, s32(NameLength));
    if (!SendAll(Word, kSizeBytes) || !SendAll(Name, s32(NameLength)) || !ReceiveExactly(Word, kSizeBytes))
    {
        DropConnection();
        return nullptr;
    }
    const s32 Total = GetSize(Word);
    if (Total == 0) return nullptr;
    // A size the console could not hold is refused before anything is
    // allocated; the rest of that reply cannot be skipped safely.
    if (Total < 0 || Total > kFileLinkMaxFileBytes)
    {
        DropConnection();
        return nullptr;
    }
    u8* Buffer = new (std::nothrow) u8[size_t(Total)];
    if (!Buffer || !ReceiveExactly(Buffer, Total))
    {
        delete[] Buffer;
        DropConnection();
        return nullptr;
    }
    *Size = Total;
    return Buffer;
}

bool FAdhocFileLink::IsServableName(const char* Name)
{
    if (!Name || !Name[0] || IsSeparator(Name[0])) return false;
    // No device prefix ("host0:", "ms0:", "disc0:", ...).
    if (std::strchr(Name, ':')) return false;
    // Components: only the engine's own leading ".." (its data folder above
    // System) may climb.
    bool First = true;
    for (const char* P = Name; *P;)
    {
        const char* End = P;
        while (*End && !IsSeparator(*End))
            ++End;
        const bool Up = End - P == 2 && P[0] == '.' && P[1] == '.';
        if (Up && !First) return false;
        First = false;
        P = *End ? End + 1 : End;
    }
    return true;
}

void FAdhocFileLink::StartUpload(const char* Name)
{
    CloseReader();
    FileSize = 0;
    if (Name[0] != '@' && FileManager && IsServableName(Name))
    {
        Reader = FileManager->CreateFileReader(Name, FILEREAD_Raw, GSilentDevice);
        if (Reader) FileSize = FileManager->FileSize(Name);
    }
    if (Reader && FileSize > 0)
    {
        BytesSent = 0;
        bIdle = 0;
        return;
    }
    CloseReader();
    FileSize = 0;
    u8 Zero[kSizeBytes] = {};
    if (!SendAll(Zero, kSizeBytes)) DropConnection();
}

bool FAdhocFileLink::ReadRequest()
{
    // The length word first, then exactly that many characters: at most one
    // receive for each, so that a following request stays in the stream.
    for (s32 Part = 0; Part < 2; ++Part)
    {
        const bool Header = RequestFill < kSizeBytes;
        s32 Got = Header ? kSizeBytes - RequestFill : kSizeBytes + GetSize(Request) - RequestFill;
        if (Connection->Recv(Request + RequestFill, Got) < 0)
        {
            DropConnection();
            return false;
        }
        RequestFill += Got;
        if (RequestFill < kSizeBytes) return false;
        const s32 NameLength = GetSize(Request);
        if (NameLength <= 0 || NameLength > ChunkSize - 1)
        {
            // Not a request this link can read: refuse it and leave the stream.
            u8 Zero[kSizeBytes] = {};
            SendAll(Zero, kSizeBytes);
            DropConnection();
            return false;
        }
        if (RequestFill == kSizeBytes + NameLength)
        {
            Request[RequestFill] = 0;
            RequestFill = 0;
            return true;
        }
        if (!Header) return false;
    }
    return false;
}

void FAdhocFileLink::ServeTick()
{
    if (Listener && !Connection) Connection = Listener->Accept();
    if (!Connection)
    {
        appSleepMicroseconds(kIdlePauseUs);
        return;
    }
    if (bIdle || BytesSent >= FileSize)
        appSleepMicroseconds(kIdlePauseUs);
    else
    {
        const s32 Header = BytesSent == 0 ? kSizeBytes : 0;
        const s32 Left = FileSize - BytesSent;
        const s32 Room = ChunkSize - kSizeBytes;
        const s32 Bytes = Left < Room ? Left : Room;
        if (Header) PutSize(Chunk, FileSize);
        Reader->Serialize(Chunk + Header, Bytes);
        if (!SendAll(Chunk, Header + Bytes))
        {
            DropConnection();
            return;
        }
        BytesSent += Bytes;
    }
    if (BytesSent != 0 && BytesSent == FileSize)
    {
        Connection->Flush();
        BytesSent = 0;
        bIdle = 1;
        CloseReader();
    }
    // A new request is read only between files: the requester sends one
    // after the previous file has arrived, and a request in the middle of a
    // file would cut it.
    if (bIdle && Connection && ReadRequest())
        StartUpload(reinterpret_cast<const char*>(Request + kSizeBytes));
}
