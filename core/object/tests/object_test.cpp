/*
 * Exercises the object system through four small classes: the object table, allocation and
 * replacement in place, generated names, path text and dotted-name lookup. A typical test finds or
 * creates a package to hold its objects, allocates into it with CreateObject or AllocateObject,
 * and then reads back the table, the name hash or the fixture's list of error messages. Several
 * tests alter shared state such as a class's constructor, GCriticalError, GFeedback or
 * GConfigCache for a moment. They put it back before their first assertion, because an ASSERT that
 * fails leaves the test at once and would leave the altered state behind.
 */
#include "core/object/object.h"

#include "core/text/config_cache.h"
#include "core/base/runtime_helpers.h"

#include "core/tests/support/object_fixture.h"
#include "core/tests/support/test_values.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
class UThing : public UObject
{
    DECLARE_CLASS(UThing, UObject, 0, Core)
    UThing() {}
    // The constructor leaves this unset, so a zero read after a replacement comes from the
    // allocation and not from UThing itself.
    s32 Count;
};
// The digits at the end of the class name are the point: generated names drop them and then append
// a counter, giving Widget0 and not Widget120.
class UWidget12 : public UObject
{
    DECLARE_CLASS(UWidget12, UObject, 0, Core)
    UWidget12() {}
};
// Declared to live within a UThing, so allocating one directly in a package is refused while
// allocating one in a UThing succeeds.
class UWheel : public UObject
{
    DECLARE_CLASS_WITHIN(UWheel, UObject, UThing, 0, Core)
    UWheel() {}
};
// Carries CLASS_Transient, which must reach its instances without the caller passing an object
// flag.
class UScratch : public UObject
{
    DECLARE_CLASS(UScratch, UObject, CLASS_Transient, Core)
    UScratch() {}
};

using ObjectTest = ObjectSystemTest;

TEST_F(ObjectTest, StartUpPutsCoreFirstAndTransientInTheRootSet)
{
    ASSERT_GT(GObjectTable.Num(), 0);
    // Other tests here read slot 0 as the Core package, one of them through a static_cast, so this
    // position is a rule they lean on and not just a detail of start-up.
    UObject* First = GObjectTable[0];
    ASSERT_NE(First, nullptr);
    EXPECT_STREQ(First->GetName(), "Core");
    EXPECT_EQ(First->Class, UPackage::StaticClass());
    ASSERT_NE(GTransientPackage, nullptr);
    EXPECT_STREQ(GTransientPackage->GetName(), "Transient");
    ASSERT_GT(GRootObjects.Num(), 0);
    EXPECT_EQ(GRootObjects[0], GTransientPackage);
    // Class objects are registered, in package Core, with their flags.
    UClass* C = UClass::StaticClass();
    EXPECT_NE(C->Index, -1);
    EXPECT_EQ(C->Outer, First);
    EXPECT_STREQ(C->GetName(), "Class");
    // Exact equality, not a mask test: an additional flag on the class object fails here as well
    // as a missing one.
    EXPECT_EQ(C->ObjectFlags, u32(OF_ClassObjectFlags));
    EXPECT_EQ(C->SuperField, UState::StaticClass());
    // The null super is what ends a walk up the class chain.
    EXPECT_EQ(UObject::StaticClass()->SuperField, nullptr);
    EXPECT_STREQ(*C->ClassConfigName, "System");
    EXPECT_TRUE(Errors.Messages.empty());
}

