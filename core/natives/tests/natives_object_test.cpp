// Object, class, state and text natives run from byte code: creation with its
// defaults, enumerations, class tests, probe masks, state changes, property
// text (long values included), look-up by text, class contexts, native
// parameters and the long-press delay.
#include "core/text/config_cache.h"
#include "core/base/input_globals.h"
#include "core/base/runtime_helpers.h"
#include "core/tests/support/script_fixture.h"

#include <string>

namespace natives_object_test
{
// Builds a class with four properties and one state, spawns an instance with a state frame, and
// lets each test run byte code on it. Run turns a listing into a fresh function and returns the
// runner's result code; Eval and Text wrap an expression in Return and expect a written value,
// while Do runs a statement for its effect alone. Natives often take their operands from the
// instance's own memory, so tests steer them by writing through Int and Str first.
class ObjectNativesTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // Has no link to Actorish, so it can serve as the class that a test must answer "no" for.
        Thing = MakeClass("Thing");
        FinishClass(Thing);
        Class = MakeClass("Actorish");
        Count = Public(AddProperty<UIntProperty>(Class, "Count"));
        Label = Public(AddProperty<UStrProperty>(Class, "Label"));
        // Left without the public flag, unlike its neighbours, so that the property text natives
        // have something to refuse.
        Secret = AddProperty<UIntProperty>(Class, "Secret");
        Fixed = Public(AddProperty<UIntProperty>(Class, "Fixed", CPF_Const));
        const u64 TickBit = u64(1) << 36, SpawnedBit = 1;
        // The state listens to both events, but its last mask has the Spawned bit clear, which
        // makes it ignore that one. Enabling a probe here can therefore only work for Tick.
        AddState(Class, "Listening", nullptr, TickBit | SpawnedBit, ~SpawnedBit);
        // Comes after all properties and the state are added; Int and Str rely on the offsets of
        // the finished layout.
        FinishClass(Class);
        Object = Spawn(Class, "Obj");
        // Spawn alone leaves StateFrame null, and the state tests write to its probe mask.
        Object->CreateStateFrame();
        Symbols["Package"] = UPackage::StaticClass();
        // In listings "Class" means the class of classes, not the fixture member of that name,
        // which holds Actorish.
        Symbols["Class"] = UClass::StaticClass();
        Symbols["Base"] = UScriptTestBase::StaticClass();
        Symbols["Pkg"] = Pkg;
    }
    void TearDown() override
    {
        // Goes before the base TearDown because it reaches into Object's memory to release the
        // text held there.
        Str(Label).Empty();
        ScriptTest::TearDown();
    }

    static UProperty* Public(UProperty* P)
    {
        P->SetFlags(OF_Public);
        return P;
    }
    // Valid only for int properties of Class: the offset is applied to Object with no check.
    // Properties of a function have offsets into its locals instead.
    s32& Int(UProperty* P) { return *reinterpret_cast<s32*>(reinterpret_cast<u8*>(Object) + P->Offset); }
    FString& Str(UProperty* P)
    {
        return *reinterpret_cast<FString*>(reinterpret_cast<u8*>(Object) + P->Offset);
    }

    // With F given, Listing is ignored and that finished function runs again, which lets a test
    // change Locals between runs. Otherwise the listing becomes a new function with an unused
    // name: F0, F1 and so on.
    u32 Run(const std::string& Listing, void* Result, UObject* On = nullptr, u8* Locals = nullptr,
            UFunction* F = nullptr)
    {
        if (!F)
        {
            F = AddFunction(Class, ("F" + std::to_string(Functions++)).c_str());
            FinishFunction(F, Listing.c_str());
        }
        // Enough for generated functions, which declare no parameters or locals. A function with
        // its own must be passed together with a buffer that fits it.
        alignas(16) u8 Empty[16] = {};
        FScriptFrame Stack(F, On ? On : Object, Locals ? Locals : Empty);
        return (On ? On : Object)->RunScriptFunction(Stack, Result);
    }
    // T is copied out as raw bytes and must fit in 32 of them. A wrong result code is reported but
    // does not end the test; the zeroed buffer keeps the returned value defined.
    template <class T> T Eval(const std::string& Expression, UObject* On = nullptr)
    {
        alignas(16) u8 Result[32] = {};
        EXPECT_EQ(Run("Return " + Expression, Result, On), u32(NR_Value)) << Expression;
        T Value;
        std::memcpy(static_cast<void*>(&Value), Result, sizeof(T));
        return Value;
    }
    std::string Text(const std::string& Expression)
    {
        // A live FString, because the native assigns its text into the result; raw zeroed bytes
        // copied out as in Eval would leave nobody owning the string.
        FString Result;
        EXPECT_EQ(Run("Return " + Expression, &Result), u32(NR_Value)) << Expression;
        return *Result;
    }
    // The result code is dropped, so callers have to check the effect of the statement themselves.
    void Do(const std::string& Statement) { Run(Statement + " Return ReturnNothing", GDiscardResult); }
    // EndFunctionParms closes the operand list, so Operands may be empty to leave optional ones
    // out, as in Call(113, "").
    static std::string Call(s32 Native, const std::string& Operands)
    {
        return "Native " + std::to_string(Native) + " " + Operands + " EndFunctionParms";
    }

    UClass *Thing = nullptr, *Class = nullptr;
    UProperty *Count = nullptr, *Label = nullptr, *Secret = nullptr, *Fixed = nullptr;
    UObject* Object = nullptr;
    s32 Functions = 0;
};

