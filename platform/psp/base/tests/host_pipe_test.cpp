// The host tuning-tool pipe over an in-process duplex buffer: the start-up
// exchange, the commands the tool sends, the camera-zone report, and the
// pipe's failures, which close it.
#include "platform/psp/base/host_pipe.h"

#include "core/base/launcher_services.h"
#include "core/base/little_endian.h"
#include "core/tests/support/fatal_check.h"
#include "core/tests/support/object_fixture.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "engine/world/tests/support/test_level.h"
#include "platform/psp/render/render_interface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace
{
// The pipe as two byte queues; reads return what is there.
class FDuplexPipe : public FDialerPipeIo
{
public:
    // The path is kept for the test to compare and OpenResult is handed back unchanged, so a test
    // chooses the handle, or a failure with -1.
    s32 Open(const char* Path) override
    {
        OpenedPath = Path;
        return OpenResult;
    }
    s32 Read(s32, void* Data, u32 Size) override
    {
        // A set error is returned before the queue is touched, so bytes already sent stay queued.
        if (ReadError) return ReadError;
        u32 Count = 0;
        // Stops at whichever comes first, the asked size or an empty queue. An empty queue
        // therefore reads as 0 and a cut-off record as a short count, never as an error.
        for (; Count < Size && !ToConsole.empty(); ++Count)
        {
            static_cast<u8*>(Data)[Count] = ToConsole.front();
            ToConsole.pop_front();
        }
        return s32(Count);
    }
    s32 Write(s32, const void* Data, u32 Size) override
    {
        // One byte less than asked is reported and nothing is stored. A three-byte message thus
        // reports 2, the number the write-error line prints.
        if (ShortWrite) return s32(Size) - 1;
        const u8* Bytes = static_cast<const u8*>(Data);
        ToTool.insert(ToTool.end(), Bytes, Bytes + Size);
        return s32(Size);
    }
    void Close(s32) override { ++Closes; }

    // Queues one eight-byte record, command word first, both words little-endian. The command's
    // high half picks a zone, counted from 1, with 0 for the global values; the low half is the
    // value number. Nothing is applied until PollDialerPipe() runs.
    void Send(u32 Command, u32 Value)
    {
        u8 Record[8];
        appWriteLittleU32(Record, Command);
        appWriteLittleU32(Record + 4, Value);
        ToConsole.insert(ToConsole.end(), Record, Record + 8);
    }
    // The messages written so far, without their length bytes; a length
    // byte that does not match the bytes is a test failure.
    std::vector<std::vector<u8>> Messages() const
    {
        std::vector<std::vector<u8>> Out;
        for (size_t At = 0; At < ToTool.size();)
        {
            // The length counts only the bytes after it, so the next message starts at At + 1 +
            // Length.
            const size_t Length = ToTool[At];
            EXPECT_LE(At + 1 + Length, ToTool.size()) << "a message runs past the bytes written";
            // The end is clamped because EXPECT_LE does not stop the loop: an overlong length must
            // fail the test, not read past the buffer. At then lands beyond the end and the loop
            // finishes.
            Out.emplace_back(ToTool.begin() + At + 1,
                             ToTool.begin() + std::min(At + 1 + Length, ToTool.size()));
            At += 1 + Length;
        }
        return Out;
    }

    s32 OpenResult = 7;
    s32 ReadError = 0;
    bool ShortWrite = false;
    int Closes = 0;
    std::string OpenedPath;
    std::vector<u8> ToTool;
    std::deque<u8> ToConsole;
};

// The print hook's lambda captures nothing, so it reaches the running fixture's Lines through this
// pointer. TearDown() removes the hook before Lines is destroyed.
std::vector<std::string>* GPipeDebugLines = nullptr;

class HostPipe : public ObjectSystemTest
{
protected:
    // The base set-up comes first because the package, level and engine made here are objects of
    // its system. The engine and pipe globals are saved before being replaced, so that TearDown()
    // can put them back.
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        UObject* Package = UObject::FindOrCreatePackage(nullptr, FName::FromText("PipeTests", 1));
        Builder = std::make_unique<FTestLevelBuilder>(Package, "");
        Engine = new (Package, FName::FromText("PipeEngine", 1)) UFakeEngine;
        Engine->Level = Builder->Level;
        SavedEngine = GGameEngine;
        GGameEngine = Engine;
        SavedIo = GDialerPipeIo;
        GDialerPipeIo = &Pipe;
        GPipeDebugLines = &Lines;
        GDebugPrintHook = [](const char* Text) { GPipeDebugLines->push_back(Text); };
    }
    void TearDown() override
    {
        // The handle is reset directly and not through ConnectDialer(), so tear-down neither
        // closes the fake pipe nor prints. The zone globals may point at actors of this test's
        // level and are cleared before that level goes.
        GDialerPipe = -1;
        GDialerConnected = 0;
        GDialerLastZone = nullptr;
        GDialerZoneCount = 0;
        GDialerSkyZone = nullptr;
        GDebugPrintHook = nullptr;
        GDialerPipeIo = SavedIo;
        GGameEngine = SavedEngine;
        // Released by hand because fixture members outlive TearDown(), and the builder must not
        // outlast the object system it built in.
        Builder.reset();
        ObjectSystemTest::TearDown();
    }
    // Matches a whole printed line, its trailing newline included.
    bool Printed(const std::string& Line) const
    {
        return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
    }

    FDuplexPipe Pipe;
    std::vector<std::string> Lines;
    std::unique_ptr<FTestLevelBuilder> Builder;
    UFakeEngine* Engine = nullptr;
    UGameEngine* SavedEngine = nullptr;
    FDialerPipeIo* SavedIo = nullptr;
};

