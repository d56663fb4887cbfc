// The URL record: the three parse modes, the map-or-host rule, validity,
// printing, options and the ini defaults.
#include "engine/runtime/url.h"

#include "core/tests/support/memory_file_manager.h"
#include "core/text/config_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Copies the options into std::string so that one vector comparison checks count, order and exact
// spelling together. The tests rely on this where an option must be replaced in place rather than
// appended.
std::vector<std::string> OptionsOf(const FURLRecord& URL)
{
    std::vector<std::string> Result;
    for (const FString& Option : URL.Options)
        Result.emplace_back(*Option);
    return Result;
}

// Members are built in this order and destroyed in reverse, so the allocator is in place before
// the files and the cache exist and outlives both. Keep it first.
class URLTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FName::InitNameTable();
        // These values show up again in the expectations below: 7777 for a text without a port,
        // Index.vnt where a host is named without a map, and the two extensions in the map-or-host
        // rule.
        Files.SetText("Game.ini", "[URL]\r\n"
                                  "Protocol=vantor\r\n"
                                  "Map=Index.vnt\r\n"
                                  "LocalMap=LvS00A1_Menu.vnt\r\n"
                                  "Host=\r\n"
                                  "Portal=\r\n"
                                  "MapExt=vnt\r\n"
                                  "SaveExt=usa\r\n"
                                  "Port=7777\r\n"
                                  "[DefaultPlayer]\r\n"
                                  "Name=Player\r\n"
                                  "Team=255\r\n");
        // The section exists in both inis with different names, Player here before and Kara now,
        // so IniOptions can tell which file was read.
        Files.SetText("User.ini", "[DefaultPlayer]\r\nName=Kara\r\nClass=Scout\r\n");
        Cache.Init("Game.ini", "User.ini", 0);
        SavedCache = GConfigCache;
        // The cache has to be the global one before LoadURLConfig runs, since the defaults are
        // read through it.
        GConfigCache = &Cache;
        FURLRecord::LoadURLConfig();
    }
    void TearDown() override
    {
        // The defaults are globals that outlive the fixture, so they are emptied here, while the
        // fixture's allocator still exists. The port is put back separately.
        FURLRecord::ClearURLDefaults();
        GURLDefaults.Port = 0;
        GConfigCache = SavedCache;
    }

    // Parses into a fresh record and drops the return value; a test that cares about success looks
    // at bValid.
    FURLRecord Parse(const char* Text, const FURLRecord* Base = nullptr, EURLParseMode Mode = URLMODE_New)
    {
        FURLRecord URL;
        URL.Parse(Base, Text, Mode);
        return URL;
    }
    // Adds the options straight to the list, past the parser and SetOption, so a base can hold
    // transient words such as PUSH exactly as given.
    FURLRecord BaseWith(std::vector<const char*> Options)
    {
        FURLRecord Base = Parse("Map1");
        for (const char* Option : Options)
            Base.Options.AddItem(FString(Option));
        return Base;
    }

    ScopedCLibraryAllocator Allocator;
    FMemoryFileManager Files;
    ScopedMainFileManager Main{Files};
    FIniConfigCache Cache;
    FConfigCache* SavedCache = nullptr;
};

TEST_F(URLTest, DefaultsComeFromTheURLSection)
{
    EXPECT_STREQ(*GURLDefaults.Protocol, "vantor");
    EXPECT_STREQ(*GURLDefaults.Map, "Index.vnt");
    EXPECT_STREQ(*GURLDefaults.LocalMap, "LvS00A1_Menu.vnt");
    EXPECT_STREQ(*GURLDefaults.SaveExt, "usa");
    EXPECT_EQ(GURLDefaults.Port, 7777);

    FURLRecord::ClearURLDefaults();
    EXPECT_EQ(GURLDefaults.Protocol.Len() + GURLDefaults.Map.Len() + GURLDefaults.MapExt.Len(), 0);
    // With the defaults gone a new record has an empty map but still counts as valid: bValid
    // starts at 1 and does not depend on the map being set.
    const FURLRecord Default(nullptr);
    EXPECT_EQ(Default.Map.Len(), 0);
    EXPECT_EQ(Default.bValid, 1);
}