// Runs the same setup with hashed names, under which a dotted path is taken apart instead of being
// looked up as one whole name.
class HashedObjectNativesTest : public ObjectNativesTest
{
protected:
    bool HashedNames() const override { return true; }
};
} // namespace natives_object_test
using namespace natives_object_test;

TEST_F(ObjectNativesTest, NewFillsInOuterNameAndFlags)
{
    // Omitted operands: the running object is the outer, the name is made up.
    UObject* Made = Eval<UObject*>("New Nothing Nothing Nothing ObjectConst Thing");
    ASSERT_NE(Made, nullptr);
    EXPECT_EQ(Made->Outer, Object);
    EXPECT_EQ(Made->Class, Thing);
    EXPECT_FALSE(Made->Name.IsNone());

    // Given operands; flags outside the mask are dropped.
    Made = Eval<UObject*>("New ObjectConst Pkg NameConst Fred IntConst 0x4006 ObjectConst Thing");
    ASSERT_NE(Made, nullptr);
    EXPECT_EQ(Made->Outer, Pkg);
    EXPECT_EQ(Made->Name, N("Fred"));
    // 0x4006 is 0x4000 + 4 + 2; the 2 lies outside the mask, which leaves 0x4004.
    EXPECT_EQ(Made->ObjectFlags & 0x4006u, 0x4004u);

    // An object without a table slot gives no outer: only a package may be
    // made so; anything else is refused with a report.
    const s32 SavedIndex = Object->Index;
    // Makes the running object look as if it had no slot in the object table.
    Object->Index = -1;
    UObject* Package = Eval<UObject*>("New Nothing NameConst Loose Nothing ObjectConst Package");
    // Counted after the package was made, so a rise can only come from the refused Orphan.
    const size_t ReportsBefore = Errors.Messages.size();
    UObject* Orphan = Eval<UObject*>("New Nothing NameConst Orphan Nothing ObjectConst Thing");
    // Put back before the assertions: a failing ASSERT leaves the test at once, and TearDown would
    // then meet the object with index -1.
    Object->Index = SavedIndex;
    ASSERT_NE(Package, nullptr);
    EXPECT_EQ(Package->Outer, nullptr);
    EXPECT_EQ(Orphan, nullptr);
    EXPECT_GT(Errors.Messages.size(), ReportsBefore);
}

