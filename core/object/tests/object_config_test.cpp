/*
 * Tests how configured and localised properties are loaded, saved, reset and switched between
 * languages, with all files held in memory. The test classes mark their properties with config
 * flags, and the fixture puts its own cache in place of the global one. Most tests write their
 * file text before they first touch a class or create an object, because values are read at that
 * moment. Values come from a section named after the class, such as Core.ConfigBase, or after the
 * object for classes configured per object. Each source is given a different number, so the result
 * shows which one was used.
 */
#include "core/object/object_config.h"

#include "core/text/config_cache.h"
#include "core/text/localize.h"
#include "core/base/runtime_helpers.h"
#include "core/tests/support/memory_file_manager.h"
#include "core/tests/support/object_fixture.h"
#include "core/tests/support/test_values.h"

#include <string>

namespace
{
// A configurable base: Level, a three-element Triple (defaults 1, 2, 3), a
// dynamic List and a global Shared value.
class UConfigBase : public UObject
{
    DECLARE_CLASS(UConfigBase, UObject, CLASS_Config, Core)
    UConfigBase() {}
    void StaticConstructor()
    {
        UClass* C = GetClass();
        new (C, N("Level")) UIntProperty(EC_CppProperty, OffsetIn(this, &Level), "", CPF_Config);
        UIntProperty* T =
            new (C, N("Triple")) UIntProperty(EC_CppProperty, OffsetIn(this, Triple), "", CPF_Config);
        // The constructor call describes a single value; this makes it three, which are then
        // stored under the keys Triple[0] to Triple[2].
        T->ArrayDim = 3;
        UArrayProperty* A =
            new (C, N("List")) UArrayProperty(EC_CppProperty, OffsetIn(this, &List), "", CPF_Config);
        // Describes the array's elements: it is created inside the array property, and its offset
        // of 0 counts from the start of an element, not of the object.
        new (A, N("IntProperty0")) UIntProperty(EC_CppProperty, 0, "", 0);
        // With CPF_GlobalConfig a derived object also takes the value from the section of the
        // class that declares it.
        new (C, N("Shared"))
            UIntProperty(EC_CppProperty, OffsetIn(this, &Shared), "", CPF_Config | CPF_GlobalConfig);
        // Default data is no constructed object of this class: written through the bytes.
        s32(&Defaults)[3] = appObjectField(this, &UConfigBase::Triple);
        Defaults[0] = 1, Defaults[1] = 2, Defaults[2] = 3;
    }

    s32 Level;
    s32 Triple[3];
    TArray<s32> List;
    s32 Shared;
};

// Adds no properties, so its differences come from its own section, Core.ConfigDerived.
class UConfigDerived : public UConfigBase
{
    DECLARE_CLASS(UConfigDerived, UConfigBase, CLASS_Config, Core)
    UConfigDerived() {}
};

// Configured per object, with a localised greeting.
class UPerObject : public UObject
{
    DECLARE_CLASS(UPerObject, UObject, CLASS_Config | CLASS_PerObjectConfig | CLASS_Localized, Core)
    UPerObject() {}
    void StaticConstructor()
    {
        UClass* C = GetClass();
        new (C, N("Level")) UIntProperty(EC_CppProperty, OffsetIn(this, &Level), "", CPF_Config);
        // Marked localised but not config, so it is read from the package's language file, such as
        // Bar.int, and not from an ini file.
        new (C, N("Greeting")) UStrProperty(EC_CppProperty, OffsetIn(this, &Greeting), "", CPF_Localized);
    }

    s32 Level;
    FString Greeting;
};

class ObjectConfigTest : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        // Connects config loading to the object system. Tests that only fetch a default object or
        // create an object, without calling LoadConfig, depend on it.
        InstallObjectConfigHooks();
        Cache.Init("Game.ini", "GameUser.ini", 0);
        SavedCache = GConfigCache;
        GConfigCache = &Cache;
        SavedCoreStarted = GCoreStarted;
        GCoreStarted = 1;
    }
    void TearDown() override
    {
        // The language is global and one test leaves it at "fra", so it is set back here.
        appStrncpy(GLanguageExt, "int", LANGUAGE_EXT_SIZE);
        GCoreStarted = SavedCoreStarted;
        // Has to happen here, because the fixture's cache is destroyed soon after and the global
        // pointer would be left pointing at it.
        GConfigCache = SavedCache;
        ObjectSystemTest::TearDown();
    }

    // Default data is not a constructed T, so the pointer is simply reinterpreted to read the
    // fields at their offsets.
    template <class T> T* Defaults() { return reinterpret_cast<T*>(T::StaticClass()->GetDefaultObject()); }
    template <class T> T* New(UObject* Outer, const char* Name)
    {
        return CreateObject<T>(T::StaticClass(), Outer, N(Name), 0);
    }

    // The order of these three matters: members are destroyed in reverse, so the cache goes first,
    // while the memory files are still installed as the main file manager.
    FMemoryFileManager Files;
    ScopedMainFileManager Main{Files};
    FIniConfigCache Cache;
    FConfigCache* SavedCache = nullptr;
    s32 SavedCoreStarted = 0;
};