TEST_F(URLTest, ModeNewCarriesOnlyIdentityOptionsTheNewURLLacks)
{
    const FURLRecord Base = BaseWith({"Name=A", "Team=T", "Game=Duel", "PUSH"});
    // The new text has its own Name, so the base's Name=A is not carried. Team is missing and is
    // appended after it. Game=Duel and PUSH are not identity options and are lost.
    const FURLRecord URL = Parse("Map2?Name=B", &Base, URLMODE_New);
    EXPECT_EQ(URL.bValid, 1);
    EXPECT_STREQ(*URL.Map, "Map2");
    EXPECT_EQ(OptionsOf(URL), (std::vector<std::string>{"Name=B", "Team=T"}));
}

TEST_F(URLTest, KeepOptionsReplacesInPlaceAndDropsTransientWords)
{
    const FURLRecord Base = BaseWith({"Name=A", "push", "Team=T", "Load", "PEER", "POP"});
    // Here the base's list is the starting point: Name=B takes the slot of Name=A, ahead of
    // Team=T. The words push, Load, PEER and POP go whatever their case.
    const FURLRecord URL = Parse("Map2?Name=B", &Base, URLMODE_KeepOptions);
    EXPECT_STREQ(*URL.Map, "Map2");
    EXPECT_EQ(OptionsOf(URL), (std::vector<std::string>{"Name=B", "Team=T"}));
}

TEST_F(URLTest, RelativeModeKeepsTheBaseAddress)
{
    FURLRecord Base = BaseWith({"Name=A"});
    Base.Host = "10.0.0.2";
    Base.Port = 5;
    Base.Portal = "Gate";
    // The text names no map, host, port or portal, so the base's four values stay, and the new
    // option goes behind those already there.
    const FURLRecord URL = Parse("?Team=T", &Base, URLMODE_Relative);
    EXPECT_EQ(URL.bValid, 1);
    EXPECT_STREQ(*URL.Map, "Map1");
    EXPECT_STREQ(*URL.Host, "10.0.0.2");
    EXPECT_EQ(URL.Port, 5);
    EXPECT_STREQ(*URL.Portal, "Gate");
    EXPECT_EQ(OptionsOf(URL), (std::vector<std::string>{"Name=A", "Team=T"}));
}