TEST_F(ObjectNativesTest, EnumerationsAndClassTests)
{
    UEnum* Enum = CreateObject<UEnum>(UEnum::StaticClass(), Pkg, N("EColour"), 0);
    for (const char* Name : {"Red", "Green", "Blue"})
        Enum->Names.AddItem(N(Name));
    Symbols["EColour"] = Enum;
    struct Case
    {
        const char* Object;
        s32 Index;
        FName Want;
    } Cases[] = {{"EColour", -1, FName(NAME_None)}, {"EColour", 0, N("Red")},
                 {"EColour", 2, N("Blue")},         {"EColour", 3, FName(NAME_None)},
                 {"Thing", 0, FName(NAME_None)},    {"None", 0, FName(NAME_None)}};
    // With three names the valid indices are 0 to 2, so -1 and 3 probe just outside both ends. An
    // object that is no enumeration, or none at all, also gives the none name.
    for (const Case& C : Cases)
    {
        const std::string Operand =
            std::string(C.Object) == "None" ? "NoObject" : "ObjectConst " + std::string(C.Object);
        EXPECT_EQ(Eval<FName>(Call(815, Operand + " IntConst " + std::to_string(C.Index))), C.Want)
            << C.Object << " " << C.Index;
    }
    EXPECT_EQ(Eval<s32>(Call(816, "ObjectConst EColour")), 3);
    EXPECT_EQ(Eval<s32>(Call(816, "ObjectConst Thing")), 0);
    EXPECT_EQ(Eval<s32>(Call(816, "NoObject")), 0);

    struct ChildCase
    {
        const char *A, *B;
        u32 Want;
    } ChildCases[] = {{"ObjectConst Thing", "ObjectConst Base", 1},
                      {"ObjectConst Thing", "ObjectConst Thing", 1},
                      {"ObjectConst Base", "ObjectConst Thing", 0},
                      {"NoObject", "ObjectConst Base", 0},
                      {"ObjectConst Thing", "NoObject", 0}};
    // Native 258 takes the child first and the parent second. A class counts as its own child, and
    // none on either side gives 0.
    for (const ChildCase& C : ChildCases)
        EXPECT_EQ(Eval<u32>(Call(258, std::string(C.A) + " " + C.B)), C.Want) << C.A << " " << C.B;

    // Native 303 takes a name, not a class, and compares it with the running object's class and
    // its parents.
    EXPECT_EQ(Eval<u32>(Call(303, "NameConst Actorish")), 1u);
    EXPECT_EQ(Eval<u32>(Call(303, "NameConst ScriptTestBase")), 1u);
    EXPECT_EQ(Eval<u32>(Call(303, "NameConst Object")), 1u);
    EXPECT_EQ(Eval<u32>(Call(303, "NameConst Thing")), 0u);
}

TEST_F(ObjectNativesTest, StateChangesAndProbeMasks)
{
    // The rows for native 117 below depend on this state, since its masks decide which probes may
    // be enabled.
    Do(Call(113, "NameConst Listening"));
    EXPECT_EQ(Eval<FName>(Call(284, "")), N("Listening"));
    EXPECT_EQ(Eval<u32>(Call(281, "NameConst Listening")), 1u);
    // No operands: stay in the current state.
    Do(Call(113, ""));
    EXPECT_EQ(Eval<FName>(Call(284, "")), N("Listening"));

    struct Case
    {
        s32 Native;
        const char* Probe;
        u64 Before, After;
    } Cases[] = {
        {117, "Tick", 0, u64(1) << 36}, // listened to and not ignored
        {117, "Spawned", 0, 0},         // ignored by the state
        {117, "Count", 0, 0},           // not a probe event
        {118, "Tick", ~u64(0), ~(u64(1) << 36)},
        {118, "Count", ~u64(0), ~u64(0)},
    };
    for (const Case& C : Cases)
    {
        // Overwrites the mask so that rows do not build on each other. Enabling Tick turns 0 into
        // bit 36 alone; disabling it clears just that bit from a full mask.
        Object->StateFrame->ProbeMask = C.Before;
        Do(Call(C.Native, std::string("NameConst ") + C.Probe));
        EXPECT_EQ(Object->StateFrame->ProbeMask, C.After) << C.Native << " " << C.Probe;
    }
    // Without a state frame nothing changes and nothing breaks.
    UObject* Plain = Spawn(Class, "Plain");
    ASSERT_EQ(Plain->StateFrame, nullptr);
    Run("Return " + Call(117, "NameConst Tick"), GDiscardResult, Plain);
    Run("Return " + Call(118, "NameConst Tick"), GDiscardResult, Plain);
    EXPECT_EQ(Plain->StateFrame, nullptr);
}