// Makes AllocateObject fail one check per case and expects null, a single message and an unchanged
// table count. The order of the checks is pinned too: the third case has both an abstract class
// and no outer, and it must report the abstract class.
TEST_F(ObjectTest, AllocationFailuresPrintOneMessageEachInOrder)
{
    UPackage* Pkg = UObject::FindOrCreatePackage(nullptr, N("Pkg"));
    UClass* Unregistered = UThing::StaticClass();
    struct Case
    {
        const char* What;
        UClass* Class;
        UObject* Outer;
        const char* Expected; // text the message contains
    } Cases[] = {
        {"no class", nullptr, Pkg, "Empty class for object Obj"},
        {"unregistered", Unregistered, Pkg, "Unregistered class for Obj"},
        {"abstract before no outer", UField::StaticClass(), nullptr, "Abstract"},
        {"no outer", UThing::StaticClass(), nullptr, "NotPackaged"},
        {"wrong within", UWheel::StaticClass(), Pkg, "NotWithin"},
    };
    for (const Case& C : Cases)
    {
        Errors.Messages.clear();
        s32 SavedIndex = Unregistered->Index;
        // UThing also serves the "no outer" case, so the class pointer cannot tell the two apart
        // and the label is compared as well. An Index of -1 is what makes a class count as
        // unregistered.
        if (C.Class == Unregistered && std::string(C.What) == "unregistered") Unregistered->Index = -1;
        s32 Count = GObjectTable.Num();
        UObject* Result =
            UObject::AllocateObject(C.Class, C.Outer, N("Obj"), 0, nullptr, &Errors, nullptr, 0);
        // Must come before the checks, since the ASSERT below could leave the test with UThing
        // still marked unregistered.
        Unregistered->Index = SavedIndex;
        EXPECT_EQ(Result, nullptr) << C.What;
        // Has to be an ASSERT: the next check reads Messages[0], which does not exist if nothing
        // was reported.
        ASSERT_EQ(Errors.Messages.size(), 1u) << C.What;
        EXPECT_NE(Errors.Messages[0].find(C.Expected), std::string::npos)
            << C.What << ": " << Errors.Messages[0];
        EXPECT_EQ(GObjectTable.Num(), Count) << C.What;
    }
    // Inside its within class the wheel is fine.
    UThing* Owner = CreateObject<UThing>(UThing::StaticClass(), Pkg, N("Owner"), 0);
    EXPECT_NE(CreateObject<UWheel>(UWheel::StaticClass(), Owner, N("Wheel"), 0), nullptr);
}

// A class that has no constructor (its code never bound) makes nothing, not
// an object without its virtual table; an object already of that name stays.
TEST_F(ObjectTest, AClassWithoutAConstructorMakesNothing)
{
    UPackage* Pkg = UObject::FindOrCreatePackage(nullptr, N("Pkg"));
    UThing* Kept = CreateObject<UThing>(UThing::StaticClass(), Pkg, N("Kept"), 0);
    UClass* Class = UThing::StaticClass();
    const FClassConstructor Constructor = Class->ClassConstructor;
    const s32 Count = GObjectTable.Num();
    Class->ClassConstructor = nullptr;
    UObject* Fresh = UObject::CreateObject(Class, Pkg, N("Fresh"), 0, nullptr, &Errors, 0);
    // The name is taken, so with a constructor this call would replace Kept in place. The refusal
    // has to come before the old object is torn down, because the lookup below must still find it
    // with its class intact.
    UObject* Again = UObject::CreateObject(Class, Pkg, N("Kept"), 0, nullptr, &Errors, 0);
    Class->ClassConstructor = Constructor;
    EXPECT_EQ(Fresh, nullptr);
    EXPECT_EQ(Again, nullptr);
    EXPECT_EQ(GObjectTable.Num(), Count);
    ASSERT_EQ(Errors.Messages.size(), 2u);
    // The message gives the class name without its U prefix, as Thing.
    EXPECT_NE(Errors.Messages[0].find("No constructor for class Thing of object Fresh"), std::string::npos)
        << Errors.Messages[0];
    EXPECT_EQ(UObject::FindObject(Class, Pkg, N("Kept"), 1), Kept);
    EXPECT_EQ(Kept->Class, Class);
}

TEST_F(ObjectTest, SecondAllocationReplacesInPlace)
{
    UPackage* Pkg = UObject::FindOrCreatePackage(nullptr, N("Pkg"));
    UThing* A = CreateObject<UThing>(UThing::StaticClass(), Pkg, N("Same"), OF_Native | OF_KeepOnReplace);
    ASSERT_NE(A, nullptr);
    A->Count = 7;
    // Copied out before the second allocation. A and B turn out to be the same memory, so
    // comparing B->Index with A->Index afterwards would prove nothing.
    s32 Index = A->Index, Count = GObjectTable.Num();
    UThing* B = CreateObject<UThing>(UThing::StaticClass(), Pkg, N("Same"), 0);
    EXPECT_EQ(B, A);
    EXPECT_EQ(B->Index, Index);
    EXPECT_EQ(GObjectTable.Num(), Count);
    // The second call passed 0 as flags, so both bits can only have been carried over from the
    // object that was replaced.
    EXPECT_EQ(B->ObjectFlags & (OF_Native | OF_KeepOnReplace), u32(OF_Native | OF_KeepOnReplace));
    EXPECT_EQ(B->Count, 0); // property data starts over from the defaults
    EXPECT_EQ(UObject::FindObject(UThing::StaticClass(), Pkg, N("Same"), 1), B);
}

