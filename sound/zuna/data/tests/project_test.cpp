/*
 * Writes project descriptors from a ProjectSpec, loads them by name and checks which are accepted,
 * what state a loaded project sets up and what remains after a failure or an unload. The
 * descriptor is a 324-byte header followed by one data block, and its load mode decides whether
 * the map layer or the bank layer is started. One project can be loaded at a time, so cases that
 * load again unload first or rely on the earlier load having failed. A printed report is marked
 * and stays quiet until SND_fn_vClearReportMarks is called.
 */
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/data/snd_maps.h"
#include "sound/zuna/data/snd_project.h"
#include "sound/zuna/data/tests/support/project_fixture.h"
#include "sound/zuna/files/snd_file.h"
#include "sound/zuna/files/snd_toc.h"
#include "sound/zuna/objects/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace project_test
{
// Searches for a part of the text, since one failed load can print a specific report and a general
// one.
bool Printed(const std::string& Text, const std::string& Message)
{
    return Text.find(Message) != std::string::npos;
}

class SoundProject : public SoundProjectTest
{
protected:
    // Writes the descriptor under the name and loads it.
    bool Load(const ProjectSpec& Spec, const std::string& Name = "TESTPROJ")
    {
        PutBytes(Name + ".SP5", BuildProjectDescriptor(Spec));
        // The standard maps file is always written along, so that a missing file is not what makes
        // a load fail.
        PutBytes("MAPS.SM5", BuildMapsBigFile(StandardMaps(false)));
        return SND_fn_bLoadProjectSnd(Name.c_str());
    }
};
} // namespace project_test
using namespace project_test;

// Checks the writer by raw offsets and without the loader. Tables 2 and 3 are left empty to show
// that the offsets of later tables still come out right.
TEST(SoundProjectFixture, TheDescriptorWriterPlacesEveryFieldWhereTheHeaderTableSays)
{
    ProjectSpec Spec;
    Spec.LoadMode = "BANK";
    Spec.ulLocalised = 1;
    Spec.NameTable = std::string(20, 'n');
    Spec.a4_Tables[0] = {std::vector<u8>(24, 1), 1};
    Spec.a4_Tables[3] = {std::vector<u8>(32, 4), 2};
    Spec.BankSets = {{"SET", {"BANK_A", "BANK_B"}}};
    Spec.ulEventTableSwitch = 1;
    const std::vector<u8> File = BuildProjectDescriptor(Spec);
    // The data block: name table (20), table 1 (24), table 4 (32), one set
    // record (48), two references (88).
    ASSERT_EQ(File.size(), 324u + 20 + 24 + 32 + 48 + 88);
    // The tables are given as {offset, count} pairs from 0x0BC on, with offsets counted from the
    // data block. Table 1 starts behind the name table at 20, the empty tables 2 and 3 and table 4
    // at 20 + 24 = 44, and the bank sets at 44 + 32 = 76. At 0x0E4 the order turns to {size,
    // offset} for the name table.
    const struct
    {
        u32 ulOffset;
        u32 ulValue;
    } kFields[] = {
        {0x000, 0x00180007}, {0x004, 32},         {0x088, 1}, {0x0B0, 324}, {0x0B4, 212}, {0x0BC, 20},
        {0x0C0, 1},          {0x0C4, 44},         {0x0C8, 0}, {0x0CC, 44},  {0x0D0, 0},   {0x0D4, 44},
        {0x0D8, 2},          {0x0DC, 76},         {0x0E0, 1}, {0x0E4, 20},  {0x0E8, 0},   {0x0EC, 0},
        {0x130, 65536},      {0x13C, 50 * 65536}, {0x140, 1},
    };
    for (const auto& Field : kFields)
        EXPECT_EQ(FixtureWord(File, Field.ulOffset), Field.ulValue) << "offset " << Field.ulOffset;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&File[0x008])), "BANK");
    // The set record: name, an unread word, then {offset, count} of its references.
    const u32 ulSet = 324 + 76;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&File[ulSet])), "SET");
    // The references follow the one set record: 76 + 48 = 124, again counted from the data block.
    EXPECT_EQ(FixtureWord(File, ulSet + 0x28), 124u);
    EXPECT_EQ(FixtureWord(File, ulSet + 0x2C), 2u);
    // The second reference lies 44 bytes behind the first.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&File[324 + 124 + 44])), "BANK_B");
}

