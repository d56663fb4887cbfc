// The software graphics engine: executes display lists as the console's GE
// does and draws into video memory at the console's addresses, in the frame
// buffer's own pixel format. It is deterministic (the same list over the same
// memory gives the same pixels) and synchronous: a list runs when the queue
// reaches it, up to its stall address, inside the call that queued or moved
// it on, so a sync that follows finds it drawn.
//
// One executor holds the GE's registers, which persist from list to list as
// on the console; a list carries its own program counter and call stack.
// Commands it does not carry out are counted and named once on standard
// error, never dropped silently.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::ge
{
// Where a list is in its execution.
struct ListContext
{
    uint32_t Pc = 0;    // GE address of the next command
    uint32_t Stall = 0; // stop before this address (0: none)
    // CALL saves the return address and the offset register (two levels on
    // the console; deeper nesting is allowed here, as in the decoder).
    uint32_t ReturnPc[32] = {};
    uint32_t ReturnOffset[32] = {};
    uint32_t Depth = 0;
    bool Finished = false; // FINISH was seen
    uint32_t Signals = 0;  // SIGNAL commands executed
    bool Begun = false;    // its first command has run
};

enum class RunEnd
{
    Ended,   // END: the list is done
    Stalled, // reached the stall address; an update moves it on
    Broken,  // left console memory, RET without CALL, or ran past the limit
};

// Runs Context's list from its program counter; at most Limit commands.
RunEnd RunListCommands(ListContext& Context, size_t Limit = size_t(1) << 24);

// Forgets every register (power-on state): tests and a new GE session.
void ResetGeRegisters();

// Counters for tests and benchmarks.
struct GeCounters
{
    uint64_t Commands = 0;
    uint64_t Primitives = 0;    // PRIM commands drawn
    uint64_t Triangles = 0;     // triangles set up (after culling and clipping)
    uint64_t Pixels = 0;        // fragments that reached the tests
    uint64_t Unimplemented = 0; // commands counted as not carried out
    uint64_t Decodings = 0;     // textures decoded into a copy for filtered spans
};
GeCounters& Counters();
// How often each command number was not carried out (for tests).
uint64_t UnimplementedCount(uint8_t Op);
} // namespace host::ge