TEST_F(ObjectTest, ReplacingAClassObjectKeepsWithinAbstractAndConstructor)
{
    UClass* Class = UWheel::StaticClass();
    FClassConstructor Ctor = Class->ClassConstructor;
    // UWheel is declared with no class flags, so the bit is set by hand to give the replacement
    // something to preserve.
    Class->ClassFlags |= CLASS_Abstract;
    // Asking for a UClass with the class's own outer and name makes the allocation land on the
    // existing class object.
    UObject* Replaced = UObject::AllocateObject(UClass::StaticClass(), Class->Outer, Class->Name, 0, nullptr,
                                                &Errors, nullptr, 0);
    ASSERT_EQ(Replaced, Class);
    // Allocation alone constructs no class object: read through the bytes.
    EXPECT_EQ(appObjectField(Replaced, &UClass::ClassWithin), UThing::StaticClass());
    EXPECT_TRUE(appObjectField(Replaced, &UClass::ClassFlags) & CLASS_Abstract);
    EXPECT_EQ(appObjectField(Replaced, &UClass::ClassConstructor), Ctor);
    EXPECT_TRUE(Class->ObjectFlags & OF_Native);
}

// After a critical error destructors leave objects in the table and the hash;
// replacing one in place must neither hash it twice (a cycle in its bucket) nor
// take a free slot that it never gave back.
TEST_F(ObjectTest, ReplacementAfterACriticalErrorKeepsTableAndHashSound)
{
    UPackage* Pkg = UObject::FindOrCreatePackage(nullptr, N("Pkg"));
    UThing* A = CreateObject<UThing>(UThing::StaticClass(), Pkg, N("Same"), 0);
    // Leaves a free slot behind. Without one, a replacement that wrongly took a slot could not
    // make the free list shorter and the check below would have nothing to detect.
    UObject::DeleteObject(CreateObject<UThing>(UThing::StaticClass(), Pkg, N("Gone"), 0), 3);
    const s32 FreeSlots = GFreeObjectIndices.Num();
    // Raised just around the replacement, so that creating the two objects and deleting Gone still
    // run in the normal way.
    GCriticalError = 1;
    UObject* B = CreateObject<UThing>(UThing::StaticClass(), Pkg, N("Same"), 0);
    GCriticalError = 0;
    EXPECT_EQ(B, A);
    EXPECT_EQ(GFreeObjectIndices.Num(), FreeSlots);
    s32 Seen = 0, Steps = 0;
    // The low 12 bits of the name index choose the bucket, so an index of 5000 would go to bucket
    // 904. The limit of 64 steps ends the walk if the chain loops back on itself, turning a
    // would-be hang into a failed check.
    for (UObject* O = GObjectNameHash[A->Name.GetIndex() & 0xfff]; O && Steps < 64; O = O->HashNext, Steps++)
        Seen += O == A;
    EXPECT_LT(Steps, 64);
    EXPECT_EQ(Seen, 1);
}

TEST_F(ObjectTest, MissingNativeExportIsReportedToTheFeedbackContext)
{
    FCapturingAnsiFeedback Feedback;
    FFeedbackContext* Saved = GFeedback;
    GFeedback = &Feedback;
    void* Found = UPackage::GetDllExport(static_cast<UPackage*>(GObjectTable[0]), "intUThingexecNothing", 1);
    // Feedback is a local, so the global pointer must stop referring to it before the test
    // returns.
    GFeedback = Saved;
    EXPECT_EQ(Found, nullptr);
    ASSERT_EQ(Feedback.Lines.size(), 1u);
    EXPECT_EQ(Feedback.Lines[0],
              "UPackage::GetDllExport: Can't Find ExportName intUThingexecNothing in the Core package");
}