TEST_F(ObjectNativesTest, PropertyTextOfPublicPropertiesOnly)
{
    Int(Count) = 42;
    Int(Secret) = 7;
    EXPECT_EQ(Text(Call(813, "InstanceVariable Label")), ""); // operand is the text "" here
    Str(Label) = "Count";
    EXPECT_EQ(Text(Call(813, "InstanceVariable Label")), "42");
    Str(Label) = "Secret";
    EXPECT_EQ(Text(Call(813, "InstanceVariable Label")), "");
    Str(Label) = "Missing";
    EXPECT_EQ(Text(Call(813, "InstanceVariable Label")), "");

    // A value longer than the text handed out comes back cut, not overrun.
    const std::string Long = "Label" + std::string(3000, 'x');
    Str(Label) = Long.c_str();
    // The name must come from a local here: the Label property now holds the 3005-character value
    // being asked for, so it cannot also hold the name "Label".
    UFunction* Ask = AddFunction(Class, "Ask");
    UProperty* Which = AddProperty<UStrProperty>(Ask, "Which");
    FinishFunction(Ask, ("Return " + Call(813, "LocalVariable Which")).c_str());
    alignas(16) u8 Locals[32] = {};
    // The locals are raw bytes, so the string is constructed in place, and it must be destroyed by
    // hand once the last run is over.
    FString* WhichText = new (Locals + Which->Offset) FString("Label");
    FString Result;
    EXPECT_EQ(Run("", &Result, nullptr, Locals, Ask), u32(NR_Value));
    EXPECT_EQ(Result.Len(), 1023);
    EXPECT_EQ(std::string(*Result), Long.substr(0, 1023));
    WhichText->~FString();

    // Setting: public and not constant only.
    UFunction* Assign = AddFunction(Class, "Assign");
    UProperty* NameParm = AddProperty<UStrProperty>(Assign, "Name");
    UProperty* ValueParm = AddProperty<UStrProperty>(Assign, "Value");
    FinishFunction(Assign, ("Return " + Call(814, "LocalVariable Name LocalVariable Value")).c_str());
    struct Case
    {
        const char* Name;
        UProperty* Property;
        s32 Want;
    } Cases[] = {{"Count", Count, 17}, {"Secret", Secret, 7}, {"Fixed", Fixed, 5}};
    Int(Fixed) = 5;
    for (const Case& C : Cases)
    {
        alignas(16) u8 Parms[64] = {};
        FString* NameText = new (Parms + NameParm->Offset) FString(C.Name);
        FString* ValueText = new (Parms + ValueParm->Offset) FString("17");
        // The code is the same whether the assignment is carried out or refused, so only the
        // property's value tells them apart: Count becomes 17, while Secret keeps 7 and Fixed
        // keeps 5.
        EXPECT_EQ(Run("", GDiscardResult, nullptr, Parms, Assign), u32(NR_NoValue));
        EXPECT_EQ(Int(C.Property), C.Want) << C.Name;
        NameText->~FString();
        ValueText->~FString();
    }
}

TEST_F(ObjectNativesTest, FindingByTextAndNames)
{
    Str(Label) = "Thing";
    // The second operand filters by class: Thing is itself a class object, so it is found as a
    // Class but not as a Package.
    EXPECT_EQ(Eval<UObject*>(Call(818, "InstanceVariable Label ObjectConst Class")), Thing);
    EXPECT_EQ(Eval<UObject*>(Call(818, "InstanceVariable Label ObjectConst Package")), nullptr);
    // With classic names a dotted path is one whole name.
    Str(Label) = "ScriptTests.Thing";
    EXPECT_EQ(Eval<UObject*>(Call(818, "InstanceVariable Label ObjectConst Class")), nullptr);

    Str(Label) = "Thing";
    EXPECT_EQ(Eval<FName>(Call(822, "InstanceVariable Label")), N("Thing"));
    Str(Label) = "NoSuchNameAnywhere";
    EXPECT_EQ(Eval<FName>(Call(822, "InstanceVariable Label")), FName(NAME_None));
    EXPECT_TRUE(FName::FromText("NoSuchNameAnywhere", 0).IsNone()); // looked up, not added
}

// An unknown package does not end the search: "Nowhere.Thing" still finds Thing. A missing last
// part does, even when the package exists.
TEST_F(HashedObjectNativesTest, DottedPathsFindThePackageFirst)
{
    struct Case
    {
        const char* Path;
        UObject* Want;
    } Cases[] = {{"ScriptTests.Thing", Thing},
                 {"Nowhere.Thing", Thing},
                 {"ScriptTests.Absent", nullptr},
                 {"Thing", Thing}};
    for (const Case& C : Cases)
    {
        Str(Label) = C.Path;
        EXPECT_EQ(Eval<UObject*>(Call(818, "InstanceVariable Label ObjectConst Class")), C.Want) << C.Path;
    }
}

TEST_F(ObjectNativesTest, ClassContextRunsOnDefaultsOrSkips)
{
    ASSERT_NE(UScriptTestBase::StaticClass()->GetDefaultObject(), nullptr);
    // Starts at -1 so that the 42 here, and the 0 written for a none class below, cannot be
    // mistaken for an untouched result.
    s32 Value = -1;
    // The member runs on the default object of Base, where native 4000 turns 21 into 42. SkipSize
    // carries the distance to the label "end" and the value size, 4 bytes, used when there is no
    // class.
    EXPECT_EQ(
        Run("Return ClassContext ObjectConst Base SkipSize >end 4 Native 4000 IntConst 21 EndFunctionParms "
            "end: Nothing",
            &Value),
        u32(NR_Value));
    EXPECT_EQ(Value, 42);

    // A none class skips the member and yields zero of the member's size.
    Value = -1;
    EXPECT_EQ(Run("Return ClassContext NoObject SkipSize >end 4 Native 4000 IntConst 21 EndFunctionParms "
                  "end: Nothing",
                  &Value),
              u32(NR_NullContext));
    EXPECT_EQ(Value, 0);
}

