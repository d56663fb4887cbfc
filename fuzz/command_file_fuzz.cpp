// Command files as EXEC reads them: the input is the file's text, run
// through a viewport's command chain (command files that run themselves
// included), and each of its lines through the game engine's commands (the
// client's display words, statistics, travel, saving and loading).
#include "core/tests/support/memory_file_manager.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "engine/runtime/viewport.h"
#include "engine/world/tests/support/test_player.h"
#include "fuzz/support/fuzz_support.h"

#include <string>

namespace
{
FName CommandName(const char* Text)
{
    return FName::FromText(Text, 1);
}

// The viewport's own chain over the test viewport's neutral platform slots.
class UFuzzCommandViewport : public UTestViewport
{
    DECLARE_CLASS(UFuzzCommandViewport, UTestViewport, 0, Core)
public:
    UFuzzCommandViewport() {}
    s32 Exec(const char* Command, FOutputDevice& Ar, void* List) override
    {
        return UViewport::Exec(Command, Ar, List);
    }
};

// Discards what commands print.
class FQuiet : public FOutputDevice
{
public:
    void Serialize(const char*, FName) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzCore Core;
    FMemoryFileManager Files;
    ScopedMainFileManager Main(Files);
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    Files.SetText("cmds.txt", Text);
    FuzzGuarded(
        [&]
        {
            UObject* Package = UObject::FindOrCreatePackage(nullptr, CommandName("Fuzz"));
            UFakeEngine* Engine = new (Package, CommandName("Engine")) UFakeEngine;
            Engine->RealCommands = true;
            UTestClient* Client = new (Package, CommandName("Client")) UTestClient;
            Client->Init(Engine);
            Engine->Client = Client;
            UFuzzCommandViewport* Viewport = new (Client, CommandName("Viewport")) UFuzzCommandViewport;
            Client->Viewports.AddItem(Viewport);
            // A player, so that the chain reaches its own words (EXEC among them).
            Viewport->Actor = new (Package, CommandName("Player")) ATestPlayerController;
            FQuiet Quiet;
            Viewport->ExecMacro("cmds.txt", Quiet, nullptr);
            size_t At = 0;
            for (int Line = 0; Line < 64 && At <= Text.size(); Line++)
            {
                size_t End = Text.find('\n', At);
                if (End == std::string::npos) End = Text.size();
                Engine->ExecCommand(Text.substr(At, End - At).c_str(), Quiet);
                At = End + 1;
            }
            GClient = nullptr;
        });
    return 0;
}
