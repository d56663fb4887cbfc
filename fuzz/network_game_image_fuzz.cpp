// Fuzz target: the network game image of the communication structure, which
// the other program wrote before a network relaunch, read into the session:
// the session never counts more peers than it holds, names stay capped, and
// a refused image leaves none of its names behind.
#include "core/containers/array.h"
#include "core/io/archive.h"
#include "engine/runtime/net_session.h"
#include "fuzz/support/fuzz_archive.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/psp/launcher/launcher_startup.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FuzzStartEngineHeap("network_game_image_fuzz");
    static FNetSession Session;
    Session.Reset();
    Session.GameName.Empty();
    for (FNetPeer& Peer : Session.Peers)
        Peer.Reset();
    TArray<u8> Bytes;
    FuzzBytes(Bytes, Data, Size);
    FArrayReader Reader(Bytes);
    SerializeNetworkGameState(Reader, Session);
    if (Session.PeerCount < 0 || Session.PeerCount > 2) __builtin_trap();
    // The image's first word is its peer count: outside 0 to 2, or a record
    // cut short, it is refused.
    s32 StoredPeers = -1;
    if (Size >= 4) std::memcpy(&StoredPeers, Data, 4);
    const bool Refused = Reader.Error || StoredPeers < 0 || StoredPeers > 2;
    if (Refused && (Session.PeerCount != 0 || Session.GameName.Len() || Session.Peers[0].PlayerName.Len() ||
                    Session.Peers[1].PlayerName.Len()))
        __builtin_trap();
    if (Session.GameName.Len() > NET_NAME_MAX) __builtin_trap();
    for (s32 Index = 0; Index < Session.PeerCount; ++Index)
        if (Session.Peers[Index].PlayerName.Len() > NET_NAME_MAX) __builtin_trap();
    return 0;
}