TEST_F(ObjectNativesTest, NativeParmReadsTheFrameLocals)
{
    UFunction* F = AddFunction(Class, "Flag");
    UBoolProperty* B = AddProperty<UBoolProperty>(F, "b");
    AddProperty<UIntProperty>(F, "i");
    FinishFunction(F, "Return NativeParm b");
    alignas(16) u8 Locals[16] = {};
    // Sets the bool through its own mask, as it is stored as a bit within a 32-bit word. The value
    // read back must be 1, whatever bit the mask holds.
    std::memcpy(Locals + B->Offset, &B->BitMask, 4);
    u32 Value = 7;
    EXPECT_EQ(Run("", &Value, nullptr, Locals, F), u32(NR_Value));
    EXPECT_EQ(Value, 1u);
    std::memset(Locals, 0, sizeof(Locals));
    EXPECT_EQ(Run("", &Value, nullptr, Locals, F), u32(NR_Value));
    EXPECT_EQ(Value, 0u);
    // As an assignment target it names the variable.
    GVarAddress = nullptr;
    EXPECT_EQ(Run("", GDiscardResult, nullptr, Locals, F), u32(NR_Variable));
}

TEST_F(ObjectNativesTest, LongPressDelayIsOneValueRestoredFromTheConfiguredOne)
{
    const float SavedDelay = GLongPressDelay, SavedConfigured = GLongPressDelayConfigured;
    GLongPressDelay = GLongPressDelayConfigured = 0.5f;
    Do(Call(809, "FloatConst 1"));
    Do(Call(809, "FloatConst 2"));
    // The second setting replaces the first instead of stacking on it, so a single call of native
    // 810 goes straight back to 0.5 and not to 1.
    EXPECT_EQ(Eval<float>(Call(808, "")), 2.0f);
    Do(Call(810, ""));
    EXPECT_EQ(GLongPressDelay, 0.5f);
    EXPECT_EQ(Eval<float>(Call(808, "")), 0.5f);
    GLongPressDelay = SavedDelay;
    GLongPressDelayConfigured = SavedConfigured;
}

TEST_F(ObjectNativesTest, LongPressDelayComesFromTheUserIniOrIsTheLargestFloat)
{
    // A cache that answers one float key of one file.
    struct FOneKeyConfig : FIniConfigCache
    {
        const char* Value = nullptr;
        s32 GetFloat(const char* Section, const char* Key, float& Out, const char* File) override
        {
            // appStrcmp gives nonzero on a difference, so a mismatch in section, key or file
            // returns 0 and leaves Out alone. A null Value plays the missing key.
            if (!Value || appStrcmp(Section, "Engine.Input") || appStrcmp(Key, "LongPressDelay") ||
                appStrcmp(File, "User.ini"))
                return 0;
            Out = appAtof(Value);
            return 1;
        }
    } Config;
    const float SavedDelay = GLongPressDelay, SavedConfigured = GLongPressDelayConfigured;
    FConfigCache* SavedCache = GConfigCache;
    // The three rows are a key that is present, a cache without the key, and no cache at all; the
    // last two fall back to the same value.
    struct Case
    {
        FConfigCache* Cache;
        const char* Value;
        float Want;
    } Cases[] = {
        {&Config, "0.25", 0.25f}, {&Config, nullptr, 3.4028235e38f}, {nullptr, nullptr, 3.4028235e38f}};
    for (const Case& C : Cases)
    {
        Config.Value = C.Value;
        GConfigCache = C.Cache;
        // Both start at 7, which no row expects, so a variable that InitLongPressDelay fails to
        // set shows up.
        GLongPressDelay = GLongPressDelayConfigured = 7.0f;
        InitLongPressDelay();
        EXPECT_EQ(GLongPressDelay, C.Want);
        EXPECT_EQ(GLongPressDelayConfigured, C.Want);
    }
    // Config is local to this test, so the global pointer must be restored before it goes out of
    // scope.
    GConfigCache = SavedCache;
    GLongPressDelay = SavedDelay;
    GLongPressDelayConfigured = SavedConfigured;
}

TEST_F(ObjectNativesTest, KillQueuesTheRunningObject)
{
    // The object is queued, not destroyed on the spot: TearDown still writes to its Label
    // afterwards.
    Do(Call(510, ""));
    bool Queued = false;
    for (UObject* O : GKilledObjects)
        Queued |= O == Object;
    EXPECT_TRUE(Queued);
}