TEST_F(URLTest, TextForms)
{
    struct FCase
    {
        const char* Text;
        s32 Valid;
        const char* Protocol;
        const char* Host;
        s32 Port;
        const char* Map;
        const char* Portal;
    };
    // What follows the extension decides: "Level.vnt_2" is a map, while "Level.vntx" and
    // "Level.vnt2" go on with a letter or digit and become hosts. A single letter before a colon
    // is no protocol, which keeps "C:\\Maps" whole, but "ab:" is one. In "x.y:Map" the left side
    // is a host and "Map" is read as its port, giving 0. Rows with Valid 0 expect an empty
    // protocol and host, port 0 and the default map.
    const FCase Cases[] = {
        // The extension rule: a map file, or a host with the default map.
        {"Level.vnt", 1, "vantor", "", 7777, "Level.vnt", ""},
        {"Level.VNT", 1, "vantor", "", 7777, "Level.VNT", ""},
        {"Save1.UsA", 1, "vantor", "", 7777, "Save1.UsA", ""},
        {"Level.vnt_2", 1, "vantor", "", 7777, "Level.vnt_2", ""},
        {"Level.vntx", 1, "vantor", "Level.vntx", 7777, "Index.vnt", ""},
        {"Level.vnt2", 1, "vantor", "Level.vnt2", 7777, "Index.vnt", ""},
        {"192.168.0.1", 1, "vantor", "192.168.0.1", 7777, "Index.vnt", ""},
        {"192.168.0.1:99/Arena", 1, "vantor", "192.168.0.1", 99, "Arena", ""},
        {".vntx", 1, "vantor", "", 7777, ".vntx", ""},
        // Protocols, hosts, portals.
        {"vantor://host.net:12/Map#East", 1, "vantor", "host.net", 12, "Map", "East"},
        {"//Map", 1, "vantor", "", 7777, "Map", ""},
        {"/Map", 0, "", "", 0, "Index.vnt", ""},
        {"Map/Gate", 1, "vantor", "", 7777, "Map", "Gate"},
        {"Map/Gate/", 1, "vantor", "", 7777, "Map", "Gate"},
        {"Map/Gate/x", 0, "", "", 0, "Index.vnt", ""},
        {"Map#A#B", 1, "vantor", "", 7777, "Map", "B"},
        {"C:\\Maps\\Level.vnt", 1, "vantor", "", 7777, "C:\\Maps\\Level.vnt", ""},
        {"ab:cd.ef", 1, "ab", "cd.ef", 7777, "", ""},
        {"a:Map", 1, "vantor", "", 7777, "a:Map", ""},
        {"x.y:Map", 1, "vantor", "x.y", 0, "Index.vnt", ""},
        {"MAPNAME=LvS03A1_Vennic", 1, "vantor", "", 7777, "LvS03A1_Vennic", ""},
        {"  Map", 1, "vantor", "", 7777, "Map", ""},
        // Another protocol names no map; without host or options it is invalid.
        {"http:Map", 0, "", "", 0, "Index.vnt", ""},
        {"http:Map?Go", 1, "http", "", 7777, "Map", ""},
        {"http://server.org/page", 1, "http", "server.org", 7777, "page", ""},
        // Blanks.
        {"Map?Name=A B", 0, "", "", 0, "Index.vnt", ""},
        {"Map#A B", 0, "", "", 0, "Index.vnt", ""},
        {"a b:Map", 0, "", "", 0, "Index.vnt", ""},
        {"", 0, "", "", 0, "Index.vnt", ""},
        {"   ", 0, "", "", 0, "Index.vnt", ""},
    };
    for (const FCase& Case : Cases)
    {
        const FURLRecord URL = Parse(Case.Text);
        // The text is added to each message because the loop goes on after a failure, and the row
        // could not be told otherwise.
        EXPECT_EQ(URL.bValid, Case.Valid) << Case.Text;
        EXPECT_STREQ(*URL.Protocol, Case.Protocol) << Case.Text;
        EXPECT_STREQ(*URL.Host, Case.Host) << Case.Text;
        EXPECT_EQ(URL.Port, Case.Port) << Case.Text;
        EXPECT_STREQ(*URL.Map, Case.Map) << Case.Text;
        EXPECT_STREQ(*URL.Portal, Case.Portal) << Case.Text;
        if (!Case.Valid)
        {
            // A rejected text must leave no options behind, even when it held some, as in
            // "Map?Name=A B".
            EXPECT_EQ(URL.Options.Num(), 0) << Case.Text;
        }
    }
}

TEST_F(URLTest, TheRecordMayBeItsOwnBaseAndText)
{
    FURLRecord URL = BaseWith({"Name=A", "Team=T"});
    // The base is the record being written, so Parse must have taken what it needs from the base
    // before it overwrites its own fields.
    URL.Parse(&URL, "Map2?Name=B", URLMODE_KeepOptions);
    EXPECT_STREQ(*URL.Map, "Map2");
    EXPECT_EQ(OptionsOf(URL), (std::vector<std::string>{"Name=B", "Team=T"}));
    // Harder still: the text points into the record's own Map string, which Parse replaces while
    // the text is its input.
    URL.Parse(&URL, *URL.Map, URLMODE_Relative);
    EXPECT_STREQ(*URL.Map, "Map2");
    EXPECT_EQ(URL.Options.Num(), 2);
}

TEST_F(URLTest, OnlyTheFirst1023CharactersAreRead)
{
    const std::string Long = "M" + std::string(1021, 'a') + "bcdef";
    const FURLRecord URL = Parse(Long.c_str());
    // M and 1021 letters a make 1022 characters, so b is the 1023rd and last one read; "cdef" is
    // cut off.
    EXPECT_EQ(URL.Map.Len(), 1023);
    const std::string WithOption = std::string(1023, 'm') + "?Name=X";
    // The question mark is character 1024, just past the limit, so no option is seen.
    EXPECT_EQ(Parse(WithOption.c_str()).Options.Num(), 0);
}