// Carries one value of each kind from the descriptor to the call that returns it, then checks that
// the unload takes the state back and that a second unload is refused.
TEST_F(SoundProject, AStandardProjectLoadsInMapModeWithItsSettingsAndUnloads)
{
    ProjectSpec Spec = StandardProject();
    // One 24-byte preset whose first byte is 7 and the rest zero, which reads as the id 7 in
    // little-endian order.
    const u8 Preset[24] = {7};
    Spec.a4_Tables[0] = {std::vector<u8>(Preset, Preset + 24), 1};
    Spec.a4_Tables[3] = {std::vector<u8>(16, 0), 1}; // a registered sound, editor id 0
    // Patches overwrite header words by byte offset. The last one, 0x100, is 256 in decimal, the
    // number that SND_fn_ulGetPlainWord is given below.
    Spec.Patches = {{0x0B8, 1234}, {0x090, 4096}, {0x100, 77}};
    ASSERT_TRUE(Load(Spec)) << Debug.Text();
    EXPECT_TRUE(SND_fn_bIsProjectLoaded());
    EXPECT_EQ(SND_fn_lGetProjectDataLoadMode(), SND_E_LoadModeMap);
    EXPECT_STREQ(SND_fn_pGetProjectName(), "TESTPROJ");
    EXPECT_TRUE(SND_g_bMapLayerInitialised);
    EXPECT_TRUE(SndTocLoaded);
    EXPECT_EQ(SndToc_Lookup("MAPS.LM5"), SND_C_lSndTocLocalised);
    EXPECT_NE(SND_fn_pFindReverbPreset(7), nullptr);
    EXPECT_EQ(SND_g_stSettings.ulRegisteredSoundCount, 1u);
    EXPECT_EQ(SND_fn_lGetStreamLimit(), 1234);
    EXPECT_EQ(SND_fn_ulGetStreamPrefetchLength(), 4096u);
    EXPECT_EQ(SND_fn_ulGetPlainWord(256), 77u);

    // The mode cannot change while the project is loaded; the same mode can be asked again.
    EXPECT_EQ(SND_fn_vSetProjectDataLoadMode(SND_E_LoadModeMap), 0);
    EXPECT_EQ(SND_fn_vSetProjectDataLoadMode(SND_E_LoadModeBank), SND_C_lModeLocked);
    EXPECT_TRUE(
        Printed(Debug.Text(), "No project should be set before calling SND_fn_vSetProjectDataLoadMode()."));

    EXPECT_TRUE(SND_fn_bUnloadProjectSnd());
    EXPECT_FALSE(SND_fn_bIsProjectLoaded());
    EXPECT_EQ(SND_fn_lGetProjectDataLoadMode(), SND_E_LoadModeNone);
    EXPECT_FALSE(SND_g_bMapLayerInitialised);
    EXPECT_EQ(SND_g_stSettings.pReverbPresets, nullptr);
    EXPECT_FALSE(SND_fn_bUnloadProjectSnd());
}

// 32 characters are the longest name accepted. One more fails on the file name, while 37 run into
// a separate check on the project name with a message of its own.
TEST_F(SoundProject, NamesLongerThanThirtyTwoCharactersAreRefused)
{
    const std::string Name32(32, 'P');
    ASSERT_TRUE(Load(StandardProject(), Name32)) << Debug.Text();
    EXPECT_STREQ(SND_fn_pGetProjectName(), Name32.c_str());
    // Without this the next load would be refused because a project is already loaded, and not
    // because of its name.
    SND_fn_bUnloadProjectSnd();

    Debug.Clear();
    EXPECT_FALSE(Load(StandardProject(), std::string(33, 'P')));
    EXPECT_TRUE(Printed(Debug.Text(), "ERROR: Filename is too long."));
    EXPECT_FALSE(SND_fn_bIsProjectLoaded());

    SND_fn_vClearReportMarks();
    EXPECT_FALSE(SND_fn_bLoadProjectSnd(std::string(37, 'P').c_str()));
    EXPECT_TRUE(Printed(Debug.Text(), "ERROR: Project name length is too long."));
    EXPECT_TRUE(Printed(Debug.Text(), "ERROR: Cannot initialize project."));
}

