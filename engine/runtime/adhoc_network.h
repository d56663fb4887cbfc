// What the network game asks of the console's ad hoc transport: the network
// manager (groups, connection, sockets), its datagram sockets and its stream
// sockets (the file link's).
// The console layer installs its manager in GNetwork before the engine
// starts; the engine never sees more of it than these slots. Also the
// launcher services the network device calls (the relaunch) and the hook
// through which it reads the game's player controllers.
//
// Costs: nothing here but interfaces and a few global pointers.
#pragma once

#include "core/containers/string.h"
#include "engine/runtime/net_session.h"
#include "engine/world/controller.h"

class AActor;

// A datagram socket of the ad hoc transport. Results: 0 or more on success,
// negative on failure (every result turns negative once the group is lost).
class FAdhocDatagramSocket
{
public:
    virtual ~FAdhocDatagramSocket() = default; // 0
    // Opens the socket on a port of this console, with an 8192-byte receive buffer.
    virtual s32 Create(s32 Port) = 0; // 1
    // Never blocks: Length (in: the room in Buffer) becomes the received
    // length, 0 when nothing is waiting, -1 when the datagram waiting was
    // longer than the room (it is dropped, so it cannot hold up the queue);
    // Sender, when given, gets its address.
    virtual s32 Recv(void* Buffer, s32& Length, FNetAddress* Sender) = 0; // 2
    // One datagram to the address and port.
    virtual s32 Send(const FNetAddress& Destination, s32 Port, const void* Data, s32 Length) = 0; // 3
    virtual void Close() = 0;                                                                     // 4
};

// A stream socket of the ad hoc transport. Results as for datagrams: 0 or
// more on success, negative on failure, negative for everything once the
// group is lost.
class FAdhocStreamSocket
{
public:
    virtual ~FAdhocStreamSocket() = default; // 0
    // Waits up to one second until the sent bytes have left.
    virtual s32 Flush() = 0; // 1
    // Length: in the bytes to send, out the bytes taken.
    virtual s32 Send(const void* Data, s32& Length) = 0; // 2
    // Waits up to 100 microseconds; Length (in: the room) becomes the bytes
    // received, 0 when none arrived.
    virtual s32 Recv(void* Buffer, s32& Length) = 0; // 3
    // A connection towards the peer's port from LocalPort (0: any) with a
    // 20000-byte buffer and the retransmission interval (microseconds) and count.
    virtual s32 Open(const FNetAddress& Peer, s32 PeerPort, s32 LocalPort, s32 Unused, s32 RetransmitInterval,
                     s32 RetransmitCount) = 0; // 4
    // Never waits: 0 connected, 1 in progress, -1 a transient refusal, else
    // the failure.
    virtual s32 Connect() = 0;                          // 5
    virtual s32 Listen(s32 LocalPort, s32 Backlog) = 0; // 6
    // The next incoming connection, or null when none is waiting.
    virtual FAdhocStreamSocket* Accept() = 0; // 7
    virtual void Close() = 0;                 // 8
};

// The ad hoc network manager, as the engine calls it.
class FAdhocNetwork
{
public:
    virtual ~FAdhocNetwork() = default;
    virtual void Term() = 0;                               // 1: unloads the network modules
    virtual void Tick() = 0;                               // 2: once a frame
    virtual FAdhocStreamSocket* CreatePtpSocket() = 0;     // 3: new, unopened; null without memory
    virtual FAdhocDatagramSocket* CreatePdpSocket() = 0;   // 4: new, unopened, never null
    virtual void GetGroupList(TArray<FString>& Names) = 0; // 5: groups of the last scan, not "g..."
    virtual s32 CreateNetwork(const char* Name) = 0;       // 6: non-zero when started
    virtual s32 JoinNetwork(const char* Name) = 0;         // 7: non-zero when started
    virtual s32 ScanNetwork() = 0;                         // 9
    virtual s32 GetSharingStatus() = 0;                    // 12: -1 when not running
    virtual s32 ConsumeConnected() = 0;                    // 14: 1 once after connecting
    virtual s32 IsWlanSwitchOn() = 0;                      // 18
    virtual void QuitNetwork() = 0;                        // 19: leaves the group
    virtual s32 GetMaxDatagramSize() = 0;                  // 20
    virtual const FNetAddress& GetLocalAddress() = 0;      // this console's, once connected
    virtual const FNetAddress& GetBroadcastAddress() = 0;  // six 0xFF once connected
    virtual s32 GetErrorWord() = 0;                        // 0, or 1 to 6 for a failure
    // Blocks until a datagram waits on one of the Count sockets, a control
    // event came, or TimeoutUs passed on the host clock; a clock that only
    // moves when waited on (tests) moves at most NET_WAIT_STEP_US per call,
    // so callers wait again until their own deadline.
    virtual void WaitForDatagrams(FAdhocDatagramSocket* const* Sockets, s32 Count, u32 TimeoutUs) = 0;
};

// How far one wait for datagrams moves a clock that only moves when waited on.
constexpr u32 NET_WAIT_STEP_US = 80;

// The manager the console layer installed; null before.
extern FAdhocNetwork* GNetwork;

// The frame exchange clears the scene hold (bCheatButtonsOnly) on the lock release.
constexpr u32 NET_SCENE_HOLD_FLAG = PLAYER_CheatButtonsOnly;

// The network trace and profiling hooks: nothing installs them in this
// build, so the getters answer null and the others do nothing. The launcher's
// loops and the frame barrier call them.
extern void* GNetTraceHook;
extern void* GNetProfileHook;
void* GetNetTraceHook();
s32 NetTraceHookIsOpen();
void* GetNetProfileHook();
void NetProfileHookTick();