std::vector<s32> Items(const TArray<s32>& A)
{
    return std::vector<s32>(A.begin(), A.end());
}

TEST_F(ObjectConfigTest, DefaultsReadIndexedKeysAndMissingElementsKeepTheirDefault)
{
    // Element 1 has no key and keeps its default 2, and the key without an index is ignored, so
    // the result is 4, 2, 6 and 99 appears nowhere.
    Files.SetText("Game.ini", "[Core.ConfigBase]\r\nLevel=9\r\nTriple[0]=4\r\nTriple[2]=6\r\nTriple=99\r\n");
    UConfigBase* D = Defaults<UConfigBase>();
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(D->Level, 9);
    EXPECT_EQ(D->Triple[0], 4);
    EXPECT_EQ(D->Triple[1], 2);
    EXPECT_EQ(D->Triple[2], 6);
}

TEST_F(ObjectConfigTest, DynamicArraysFollowTheEntriesOfTheirSection)
{
    const struct
    {
        const char* What;
        const char* Ini;
        std::vector<s32> Expected;
    } Cases[] = {
        {"three equal keys in file order",
         "[Core.ConfigBase]\r\nList=5\r\nLevel=1\r\nList=7\r\nList=6\r\n",
         {5, 7, 6}},
        {"section without the key empties it", "[Core.ConfigBase]\r\nLevel=1\r\n", {}},
        {"missing section leaves it", "[Other]\r\nList=1\r\n", {8, 8}},
    };
    UConfigBase::StaticClass();
    s32 Count = 0;
    for (const auto& C : Cases)
    {
        // Each case gets its own file, so none can see what the cache holds from the one before.
        const std::string File = "Case" + std::to_string(Count++) + ".ini";
        Files.SetText(File.c_str(), C.Ini);
        UConfigBase* Object = New<UConfigBase>(GTransientPackage, File.c_str());
        // The two eights stand for earlier contents, which tell the outcomes apart: replaced by 5,
        // 7, 6, emptied, or left as 8, 8.
        Object->List.AddItem(8);
        Object->List.AddItem(8);
        FObjectConfig::LoadConfig(Object, 0, nullptr, File.c_str());
        EXPECT_EQ(Items(Object->List), C.Expected) << C.What;
    }
}

TEST_F(ObjectConfigTest, PropagatedLoadEndsWithTheMostDerivedSectionAndGlobalsStayWithTheirClass)
{
    Files.SetText("Game.ini", "[Core.ConfigBase]\r\nLevel=1\r\nTriple[1]=11\r\nShared=3\r\n"
                              "[Core.ConfigDerived]\r\nLevel=2\r\nShared=4\r\n");
    UConfigDerived* Object = New<UConfigDerived>(GTransientPackage, "Derived");
    // Zeroed so that values already loaded at creation cannot pass for the result of the call
    // below.
    Object->Level = 0, Object->Triple[1] = 0, Object->Shared = 0;
    // The 1 asks for propagation: the base's section is applied first and the derived one after
    // it. Level goes from 1 to 2, Triple[1] gets 11 from the base alone, and the derived section's
    // Shared=4 is not used.
    FObjectConfig::LoadConfig(Object, 1);
    EXPECT_EQ(Object->Level, 2);
    EXPECT_EQ(Object->Triple[1], 11) << "inherited value from the base's section";
    EXPECT_EQ(Object->Shared, 3) << "a global value is read from its declaring class";

    Object->Level = 0;
    FObjectConfig::LoadConfig(Object, 0);
    EXPECT_EQ(Object->Level, 2);
}

TEST_F(ObjectConfigTest, SaveConfigWritesEveryValueAndReloadsTheClassTree)
{
    Files.SetText("Game.ini", "[Core.ConfigBase]\r\nLevel=1\r\n");
    // The derived class has to exist before the save, so that there is a derived default object
    // for the reload to refresh.
    UConfigDerived::StaticClass();
    UConfigBase* Object = New<UConfigBase>(GTransientPackage, "Saved");
    Object->Level = 12;
    Object->Triple[2] = 30;
    Object->List.Empty();
    Object->List.AddItem(5);
    Object->List.AddItem(7);
    Object->Shared = 2;
    FObjectConfig::SaveConfig(Object);

    const std::string Text = Files.Text("Game.ini");
    // Unchanged elements are written as well, as Triple[0] and Triple[1] show. The two List lines
    // are searched as one string, which proves that the entries are adjacent and in order.
    for (const char* Line : {"Level=12\r\n", "Triple[0]=1\r\n", "Triple[1]=2\r\n", "Triple[2]=30\r\n",
                             "List=5\r\nList=7\r\n", "Shared=2\r\n"})
        EXPECT_NE(Text.find(Line), std::string::npos) << Line << " in\n" << Text;
    EXPECT_EQ(Defaults<UConfigBase>()->Level, 12);
    EXPECT_EQ(Defaults<UConfigDerived>()->Triple[2], 30) << "derived defaults reload too";
    EXPECT_EQ(Items(Defaults<UConfigDerived>()->List), (std::vector<s32>{5, 7}));
}