class AZonePipeTest : public TNeutralActorSlots<AZoneInfo>
{
    DECLARE_CLASS(AZonePipeTest, AZoneInfo, 0, Core)
public:
    AZonePipeTest() {}
};

class ASkyZonePipeTest : public TNeutralActorSlots<ASkyZoneInfo>
{
    DECLARE_CLASS(ASkyZonePipeTest, ASkyZoneInfo, 0, Core)
public:
    ASkyZonePipeTest() {}
};

TEST_F(HostPipe, StartUpSendsTheStateThenTheZonesByNumber)
{
    Builder->Info->AmbientBrightness = 11;
    Builder->Info->AmbientHue = 22;
    Builder->Info->AmbientSaturation = 33;
    Builder->AddActor("Filler"); // index 1 is never a zone
    // The zones are added out of order on purpose. "ZoneInfo_" is nine characters, so the numbers
    // are 12, 2 and 0 and the list must come out as 0, 2, 12; sorting by text would put 12 before
    // 2.
    AZoneInfo* Third = Builder->AddActor<AZonePipeTest>("ZoneInfo_12");
    Builder->AddActor<ASkyZonePipeTest>("SkyZone_1");
    AZoneInfo* First = Builder->AddActor<AZonePipeTest>("ZoneInfo_2");
    AZoneInfo* Short = Builder->AddActor<AZonePipeTest>("Zone"); // no number: 0
    First->NearDistance = 100;
    First->FarDistance = -2;
    First->ZoneFlags = 0x4 | 0x1;
    First->AmbientBrightness = 1;
    First->AmbientHue = 2;
    First->AmbientSaturation = 3;
    First->FogColor = FColor{0x10, 0x20, 0x30, 0x40};
    First->FogNear = 1.5f;
    First->FogFar = 300.0f;

    ConnectDialer(true);
    EXPECT_EQ(Pipe.OpenedPath, "host0:\\\\.\\pipe\\qelpipe");
    EXPECT_EQ(GDialerPipe, 7);
    EXPECT_EQ(GDialerConnected, 1);
    EXPECT_TRUE(Printed("Connected to PSPDialer (Ver 3)\n"));
    EXPECT_EQ(GDialerSkyZone->GetFName(), FName::FromText("SkyZone_1", 0));

    const auto Messages = Pipe.Messages();
    // One state message and three zones: the sky zone is kept in GDialerSkyZone and gets no
    // message of its own.
    ASSERT_EQ(Messages.size(), 4u);
    const std::vector<u8>& State = Messages[0];
    // One kind byte, the state block, then the path with its terminating zero. The kind byte is 0
    // for the state, 1 for a zone and 2 for a camera-zone report.
    ASSERT_EQ(State.size(), 1u + kDialerStateSize + std::strlen("PipeTests") + 1);
    EXPECT_EQ(State[0], 0);
    EXPECT_EQ(appReadLittleU32(&State[1]), 3u) << "the version word";
    // The added 1 skips the kind byte; 91 and 93 are offsets inside the state block, where the
    // level's ambient brightness and saturation sit.
    EXPECT_EQ(State[1 + 91], 11);
    EXPECT_EQ(State[1 + 93], 33);
    EXPECT_STREQ(reinterpret_cast<const char*>(&State[1 + kDialerStateSize]), "PipeTests")
        << "the level's path cut at its first '.'";

    // Sorted by the number after nine characters; the short name counts 0.
    const AZoneInfo* Order[] = {Short, First, Third};
    for (int Index = 0; Index < 3; ++Index)
    {
        const std::vector<u8>& Zone = Messages[1 + Index];
        EXPECT_EQ(Zone[0], 1);
        EXPECT_STREQ(reinterpret_cast<const char*>(&Zone[1 + kDialerZoneRecordSize]),
                     Order[Index]->GetName());
        EXPECT_EQ(GDialerZones[Index], Order[Index]);
    }
    // Message 2 is ZoneInfo_2, after the state and the unnumbered zone. Record starts past the
    // kind byte, so the offsets below are those of the zone record itself.
    const u8* Record = &Messages[2][1];
    EXPECT_EQ(appReadLittleU32(Record), 100u);
    EXPECT_EQ(appReadLittleU32(Record + 4), u32(-2));
    EXPECT_EQ(Record[8], 0x80 | 0x05) << "the flags with the fog flag in bit 7";
    EXPECT_EQ(std::vector<u8>(Record + 9, Record + 16), (std::vector<u8>{1, 2, 3, 0x10, 0x20, 0x30, 0x40}));
    float Near, Far;
    // Copied bytewise because the record sits at an arbitrary address in a byte buffer, where
    // reading through a float pointer could be misaligned.
    std::memcpy(&Near, Record + 16, 4);
    std::memcpy(&Far, Record + 20, 4);
    EXPECT_EQ(Near, 1.5f);
    EXPECT_EQ(Far, 300.0f);

    // A second connect while open: closes only when asked to.
    ConnectDialer(false);
    EXPECT_EQ(GDialerPipe, 7);
    ConnectDialer(true);
    EXPECT_EQ(GDialerPipe, -1);
    EXPECT_EQ(GDialerConnected, 0);
    EXPECT_EQ(Pipe.Closes, 1);
    EXPECT_TRUE(Printed("Closing connection to PSPDialer\n"));
}