TEST_F(ObjectTest, TransientClassForcesTransientFlag)
{
    // The class argument decides what is made, not the template type, which just sets the type of
    // the returned pointer. The flags are 0, so OF_Transient has to come from the class.
    UObject* O = CreateObject<UObject>(UScratch::StaticClass(), OUTER_Transient, FName(NAME_None), 0);
    ASSERT_NE(O, nullptr);
    EXPECT_TRUE(O->ObjectFlags & OF_Transient);
    EXPECT_EQ(O->Outer, GTransientPackage);
}

TEST_F(ObjectTest, UniqueNamesCountPerClassSkipUsedNamesAndDropTrailingDigits)
{
    UPackage* Pkg = UObject::FindOrCreatePackage(nullptr, N("Pkg"));
    EXPECT_STREQ(CreateObject<UThing>(UThing::StaticClass(), Pkg, FName(NAME_None), 0)->GetName(), "Thing0");
    // The counter belongs to the class: UThing moves on to 1 here, while UWidget12 below starts
    // again from 0.
    EXPECT_STREQ(CreateObject<UThing>(UThing::StaticClass(), Pkg, FName(NAME_None), 0)->GetName(), "Thing1");
    // A name already taken in the outer is skipped; the class's digits go.
    CreateObject<UWidget12>(UWidget12::StaticClass(), Pkg, N("Widget1"), 0);
    EXPECT_STREQ(CreateObject<UWidget12>(UWidget12::StaticClass(), Pkg, FName(NAME_None), 0)->GetName(),
                 "Widget0");
    // The counter reaches 1, finds Widget1 already in Pkg and goes on to 2.
    EXPECT_STREQ(CreateObject<UWidget12>(UWidget12::StaticClass(), Pkg, FName(NAME_None), 0)->GetName(),
                 "Widget2");
}

// Runs the same fixture with hashed names, where the index of a name equals appNameHash of its
// text.
class HashedObjectTest : public ObjectSystemTest
{
protected:
    bool HashedNames() const override { return true; }
};

TEST_F(HashedObjectTest, GeneratedNamesAreCounterValues)
{
    EXPECT_EQ(GObjectTable[0]->Name.GetIndex(), appNameHash("Core"));
    UPackage* Pkg = UObject::FindOrCreatePackage(nullptr, N("Pkg"));
    // In this mode an unnamed object gets a number from a counter that starts at 1000, in place of
    // a text such as Thing0.
    EXPECT_EQ(CreateObject<UThing>(UThing::StaticClass(), Pkg, FName(NAME_None), 0)->Name.GetIndex(), 1000u);
    EXPECT_EQ(CreateObject<UThing>(UThing::StaticClass(), Pkg, FName(NAME_None), 0)->Name.GetIndex(), 1001u);
}

TEST_F(ObjectTest, DeletedSlotIsTakenByTheNextObject)
{
    UPackage* Pkg = UObject::FindOrCreatePackage(nullptr, N("Pkg"));
    UThing* A = CreateObject<UThing>(UThing::StaticClass(), Pkg, N("A"), 0);
    // Read before the deletion, after which A must not be used.
    s32 Slot = A->Index;
    UObject::DeleteObject(A, 3);
    EXPECT_EQ(GObjectTable[Slot], nullptr);
    // The table and the name lookup are separate structures, so deletion has to clear the object
    // from both.
    EXPECT_EQ(UObject::FindObject(nullptr, Pkg, N("A"), 0), nullptr);
    UThing* B = CreateObject<UThing>(UThing::StaticClass(), Pkg, N("B"), 0);
    EXPECT_EQ(B->Index, Slot);
}

