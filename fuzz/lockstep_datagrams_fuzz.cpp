// Fuzz target: datagrams from the ad hoc network as the lockstep object
// receives them. The first byte picks the object's state, the second how the
// session stands (master or not, a known peer, preset peers); then each
// datagram is a 2-byte length (bit 15: frame-data port, else control port)
// and its bytes, delivered from the peer or (bit 14) from a stranger, and
// followed by a poll and, in game, the frame exchange's reading of the
// packet. The object's match value is 0x4C4F434B ("KCOL" in the bytes).
#include "engine/runtime/pad_data.h"
#include "engine/runtime/tests/support/adhoc_switchboard.h"
#include "fuzz/support/fuzz_support.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static host::ManualClock Clock;
    host::SetClock(&Clock);
    FFuzzCore Core;
    FuzzGuarded(
        [&]
        {
            FFuzzInput In(Data, Size);
            const s32 State = In.Byte() % 7;
            const u8 Setup = In.Byte();

            FAdhocSwitchboard Board;
            FSwitchboardNetwork Self(Board, 1), Peer(Board, 2), Stranger(Board, 3);
            FNetSession Session{};
            ResetTestSession(Session, "FUZZIDENTITY");
            Session.bPresetPeers = (Setup & 4) ? 1 : 0;
            FNetPeer* Local = Session.AddPeer();
            Local->SetAddress(Self.Local);
            Local->SetMaster(Setup & 1);
            if (Setup & 2)
            {
                FNetPeer* Remote = Session.AddPeer();
                if (!(Setup & 8)) Remote->SetAddress(Peer.Local);
                Remote->SetMaster(!(Setup & 1));
            }
            u8 Image[NET_SESSION_IMAGE_SIZE];
            FNetConsoleScope Scope(&Session, &Self, nullptr);
            u8* SavedImage = GNetworkGameImage;
            GNetworkGameImage = Image;

            FLockstepSync Sync;
            // A fixed value, so that inputs can carry it back.
            Sync.MatchValue = 0x4C4F434Bu;
            OpenSwitchboardChannels(Sync, Self);
            Sync.SetState(State);
            FPadData Pad = {};
            while (In.Left() >= 2)
            {
                const u32 Header = u32(In.Byte()) | (u32(In.Byte()) << 8);
                size_t Length = 0;
                const uint8_t* Bytes = In.Take(Header & 0x3FFF, Length);
                const FNetAddress& From = (Header & 0x4000) ? Stranger.Local : Peer.Local;
                Board.Inject(From, Self.Local, (Header & 0x8000) ? NET_DATA_PORT : NET_CONTROL_PORT,
                             std::vector<u8>(Bytes, Bytes + Length));
                Sync.Poll();
                Sync.ReadFrameInput(Pad, nullptr);
                Sync.WriteFrameInput(Pad, nullptr);
                Sync.Frame++;
                Clock.Advance(50000);
            }
            GNetworkGameImage = SavedImage;
        });
    return 0;
}