TEST_F(SoundProject, AnObsoleteVersionOrNameLengthFailsTheLoad)
{
    ProjectSpec Spec = StandardProject();
    Spec.ulVersion = 0x00180006;
    EXPECT_FALSE(Load(Spec));
    EXPECT_TRUE(Printed(Debug.Text(),
                        "ERROR: Obsolete project file; ZUNA's version and project's version doesn't match."));
    EXPECT_TRUE(Printed(Debug.Text(), "ERROR: Cannot initialize project."));

    // The text is not cleared here, and need not be, because the messages looked for differ from
    // step to step.
    SND_fn_vClearReportMarks();
    Spec = StandardProject();
    // The descriptor stores the name length it was built with, and the engine expects 32.
    Spec.ulNameLength = 36;
    EXPECT_FALSE(Load(Spec));
    EXPECT_TRUE(Printed(Debug.Text(), "ZUNA's name length and project's name length doesn't match."));

    // A localised project needs a language.
    SND_fn_vClearReportMarks();
    // No language has been set in this case, so a localised project has no folder to take its
    // localised files from.
    EXPECT_FALSE(Load(StandardProject(true)));
    EXPECT_TRUE(Printed(Debug.Text(), "ERROR: This project is localised and you have not set any language."));
    EXPECT_FALSE(SND_fn_bIsProjectLoaded());
}

// The descriptor has to name its files, so an empty name table is an error. The extra table keeps
// the data block from being empty, which leaves the name table as the one thing wrong.
TEST_F(SoundProject, ANameTableOfSizeZeroFailsTheLoad)
{
    ProjectSpec Spec = StandardProject();
    Spec.NameTable.clear();
    Spec.a4_Tables[1] = {std::vector<u8>(8, 0), 1}; // keeps a data block
    EXPECT_FALSE(Load(Spec));
    EXPECT_TRUE(Printed(Debug.Text(), "ERROR: Error reading, Size of SndToc is 0."));
    EXPECT_FALSE(SND_fn_bIsProjectLoaded());
}

// The refusal must come before the project's name or state is touched, whether the second load
// asks for the same project or for another.
TEST_F(SoundProject, ASecondLoadIsRefused)
{
    ASSERT_TRUE(Load(StandardProject()));
    EXPECT_FALSE(Load(StandardProject()));
    EXPECT_TRUE(Printed(Debug.Text(), "Project already initialized."));
    // The refused second load leaves the first project loaded under its name.
    EXPECT_TRUE(SND_fn_bIsProjectLoaded());
    EXPECT_STREQ(SND_fn_pGetProjectName(), "TESTPROJ");
    EXPECT_FALSE(Load(StandardProject(), "OTHER"));
    EXPECT_STREQ(SND_fn_pGetProjectName(), "TESTPROJ");
}

// The load itself succeeds, but the project is left without a load mode. Later queries therefore
// pass the check for a loaded project and fail on the mode.
TEST_F(SoundProject, AnAtomicProjectIsRefusedItsModeAndLaterQueriesFail)
{
    ProjectSpec Spec = StandardProject();
    Spec.LoadMode = "atomic";
    EXPECT_TRUE(Load(Spec)) << Debug.Text();
    EXPECT_TRUE(Printed(Debug.Text(), "Configuration doesn't allow atomic loading mode"));
    EXPECT_EQ(SND_fn_lGetProjectDataLoadMode(), SND_E_LoadModeNone);
    // Any address other than null will do: it shows that a failed lookup sets the pointer to null.
    // The address is not read through.
    SND_tdstEvent* pEvent = reinterpret_cast<SND_tdstEvent*>(&Spec);
    EXPECT_EQ(SND_fn_lResolveEventByEditorId(&pEvent, 0x2000), 0);
    EXPECT_EQ(pEvent, nullptr);
    EXPECT_TRUE(
        Printed(Debug.Text(), "ERROR: Cannot resolve event pointer with editor Id, load mode is not valid."));
    EXPECT_EQ(SND_fn_pResolveResourceById(1), nullptr);
    EXPECT_EQ(SND_fn_pGetBinaryEvent(0), nullptr);
    EXPECT_TRUE(Printed(Debug.Text(), "ERROR: Cannot get binary event, load mode is not valid."));
    // The answer is the refused code and not the locked one, although a project is loaded.
    EXPECT_EQ(SND_fn_vSetProjectDataLoadMode(SND_E_LoadModeAtomic), SND_C_lModeRefused);
}