TEST_F(URLTest, Printing)
{
    FURLRecord URL = Parse("Arena?Name=B?Team=1#Gate");
    // With 0 the protocol is left out while it is the default one; with 1 it is printed
    // regardless. The default port is not printed in either form.
    EXPECT_STREQ(*URL.ToString(0), "Arena?Name=B?Team=1#Gate");
    EXPECT_STREQ(*URL.ToString(1), "vantor:Arena?Name=B?Team=1#Gate");
    URL.Port = 80;
    // A port other than the default is printed even without a host, and then needs the slash to
    // part it from the map.
    EXPECT_STREQ(*URL.ToString(0), ":80/Arena?Name=B?Team=1#Gate");
    URL.Host = "peer.net";
    EXPECT_STREQ(*URL.ToString(1), "vantor://peer.net:80/Arena?Name=B?Team=1#Gate");
    URL.Port = 7777;
    URL.Protocol = "http";
    URL.Options.Empty();
    URL.Portal.Empty();
    // A foreign protocol is printed even with 0, since the text would otherwise be read back with
    // the default one.
    EXPECT_STREQ(*URL.ToString(0), "http://peer.net/Arena");
    // A printed URL parses back to the same record.
    const FURLRecord Again = Parse(*URL.ToString(1));
    EXPECT_STREQ(*Again.Protocol, "http");
    EXPECT_STREQ(*Again.Host, "peer.net");
    EXPECT_STREQ(*Again.Map, "Arena");
}

TEST_F(URLTest, OptionQueries)
{
    FURLRecord URL = Parse("Map?Name=B?Quiet?team=3");
    EXPECT_TRUE(URL.HasOptionText("QUIET"));
    // The whole word must match, though case does not matter.
    EXPECT_FALSE(URL.HasOptionText("Qui"));
    EXPECT_STREQ(URL.FindOptionValue("TEAM=", "none"), "3");
    // The value is whatever follows the matched text, so a key passed without its equals sign
    // matches as a prefix and returns "e=B". Pass "Name=" to get the value alone.
    EXPECT_STREQ(URL.FindOptionValue("Nam", "none"), "e=B");
    EXPECT_STREQ(URL.FindOptionValue("Class=", "none"), "none");
    EXPECT_TRUE(URL.IsLocalMap());
    URL.Host = "x";
    // A host makes the map remote, even with map and protocol unchanged.
    EXPECT_FALSE(URL.IsLocalMap());
    URL.Protocol = "VANTOR";
    EXPECT_TRUE(URL.UsesDefaultProtocol());

    // SetOption keys on "key=" or the whole word.
    URL.SetOption("quiet");
    URL.SetOption("QuietX");
    URL.SetOption("name=C");
    // "quiet" replaces "Quiet" in its slot and brings its own spelling. "QuietX" is a different
    // word and is appended.
    EXPECT_EQ(OptionsOf(URL), (std::vector<std::string>{"name=C", "quiet", "team=3", "QuietX"}));
}

TEST_F(URLTest, IniOptions)
{
    FURLRecord URL = Parse("Map?Name=B?Skin=Red");
    URL.ReadOptionsFromIni("DefaultPlayer", "User.ini");
    // Name is replaced in place, Skin has no key in the ini and stays, and Class is new and goes
    // last.
    EXPECT_EQ(OptionsOf(URL), (std::vector<std::string>{"Name=Kara", "Skin=Red", "Class=Scout"}));

    URL.SetOption("Skin=Blue");
    URL.WriteOptionToIni("DefaultPlayer", "SKIN", "User.ini");
    // "Ski" is just the beginning of a key. Unlike FindFieldValue-style prefix lookups, writing
    // needs the full key, so nothing is stored for it.
    URL.WriteOptionToIni("DefaultPlayer", "Ski", "User.ini");
    char Value[64];
    ASSERT_TRUE(Cache.GetString("DefaultPlayer", "SKIN", Value, sizeof(Value), "User.ini"));
    EXPECT_STREQ(Value, "Blue");
    EXPECT_FALSE(Cache.GetString("DefaultPlayer", "Ski", Value, sizeof(Value), "User.ini"));
}
} // namespace
