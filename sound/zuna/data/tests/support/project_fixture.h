// Test support for the project and map layers: the sound engine started over
// the held audio sink, with the settings store initialised, and the sounds
// folder of SoundFilesTest for the project's files. The standard project
// "TESTPROJ" is in MAP mode with a name table that lists the two maps big
// files (the localised one per language) and the event table file.
#pragma once

#include "sound/zuna/files/tests/support/stream_script.h"
#include "tools/sound_fixtures/maps_builder.h"
#include "tools/sound_fixtures/project_builder.h"

#include <string>
#include <vector>

class SoundProjectTest : public SoundFilesTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    void PutBytes(const std::string& Name, const std::vector<u8>& Bytes) const;
    // The standard project descriptor (localised or not).
    static ProjectSpec StandardProject(bool bLocalised = false);
    // Writes the standard project, MAPS.SM5 and (localised) FRA/MAPS.LM5 with
    // LocalPadding extra data bytes, sets the language "FRA" when localised
    // and loads the project, which must succeed.
    void LoadStandardProject(bool bLocalised = false, u32 ulLocalPadding = 0);
};