TEST_F(SoundProject, WithoutAProjectResolvingAnEventFails)
{
    SND_tdstEvent Event = {};
    // Starts from a valid address so that the null below can only have been written by the failed
    // lookup.
    SND_tdstEvent* pEvent = &Event;
    EXPECT_EQ(SND_fn_lResolveEventByEditorId(&pEvent, 1), 0);
    EXPECT_EQ(pEvent, nullptr);
    EXPECT_TRUE(
        Printed(Debug.Text(),
                "ERROR: Cannot resolve event pointer with editor Id, project has not been initialized yet."));
    // Without a project the mode can be set and taken back.
    EXPECT_EQ(SND_fn_vSetProjectDataLoadMode(SND_E_LoadModeBank), 0);
    EXPECT_EQ(SND_fn_lGetProjectDataLoadMode(), SND_E_LoadModeBank);
    EXPECT_EQ(SND_fn_vSetProjectDataLoadMode(SND_E_LoadModeNone), 0);
    // Going back to no mode still counts as having set one; the flag stays true.
    EXPECT_TRUE(GProjectLoadModeSet);
}

// The mode word selects the layer: BANK creates the bank loader, and unloading the project removes
// it again.
TEST_F(SoundProject, ABankProjectStartsTheBankLayerWithItsBankSets)
{
    ProjectSpec Spec = StandardProject();
    Spec.LoadMode = "BANK";
    Spec.BankSets = {{"SET", {"BANK_A"}}};
    ASSERT_TRUE(Load(Spec));
    EXPECT_EQ(SND_fn_lGetProjectDataLoadMode(), SND_E_LoadModeBank);
    EXPECT_EQ(SND_fn_lGetBankManagementMode(), 2);
    EXPECT_NE(SND_fn_pGetBankLoader(), nullptr);
    EXPECT_TRUE(SND_fn_bUnloadProjectSnd());
    EXPECT_EQ(SND_fn_pGetBankLoader(), nullptr);
}