// A pipe that cannot be opened changes nothing; a zone name of the longest
// length a name can have travels whole.
TEST_F(HostPipe, AFailedOpenSendsNothingAndLongestNamesTravelWhole)
{
    Pipe.OpenResult = -1;
    ConnectDialer(true);
    EXPECT_EQ(GDialerPipe, -1);
    EXPECT_TRUE(Pipe.ToTool.empty());

    const std::string Longest(kDialerMaxZoneName, 'Z');
    Builder->AddActor("Filler");
    Builder->AddActor<AZonePipeTest>(Longest.c_str());
    // The same call succeeds after the failed one, so a failed open must leave nothing behind that
    // blocks a later connect.
    Pipe.OpenResult = 3;
    ConnectDialer(true);
    const auto Messages = Pipe.Messages();
    ASSERT_EQ(Messages.size(), 2u);
    // The whole message must fit the single length byte, so kind, record, longest name and
    // terminator together may not exceed 255. A larger sum would make Messages() split the bytes
    // wrongly.
    EXPECT_EQ(Messages[1].size(), 1u + kDialerZoneRecordSize + kDialerMaxZoneName + 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(&Messages[1][1 + kDialerZoneRecordSize]), Longest.c_str());
}

class HostPipeCommands : public HostPipe
{
protected:
    // Connects with two zones added in reverse, so the sorted list has ZoneInfo_1 as zone 1 and
    // ZoneInfo_2 as zone 2. The start-up bytes and lines are then dropped, leaving each test only
    // what it causes itself.
    void SetUp() override
    {
        HostPipe::SetUp();
        Builder->AddActor("Filler");
        Zone2 = Builder->AddActor<AZonePipeTest>("ZoneInfo_2");
        Zone1 = Builder->AddActor<AZonePipeTest>("ZoneInfo_1");
        ConnectDialer(true);
        ASSERT_EQ(GDialerConnected, 1);
        Pipe.ToTool.clear();
        Lines.clear();
    }
    float StateFloat(u32 Offset) const
    {
        float F;
        std::memcpy(&F, GDialerState + Offset, 4);
        return F;
    }
    AZoneInfo* Zone1 = nullptr;
    AZoneInfo* Zone2 = nullptr;
};

