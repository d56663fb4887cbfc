// Fuzz target: the bytes a file link reads from its peer. The first byte picks
// the side. Requesting side: the rest is the server's reply to one download,
// delivered in pieces whose sizes come from the input (a size byte, then that
// many bytes). Serving side: the same way, the requests the server reads,
// with a tick after each piece, over a few small files.
#include "core/tests/support/memory_file_manager.h"
#include "engine/runtime/adhoc_file_link.h"
#include "engine/runtime/tests/support/adhoc_switchboard.h"
#include "fuzz/support/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// A stream that hands out the input's pieces and swallows what is sent; past
// the input the peer has gone.
class FFuzzStream final : public FAdhocStreamSocket
{
public:
    explicit FFuzzStream(FFuzzInput& InInput) : Input(InInput) {}
    s32 Flush() override { return 0; }
    s32 Send(const void*, s32&) override { return 0; }
    s32 Recv(void* Buffer, s32& Length) override
    {
        if (Pending == 0)
        {
            if (Input.Left() == 0)
            {
                Length = 0;
                return -1;
            }
            Pending = Input.Byte();
        }
        size_t Taken = 0;
        const uint8_t* Bytes = Input.Take(size_t(Pending < Length ? Pending : Length), Taken);
        if (Taken) std::memcpy(Buffer, Bytes, Taken);
        Pending = Taken ? Pending - s32(Taken) : 0;
        Length = s32(Taken);
        return 0;
    }
    s32 Open(const FNetAddress&, s32, s32, s32, s32, s32) override { return 0; }
    s32 Connect() override { return 0; }
    s32 Listen(s32, s32) override { return 0; }
    FAdhocStreamSocket* Accept() override { return nullptr; }
    void Close() override {}

private:
    FFuzzInput& Input;
    s32 Pending = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static host::ManualClock Clock;
    host::SetClock(&Clock);
    FFuzzCore Core;
    FuzzGuarded(
        [&]
        {
            FFuzzInput In(Data, Size);
            const bool Serving = In.Byte() & 1;
            FAdhocSwitchboard Board;
            FSwitchboardNetwork Network(Board, 1);
            FAdhocNetwork* SavedNetwork = GNetwork;
            GNetwork = &Network;
            const s32 SavedEnabled = GNetFileLinkEnabled;
            GNetFileLinkEnabled = 1;
            {
                FAdhocFileLink Link;
                Link.Connection = new FFuzzStream(In);
                if (Serving)
                {
                    FMemoryFileManager Files;
                    Files.Files["A.u"] = std::vector<u8>(3000, 0x41);
                    Files.Files["..\\Maps\\B.vnt"] = std::vector<u8>(7, 0x42);
                    Files.Files["Empty.u"] = {};
                    Link.FileManager = &Files;
                    for (int Tick = 0; Tick < 64 && Link.Connection && (In.Left() || !Link.bIdle); ++Tick)
                        Link.ServeTick();
                    delete Link.Connection;
                    Link.Connection = nullptr;
                }
                else
                {
                    s32 Got = 0;
                    u8* File = Link.DownloadFile("A.u", &Got);
                    if (File && Got > 0) (void)File[Got - 1];
                    delete[] File;
                }
            }
            GNetFileLinkEnabled = SavedEnabled;
            GNetwork = SavedNetwork;
        });
    return 0;
}