TEST_F(ObjectConfigTest, PerObjectValuesLiveInThePackageFileUnderTheObjectsName)
{
    // Both files have a section Foo, so only the object's outermost package decides between them:
    // 7 for the one in Bar, 3 for the one in the transient package.
    Files.SetText("Bar.ini", "[Foo]\r\nLevel=7\r\n");
    Files.SetText("Game.ini", "[Foo]\r\nLevel=3\r\n[Core.PerObject]\r\nLevel=1\r\n");
    UPackage* Bar = UObject::FindOrCreatePackage(nullptr, N("Bar"));
    EXPECT_EQ(New<UPerObject>(Bar, "Foo")->Level, 7);
    EXPECT_EQ(New<UPerObject>(GTransientPackage, "Foo")->Level, 3);
    EXPECT_EQ(Defaults<UPerObject>()->Level, 1) << "the default object uses the class form";
}

TEST_F(ObjectConfigTest, ResetConfigCopiesTheDefaultSectionOnlyForSystemAndUser)
{
    Files.SetText("DefUser.ini", "[Core.ConfigBase]\r\nLevel=3\r\nTriple[0]=8\r\n");
    Files.SetText("Default.ini", "[Core.ConfigBase]\r\nLevel=4\r\n");
    UClass* Base = UConfigBase::StaticClass();
    UConfigDerived::StaticClass();

    // Neither System nor User, so nothing is copied and Level stays 0, although both default files
    // hold a value for it.
    Base->ClassConfigName = N("Other");
    FObjectConfig::ResetConfig(Base);
    EXPECT_EQ(Defaults<UConfigBase>()->Level, 0);

    // User selects DefUser.ini as the source and GameUser.ini as the target. The result is
    // therefore 3, and not the 4 from Default.ini.
    Base->ClassConfigName = N("User");
    // The derived class carries its own config name, so it is switched too and reads its defaults
    // from the same file.
    UConfigDerived::StaticClass()->ClassConfigName = N("User");
    FObjectConfig::ResetConfig(Base);
    char Value[64];
    // Read through the cache, because the copied section exists only there until a flush.
    ASSERT_TRUE(Cache.GetString("Core.ConfigBase", "Level", Value, sizeof(Value), "GameUser.ini"));
    EXPECT_STREQ(Value, "3");
    EXPECT_EQ(Defaults<UConfigBase>()->Level, 3);
    EXPECT_EQ(Defaults<UConfigDerived>()->Triple[0], 8);
    EXPECT_FALSE(Files.Exists("GameUser.ini")) << "nothing is flushed";
}

TEST_F(ObjectConfigTest, LanguageSwitchReloadsLocalisedValuesOfEveryObject)
{
    Files.SetText("Bar.int", "[One]\r\nGreeting=Hello\r\n[Two]\r\nGreeting=Hi\r\n");
    Files.SetText("Bar.fra", "[One]\r\nGreeting=Bonjour\r\n[Two]\r\nGreeting=Salut\r\n");
    UPackage* Bar = UObject::FindOrCreatePackage(nullptr, N("Bar"));
    UPerObject* One = New<UPerObject>(Bar, "One");
    UPerObject* Two = New<UPerObject>(Bar, "Two");
    UPerObject* Three = New<UPerObject>(Bar, "Three");

    // A marker that any reload would overwrite with Hello.
    One->Greeting = "changed";
    FObjectConfig::SetLanguageExt("INT");
    EXPECT_STREQ(*One->Greeting, "changed") << "the same language in other case reloads nothing";
    EXPECT_STREQ(FObjectConfig::GetLanguageExt(), "int");

    // No object is passed in, so the switch has to find the affected ones by itself; One and Two
    // show that it does not stop after the first.
    FObjectConfig::SetLanguageExt("fra");
    EXPECT_STREQ(FObjectConfig::GetLanguageExt(), "fra");
    EXPECT_STREQ(*One->Greeting, "Bonjour");
    EXPECT_STREQ(*Two->Greeting, "Salut");
    EXPECT_STREQ(*Three->Greeting, "Greeting") << "a missing key yields the key's own text";
}
} // namespace
