/*
 * Records what one GE list reads from console memory, together with the registers it started from,
 * and plays such a recording back. CaptureListBegins counts lists and starts at the chosen one,
 * NoteCaptureRead gathers spans in the shared GCapture, and CaptureListEnds packs them with
 * SerializeCapture and writes the file. For playback, ParseCapture unpacks and checks the bytes,
 * then LoadCaptureMemory must fill memory before RunCapture restores the registers and runs the
 * list. The recording state lives in plain globals, so it belongs to one thread at a time.
 */
#include "platform/host/ge/ge_capture.h"

#include "platform/host/ge/ge_draw.h"
#include "platform/host/ge/ge_executor.h"
#include "platform/host/display/psp_ge.h"

#include <zlib.h>

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host::ge
{
// True from the start of the chosen list to its matching end. NoteCaptureRead does not test it;
// spans noted at other times are dropped when a recording starts.
bool GCapturing = false;

namespace
{
constexpr char kMagic[8] = {'G', 'E', 'C', 'A', 'P', 'T', '1', '\n'};
// A recorded list is a frame's work: far below this. (Below the gap between
// video and main memory too, so a span that starts and ends in console
// memory lies wholly in one of them.)
constexpr size_t kMostBytes = 32u << 20;

struct CaptureTarget
{
    const char* File = nullptr;
    uint32_t List = 100;
    // Set once a target is known, from the environment or from SetCaptureTarget, so a target set
    // in code is not overwritten by the environment at the first list.
    bool Read = false;
};
CaptureTarget GTarget;
uint32_t GListsBegun = 0;
Capture GCapture;
uint32_t GCaptureDepth = 0; // lists running inside the captured one's span

void ReadTarget()
{
    SetCaptureTarget(std::getenv("HALVORN_GE_CAPTURE"),
                     ParseCaptureList(std::getenv("HALVORN_GE_CAPTURE_LIST")));
}

void Put32(CaptureBytes& Out, uint32_t V)
{
    // Lowest byte first, whatever the host's own order, to match Take32: 0x08800000 is stored as
    // 00 00 80 08.
    for (int Shift = 0; Shift < 32; Shift += 8)
        Out.push_back(uint8_t(V >> Shift));
}

struct Reader
{
    const uint8_t* At;
    size_t Left;
    // With fewer than four bytes left it returns false and leaves V and the position as they were.
    bool Take32(uint32_t& V)
    {
        if (Left < 4) return false;
        V = uint32_t(At[0]) | uint32_t(At[1]) << 8 | uint32_t(At[2]) << 16 | uint32_t(At[3]) << 24;
        At += 4, Left -= 4;
        return true;
    }
};

// The span lies wholly in console memory.
bool InConsoleMemory(uint32_t Address, size_t Bytes)
{
    // Bytes > 0 comes first so that Bytes - 1 cannot wrap. The 64-bit sum refuses spans that run
    // past the top of the address space: 0xFFFFFFF0 with 0x20 bytes would end at 0x10000000F,
    // though the 32-bit address of its last byte wraps to 0xF.
    return Bytes > 0 && Bytes <= kMostBytes && GeToHost(Address) &&
           GeToHost(uint32_t(Address + (Bytes - 1))) && uint64_t(Address) + Bytes - 1 <= 0xFFFFFFFFu;
}
// The matrix cursors of a register file lie inside their matrices, as every
// list leaves them: a recording from elsewhere may say anything.
bool RegistersInRange(const uint8_t* Bytes)
{
    Registers File;
    std::memcpy(static_cast<void*>(&File), Bytes, sizeof(File));
    return File.WorldIndex < 12 && File.ViewIndex < 12 && File.ProjectionIndex < 16 &&
           File.TextureIndex < 12 && File.BoneIndex < 96;
}
} // namespace

// The whole text must be a number from 1 to 0x7FFFFFFF; anything else gives 100. So "7" gives 7,
// while "7x", "0", "-3" and an empty text give 100. errno is cleared first because strtol sets it
// on overflow but does not reset it.
uint32_t ParseCaptureList(const char* Text)
{
    if (!Text) return 100;
    char* End = nullptr;
    errno = 0;
    const long N = std::strtol(Text, &End, 10);
    return End != Text && *End == 0 && errno == 0 && N > 0 && N <= 0x7FFFFFFF ? uint32_t(N) : 100;
}

// Drops a recording in progress and restarts the count, so List is counted from this call,
// starting at 1. File is kept as a pointer, not copied, and must stay valid until the recording
// has been written.
void SetCaptureTarget(const char* File, uint32_t List)
{
    GTarget.Read = true;
    GTarget.File = File;
    GTarget.List = List;
    GListsBegun = 0;
    GCapturing = false;
    GCapture = Capture{};
}

// Spans stay in the order they were first read, and LoadCaptureMemory relies on that. Memory that
// changed between two reads is kept as a second span with the same address, and only the newest
// span is extended, so later bytes never slip in ahead of earlier ones. Empty reads and reads with
// either end outside console memory are left out.
void NoteCaptureRead(uint32_t Address, uint32_t Bytes)
{
    if (Bytes == 0) return;
    const auto* From = static_cast<const uint8_t*>(GeToHost(Address));
    if (!From || !GeToHost(Address + Bytes - 1)) return;
    // A texture drawn again reads what was read before: kept once.
    for (const CapturedSpan& S : GCapture.Spans)
        if (S.Address == Address && S.Bytes.size() == Bytes && std::memcmp(S.Bytes.data(), From, Bytes) == 0)
            return;
    // Reads that go on where the last one ended (a list's commands) extend it.
    if (!GCapture.Spans.empty())
    {
        CapturedSpan& Last = GCapture.Spans.back();
        if (Last.Address + Last.Bytes.size() == Address)
        {
            Last.Bytes.insert(Last.Bytes.end(), From, From + Bytes);
            return;
        }
    }
    GCapture.Spans.push_back({Address, CaptureBytes(From, From + Bytes)});
}

void CaptureListBegins(uint32_t Address)
{
    if (!GTarget.Read) ReadTarget();
    if (!GTarget.File || !*GTarget.File) return;
    // Lists begun during a recording belong to it: they raise the depth instead of the count, so
    // that their ends do not close the recording early.
    if (GCapturing)
    {
        ++GCaptureDepth;
        return;
    }
    // The count goes on past the target, so the equality holds for that one list and later lists
    // are not recorded.
    if (++GListsBegun != GTarget.List) return;
    GCapture = Capture{};
    GCapture.ListAddress = Address;
    const auto* Registers = reinterpret_cast<const uint8_t*>(&Regs());
    GCapture.StartRegisters.assign(Registers, Registers + sizeof(host::ge::Registers));
    GCapturing = true;
    GCaptureDepth = 0;
}

void CaptureListEnds()
{
    if (!GCapturing) return;
    if (GCaptureDepth > 0)
    {
        --GCaptureDepth;
        return;
    }
    GCapturing = false;
    const CaptureBytes Stored = SerializeCapture(GCapture);
    if (FILE* F = std::fopen(GTarget.File, "wb"))
    {
        const bool Written = std::fwrite(Stored.data(), 1, Stored.size(), F) == Stored.size();
        std::fclose(F);
        std::fprintf(stderr, "host GE: list %u recorded in %s%s\n", GTarget.List, GTarget.File,
                     Written ? "" : " (the write failed)");
    }
    else
        std::fprintf(stderr, "host GE: cannot write the recorded list to %s\n", GTarget.File);
    GCapture = Capture{};
}

// The result is the magic, the unpacked size and a zlib stream. The stream holds the list address,
// the register size and bytes, the span count, and then address, size and bytes for each span.
// ParseCaptureBody reads the same order, so both must change together. A failed compression gives
// an empty result.
CaptureBytes SerializeCapture(const Capture& C)
{
    CaptureBytes Raw;
    Put32(Raw, C.ListAddress);
    Put32(Raw, uint32_t(C.StartRegisters.size()));
    Raw.insert(Raw.end(), C.StartRegisters.begin(), C.StartRegisters.end());
    Put32(Raw, uint32_t(C.Spans.size()));
    for (const CapturedSpan& S : C.Spans)
    {
        Put32(Raw, S.Address);
        Put32(Raw, uint32_t(S.Bytes.size()));
        Raw.insert(Raw.end(), S.Bytes.begin(), S.Bytes.end());
    }
    uLongf Packed = compressBound(uLong(Raw.size()));
    CaptureBytes Out(kMagic, kMagic + sizeof(kMagic));
    Put32(Out, uint32_t(Raw.size()));
    const size_t Head = Out.size();
    // Room for the worst case is made first; compress2 then sets Packed to the size really used
    // and the second resize cuts off the rest.
    Out.resize(Head + Packed);
    if (compress2(Out.data() + Head, &Packed, Raw.data(), uLong(Raw.size()), 9) != Z_OK) return {};
    Out.resize(Head + Packed);
    return Out;
}

bool ParseCapture(const uint8_t* Data, size_t Size, Capture& Out)
{
    Out = Capture{};
    if (Size < sizeof(kMagic) + 4 || std::memcmp(Data, kMagic, sizeof(kMagic)) != 0) return false;
    Reader Head{Data + sizeof(kMagic), Size - sizeof(kMagic)};
    uint32_t RawSize = 0;
    // The size comes from the file, so it is limited before memory of that size is allocated.
    if (!Head.Take32(RawSize) || RawSize > kMostBytes) return false;
    CaptureBytes Raw(RawSize);
    uLongf Unpacked = RawSize;
    if (uncompress(Raw.data(), &Unpacked, Head.At, uLong(Head.Left)) != Z_OK || Unpacked != RawSize)
        return false;
    return ParseCaptureBody(Raw.data(), Raw.size(), Out);
}

// On false, Out may hold the part read so far, so callers must go by the result.
bool ParseCaptureBody(const uint8_t* Data, size_t Size, Capture& Out)
{
    Out = Capture{};
    Reader R{Data, Size};
    uint32_t RegisterBytes = 0, Spans = 0;
    if (!R.Take32(Out.ListAddress) || !R.Take32(RegisterBytes)) return false;
    // Registers from another build of the GE cannot be put back.
    if (RegisterBytes != sizeof(Registers) || R.Left < RegisterBytes) return false;
    Out.StartRegisters.assign(R.At, R.At + RegisterBytes);
    R.At += RegisterBytes, R.Left -= RegisterBytes;
    if (!RegistersInRange(Out.StartRegisters.data())) return false;
    if (!R.Take32(Spans)) return false;
    for (uint32_t I = 0; I < Spans; ++I)
    {
        CapturedSpan S;
        uint32_t Bytes = 0;
        // The length is checked against what is left before any bytes are copied, so a false size
        // cannot lead the read past the end of Data.
        if (!R.Take32(S.Address) || !R.Take32(Bytes) || Bytes > R.Left) return false;
        if (!InConsoleMemory(S.Address, Bytes)) return false;
        S.Bytes.assign(R.At, R.At + Bytes);
        R.At += Bytes, R.Left -= Bytes;
        Out.Spans.push_back(std::move(S));
    }
    // Bytes left over after the last span refuse the recording, and the list address must have
    // room for at least one four-byte command.
    return R.Left == 0 && InConsoleMemory(Out.ListAddress, 4);
}

bool LoadCaptureMemory(const Capture& C)
{
    // Goes from the last span to the first so that, where spans overlap, the bytes read earliest
    // are left in memory. If an address was read as A and later as B, B is written first and A
    // over it, which is what the list found at its start.
    for (size_t I = C.Spans.size(); I-- > 0;)
    {
        const CapturedSpan& S = C.Spans[I];
        if (!InConsoleMemory(S.Address, S.Bytes.size())) return false;
        std::memcpy(GeToHost(S.Address), S.Bytes.data(), S.Bytes.size());
    }
    return true;
}

bool RunCapture(const Capture& C, size_t Limit)
{
    if (C.StartRegisters.size() != sizeof(Registers)) return false;
    std::memcpy(static_cast<void*>(&Regs()), C.StartRegisters.data(), sizeof(Registers));
    // The registers were just replaced by a plain copy and not by list commands, so the change has
    // to be announced before the list runs.
    StateChanged();
    ListContext List;
    List.Pc = C.ListAddress;
    // True only if the list reached its end; stopping for another reason, such as the limit, gives
    // false.
    return RunListCommands(List, Limit) == RunEnd::Ended;
}
} // namespace host::ge