TEST_F(HostPipeCommands, ZoneCommandsSetTheZoneValuesOfTheSortedList)
{
    struct Case
    {
        u32 ValueNumber;
        u32 Value;
    };
    // The order matters for values 2 and 3: the first replaces the whole flag word with 0x11, the
    // second adds 0x4, giving 0x15. Reversed, the fog flag would be lost. Value 5 carries -20 as
    // an unsigned word and must arrive as the float -20, so the sign has to survive.
    const Case Cases[] = {{0, 50},       {1, 900},  {2, 0x11}, {3, 1}, {4, 0x44332211},
                          {5, u32(-20)}, {6, 4000}, {7, 7},    {8, 8}, {9, 9}};
    for (const Case& C : Cases)
        Pipe.Send((2u << 16) | C.ValueNumber, C.Value);
    // A single poll works through all ten queued records.
    PollDialerPipe();
    EXPECT_TRUE(Lines.empty());
    EXPECT_EQ(Zone2->NearDistance, 50);
    EXPECT_EQ(Zone2->FarDistance, 900);
    EXPECT_EQ(Zone2->ZoneFlags, 0x11u | 0x4u) << "value 2 the word, then the fog flag";
    EXPECT_EQ(Zone2->FogColor.DWord(), 0x44332211u);
    EXPECT_EQ(Zone2->FogNear, -20.0f);
    EXPECT_EQ(Zone2->FogFar, 4000.0f);
    EXPECT_EQ(Zone2->AmbientBrightness, 7);
    EXPECT_EQ(Zone2->AmbientHue, 8);
    EXPECT_EQ(Zone2->AmbientSaturation, 9);
    EXPECT_EQ(Zone1->NearDistance, 0) << "zone 2 of the list is ZoneInfo_2";

    // Value 3 with 0 clears the fog flag. Setting the flag after Send() is fine, since the record
    // waits in the queue until the poll.
    Pipe.Send((1u << 16) | 3, 0);
    Zone1->ZoneFlags = 0x4;
    PollDialerPipe();
    EXPECT_EQ(Zone1->ZoneFlags, 0u);
}

TEST_F(HostPipeCommands, GlobalCommandsFillTheTuningBlockAndTheLevelLighting)
{
    // A high half of 0 addresses the global values. Up to command 17 the ones sent here land at
    // offset 4 + 4 * command, past the version word: command 5 at 24, command 13 at 56.
    Pipe.Send(0, 1234);
    Pipe.Send(5, 250);
    Pipe.Send(9, 25);
    Pipe.Send(11, 100);
    Pipe.Send(12, 50);
    Pipe.Send(13, 0xAABBCCDD);
    Pipe.Send(17, 1);
    // Packs three bytes, lowest first: brightness 1, hue 2, saturation 3. They go to the level's
    // info actor.
    Pipe.Send(31, 0x030201);
    Pipe.Send(36, 5);
    PollDialerPipe();
    EXPECT_TRUE(Lines.empty());
    EXPECT_EQ(appReadLittleU32(GDialerState), 3u) << "the version word stays";
    EXPECT_EQ(appReadLittleU32(GDialerState + 4), 1234u);
    // Some values arrive as scaled integers: 250 becomes 2.5, 25 for command 9 becomes 1.0, and 50
    // for command 12 becomes -0.5.
    EXPECT_EQ(StateFloat(24), 2.5f);
    EXPECT_EQ(StateFloat(40), 25 * 0.04f);
    EXPECT_EQ(StateFloat(48), 100 * 0.001f + 0.9f);
    EXPECT_EQ(StateFloat(52), 50 * 0.01f - 1.0f);
    EXPECT_EQ(appReadLittleU32(GDialerState + 56), 0xAABBCCDDu);
    EXPECT_EQ(GDialerState[72], 1);
    EXPECT_EQ(GDialerState[90], 5);
    EXPECT_EQ(Builder->Info->AmbientBrightness, 1);
    EXPECT_EQ(Builder->Info->AmbientHue, 2);
    EXPECT_EQ(Builder->Info->AmbientSaturation, 3);
}