TEST_F(ObjectTest, PathsAndDottedNames)
{
    // A null object gives "None" without needing a buffer.
    EXPECT_STREQ(UObject::BuildPathText(nullptr, nullptr, nullptr), "None");
    UPackage* Engine = UObject::FindOrCreatePackage(nullptr, N("Engine"));
    UThing* T = CreateObject<UThing>(UThing::StaticClass(), Engine, N("Actor"), 0);
    char Buffer[1024];
    EXPECT_STREQ(UObject::BuildPathText(T, nullptr, Buffer), "Engine.Actor");
    // The second argument is where the path stops: that outer and those above it are left out.
    EXPECT_STREQ(UObject::BuildPathText(T, Engine, Buffer), "Actor");

    UObject* Package = nullptr;
    const char* Name = "Engine.Actor";
    // Both arguments are passed by reference and changed: Package receives the container and Name
    // moves forward to the last part of the text.
    ASSERT_TRUE(UObject::ResolveDottedName(Package, Name, 0, 0));
    EXPECT_EQ(Package, Engine);
    EXPECT_STREQ(Name, "Actor");
    Package = nullptr;
    Name = "Nowhere.Actor";
    EXPECT_FALSE(UObject::ResolveDottedName(Package, Name, 0, 0));
    // With create, missing packages come into being.
    Package = nullptr;
    Name = "New.Inner.Leaf";
    // The third argument asks for creation. New and New.Inner are made as packages, while Leaf is
    // just handed back in Name and not created.
    ASSERT_TRUE(UObject::ResolveDottedName(Package, Name, 1, 0));
    EXPECT_STREQ(UObject::BuildPathText(Package, nullptr, Buffer), "New.Inner");
    EXPECT_STREQ(Name, "Leaf");
}

// Answers one system-ini key and records every question.
class FRecordingConfig : public FIniConfigCache
{
public:
    s32 GetString(const char* Section, const char* Key, char* Value, s32 Size, const char* File) override
    {
        // Recorded before the test for a match, so questions that get no answer appear in the list
        // too.
        Asked.push_back(std::string(File) + "|" + Section + "|" + Key);
        if (std::string(File) != "System" || std::string(Section) != "Engine.Engine" ||
            std::string(Key) != "GameEngine")
            return 0;
        appStrncpy(Value, "Engine.GameEngine", Size);
        return 1;
    }
    std::vector<std::string> Asked;
};

TEST_F(ObjectTest, ConfiguredDottedNamesReadTheIniFirst)
{
    UPackage* Engine = UObject::FindOrCreatePackage(nullptr, N("Engine"));
    FRecordingConfig Config;
    FConfigCache* Saved = GConfigCache;
    GConfigCache = &Config;
    UObject* Package = nullptr;
    const char* Name = "ini:Engine.Engine.GameEngine";
    // The text after the prefix splits at its last dot into section Engine.Engine and key
    // GameEngine, looked up in System. The value found, "Engine.GameEngine", is then resolved as a
    // dotted name, giving package Engine and name GameEngine.
    const bool Found = UObject::ResolveDottedName(Package, Name, 0, 1);
    UObject* MissingPackage = nullptr;
    // The USR prefix sends the question to the User file. The config has no value for it, so the
    // lookup must fail and not fall back to reading the text as a path.
    const char* Missing = "USR:Game.Player.Class";
    const bool FoundMissing = UObject::ResolveDottedName(MissingPackage, Missing, 0, 1);
    GConfigCache = Saved;

    EXPECT_TRUE(Found);
    EXPECT_EQ(Package, Engine);
    EXPECT_STREQ(Name, "GameEngine");
    EXPECT_FALSE(FoundMissing);
    EXPECT_EQ(Config.Asked,
              (std::vector<std::string>{"System|Engine.Engine|GameEngine", "User|Game.Player|Class"}));
}

TEST_F(ObjectTest, FindWithAnyOuterPrefersTopLevelAndCastsFollowTheChain)
{
    UPackage* Pkg = UObject::FindOrCreatePackage(nullptr, N("Pkg"));
    UThing* Inner = CreateObject<UThing>(UThing::StaticClass(), Pkg, N("Twin"), 0);
    UPackage* Top = UObject::FindOrCreatePackage(nullptr, N("Twin"));
    EXPECT_EQ(UObject::FindObject(nullptr, ANY_OUTER, N("Twin"), 0), Top);
    // Top is a package and not a UThing, so the class filter passes over it and the nested object
    // is found.
    EXPECT_EQ(UObject::FindObject(UThing::StaticClass(), ANY_OUTER, N("Twin"), 0), Inner);
    EXPECT_EQ(UThing::CastObject(Inner), Inner);
    EXPECT_EQ(UThing::CastObject(Top), nullptr);
    // The class object is itself an instance of UClass, which reaches UField through its supers,
    // so the cast succeeds.
    EXPECT_EQ(UField::CastObject(UClass::StaticClass()), UClass::StaticClass());
    EXPECT_EQ(UClass::CastObject(nullptr), nullptr);
}
} // namespace
