// Scene-file fixtures for the UI tests: a fixture with the runtime's
// factories (the recording host classes, the runtime's action factory), a
// resource manager that makes external fonts and named fonts, an in-memory
// file system and an active scene manager, and helpers that load scene bytes
// through the manager or through a loader the test can look into.
#pragma once

#include "tools/pyrel_fixtures/scene_writer.h"
#include "ui/pyrel/tests/support/ui_element_fakes.h"
#include "ui/pyrel/text/ui_fonts.h"
#include "ui/pyrel/scene/ui_scene_manager.h"

#include <string>
#include <vector>

namespace pyrel::test
{
// The header and a scene record up to its symbol count, without bitmaps or
// fonts; EndScene writes the rest (no string table, no current bitmap).
fixtures::SceneWriter BeginScene(u32 Symbols, std::string_view Name = "Menu");
std::vector<u8> EndScene(fixtures::SceneWriter& Writer);

// What a direct read through a scene loader left.
struct LoaderResult
{
    Scene* Loaded = nullptr; // null when the read failed
    s32 Error = 0;
    u32 ErrorCount = 0;
    u32 ScratchCapacity = 0;
};

class SceneFileTest : public SceneTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Serves Bytes under Path and loads it through the manager.
    Scene* Load(const std::vector<u8>& Bytes, s32& Error, const std::string& Path = "ui\\menu.pyb");
    // Serves Bytes under Path and reads it through a loader of the registry
    // as the manager does; a scene read whole joins the manager's list.
    LoaderResult Read(const std::vector<u8>& Bytes, const std::string& Path = "ui\\menu.pyb");

    std::vector<std::string> Created;
};
} // namespace pyrel::test