// Every offset, count and fixed name of the descriptor is checked before it
// is used: each case fails the load.
TEST_F(SoundProject, TablesOutsideTheDataBlockAndUnterminatedNamesFailTheLoad)
{
    const struct
    {
        const char* szCase;
        void (*pfnBreak)(ProjectSpec*);
        const char* szMessage;
    } kCases[] = {
        {"reverb count past the block",
         [](ProjectSpec* S) {
             // Presets are 24 bytes long, so a count of 50 claims 1,200 bytes where 24 were
             // written.
             S->a4_Tables[0] = {std::vector<u8>(24, 0), 50};
         },
         "ERROR: Error reading, project file is corrupted."},
        {"track value record past the block",
         [](ProjectSpec* S) {
             // One record is announced, but 20 bytes are too few to hold it.
             S->a4_Tables[2] = {std::vector<u8>(20, 0), 1};
         },
         "ERROR: Error reading, project file is corrupted."},
        {"registered sound count overflowing",
         [](ProjectSpec* S) {
             // A registered sound takes 16 bytes, and 0x10000001 x 16 is 0x100000010. Cut to 32
             // bits that is 16, which would look like a single record, so the count has to be
             // checked before it is multiplied.
             S->a4_Tables[3] = {{}, 0x10000001};
         },
         "ERROR: Error reading, project file is corrupted."},
        {"occlusion offset past the block",
         [](ProjectSpec* S) {
             // The pair at 0x0C4 and 0x0C8 is the second table's offset and count. A count of 1 is
             // needed for the offset to matter.
             S->Patches = {{0x0C4, 0x7FFFFFF0}, {0x0C8, 1}};
         },
         "ERROR: Error reading, project file is corrupted."},
        {"bank-set name of 36 characters",
         [](ProjectSpec* S) {
             // 36 characters fill the name field up to the next word at 0x24, leaving no room for
             // the terminating zero.
             S->BankSets = {{std::string(36, 'S'), {"B"}}};
         },
         "ERROR: Error reading, project file is corrupted."},
        {"bank name of 36 characters",
         [](ProjectSpec* S) {
             S->BankSets = {{"SET", {std::string(36, 'B')}}};
         },
         "ERROR: Error reading, project file is corrupted."},
        {"unterminated file name in the name table",
         [](ProjectSpec* S)
         {
             // Forty characters replace forty, so the table keeps its size and what is lost is the
             // end of the file name.
             const size_t At = S->NameTable.find("MAPS.SM5");
             S->NameTable.replace(At, 40, std::string(40, 'A'));
         },
         "ERROR: Error reading, project file is corrupted."},
        {"name table past the block",
         [](ProjectSpec* S) {
             // The size stays as written, so moving the start by 4 bytes pushes the end 4 bytes
             // past the block.
             S->Patches = {{0x0E8, 4}};
         },
         "ERROR: Error reading, project file is corrupted."},
        {"atomic table past the block",
         [](ProjectSpec* S) {
             S->Patches = {{0x0EC, 2}, {0x0F0, 0x1000}, {0x0F4, 1}};
         },
         "ERROR: Error reading, project file is corrupted."},
        {"data block past the file",
         [](ProjectSpec* S) {
             // Announces a data block of 1,048,576 bytes behind a header that still points to
             // offset 324.
             S->Patches = {{0x0B4, 0x100000}};
         },
         "ERROR: Error reading, project file is corrupted."},
        {"data offset past the file",
         [](ProjectSpec* S) {
             // The top bit is set, so the offset is negative as a signed 32-bit number. This case
             // fails at the seek, before anything is read, and so has its own message.
             S->Patches = {{0x0B0, 0x80000010}};
         },
         "ERROR: Error seeking, project file is corrupted."},
    };
    for (const auto& Case : kCases)
    {
        // Nearly all cases expect the same message, and the general one comes with them all. Marks
        // and text are both cleared so that a round is judged by its own reports.
        SND_fn_vClearReportMarks();
        Debug.Clear();
        ProjectSpec Spec = StandardProject();
        Case.pfnBreak(&Spec);
        EXPECT_FALSE(Load(Spec)) << Case.szCase;
        EXPECT_TRUE(Printed(Debug.Text(), Case.szMessage)) << Case.szCase << "\n" << Debug.Text();
        EXPECT_TRUE(Printed(Debug.Text(), "ERROR: Cannot initialize project.")) << Case.szCase;
        // Also what the next round depends on: a project left loaded would have it refused for the
        // wrong reason.
        EXPECT_FALSE(SND_fn_bIsProjectLoaded()) << Case.szCase;
    }
}

TEST_F(SoundProject, AMissingOrShortDescriptorFailsTheLoad)
{
    EXPECT_FALSE(SND_fn_bLoadProjectSnd("NOPROJ"));
    // The path's own report (the same code) stands for the open failure's.
    EXPECT_TRUE(Printed(Debug.Text(), "File NOPROJ.SP5 cannot be found"));
    EXPECT_TRUE(Printed(Debug.Text(), "ERROR: Cannot initialize project."));
    SND_fn_vClearReportMarks();
    std::vector<u8> Short = BuildProjectDescriptor(StandardProject());
    // 300 bytes are fewer than the 324 of the header, so the file opens but the header cannot be
    // read whole.
    Short.resize(300);
    PutBytes("SHORT.SP5", Short);
    EXPECT_FALSE(SND_fn_bLoadProjectSnd("SHORT"));
    EXPECT_TRUE(Printed(Debug.Text(), "ERROR: Error reading, project file is corrupted."));
}