// A refused record ends the poll: the records after it stay unapplied.
TEST_F(HostPipeCommands, InvalidCommandsAndZoneIndicesEndThePoll)
{
    // In turn: one past the highest global command used above, a far larger one, zone 3 when two
    // are listed, a huge zone number, and value 10 when zone values end at 9.
    const u32 Refused[] = {37, 0xFFFF, (3u << 16) | 0, (0xFFFFu << 16) | 0, (1u << 16) | 10};
    for (u32 Command : Refused)
    {
        Lines.clear();
        Pipe.Send(Command, 1);
        // A valid record behind the refused one; if the poll went on, Zone1's near distance would
        // become 77.
        Pipe.Send((1u << 16) | 0, 77);
        PollDialerPipe();
        EXPECT_EQ(Lines, std::vector<std::string>{"Invalid pipe command\n"}) << std::hex << Command;
        EXPECT_EQ(Zone1->NearDistance, 0) << std::hex << Command;
        EXPECT_EQ(GDialerPipe, 7) << "a refused command keeps the pipe open";
        // Anything the ended poll left queued would otherwise be applied by the next round's poll.
        Pipe.ToConsole.clear();
    }
}

TEST_F(HostPipeCommands, APartialRecordIsOutOfSyncAfterTheWholeOnes)
{
    Pipe.Send((1u << 16) | 0, 40);
    // Half a record: four of the eight bytes.
    Pipe.ToConsole.insert(Pipe.ToConsole.end(), {1, 2, 3, 4});
    PollDialerPipe();
    EXPECT_EQ(Zone1->NearDistance, 40);
    EXPECT_EQ(Lines, std::vector<std::string>{"Pipe data out-of-sync\n"});
}

TEST_F(HostPipeCommands, TheCameraZoneIsReportedWhenItChanges)
{
    FPSPRenderInterface RI(nullptr);
    // Both routes share the last reported zone, so the direct call that follows with the same zone
    // sends nothing.
    RI.NotifyHostTool(appPointerToWord(Zone2));
    NotifyDialerZone(Zone2);
    NotifyDialerZone(Builder->Info); // not a listed zone: the count
    // Reports count zones from 0, unlike commands: ZoneInfo_2 is 1 here. The unlisted actor gives
    // 2, the number of listed zones.
    EXPECT_EQ(Pipe.Messages(), (std::vector<std::vector<u8>>{{2, 1}, {2, 2}}));
}

TEST_F(HostPipeCommands, PipeErrorsCloseThePipe)
{
    Pipe.ReadError = -5;
    PollDialerPipe();
    EXPECT_EQ(GDialerPipe, -1);
    EXPECT_EQ(GDialerConnected, 0);
    // The code is printed as an unsigned hex word, so -5 shows as 0xfffffffb. The error line comes
    // before the closing line.
    EXPECT_EQ(Lines, (std::vector<std::string>{"Error reading from pipe: 0xfffffffb\n",
                                               "Closing connection to PSPDialer\n"}));
    PollDialerPipe(); // closed: nothing read

    Pipe.ReadError = 0;
    ConnectDialer(true);
    Lines.clear();
    // Set only after connecting, because the start-up exchange writes too and would fail first.
    Pipe.ShortWrite = true;
    NotifyDialerZone(Zone1);
    EXPECT_EQ(GDialerPipe, -1);
    EXPECT_EQ(Lines.front(), "Error writing to pipe: 0x2\n");
    NotifyDialerZone(Zone2); // closed: nothing sent
    // One close for the read error and one for the write error; the calls made on the closed pipe
    // add none.
    EXPECT_EQ(Pipe.Closes, 2);
}
} // namespace
