/*
 * Tests the system object, the text buffer, the native lookup and the commandlet base on live
 * objects. Objects come from CreateObject or from classes the fixture assembles, and results are
 * read back through C++ members or through property offsets. Some tests touch process-wide state,
 * namely the quit flag and the native lookup table, and put it back so that later tests start from
 * known values. The commandlet test builds its script class first, since Main finds its event by
 * name on the object.
 */
#include "core/object/utility_classes.h"

#include "core/object/factory.h"
#include "core/object/properties.h"
#include "core/base/runtime_helpers.h"
#include "core/tests/support/script_fixture.h"

#include <string>
#include <vector>

namespace
{
// Keeps each Serialize call as its own entry, so a test can tell one message from several and
// silence from an empty text. The category is dropped.
class FCapture : public FOutputDevice
{
public:
    void Serialize(const char* Text, FName) override { Lines.emplace_back(Text); }
    std::vector<std::string> Lines;
};

using UtilityClassesTest = ScriptTest;

TEST_F(UtilityClassesTest, SystemCommandsMatchWholeWordsInAnyCase)
{
    USystem* System = ::CreateObject<USystem>(USystem::StaticClass(), OUTER_Transient, FName(NAME_None), 0);
    ASSERT_NE(System, nullptr);
    EXPECT_EQ(System->Started, 1);
    struct Case
    {
        const char* Command;
        bool Handled;
        bool Quits;
        const char* Output;
    };
    // A null Output means nothing may be logged, which is separate from Handled: "debug crash" is
    // handled yet silent. "ExIt now" passes because text after the matched word is ignored, while
    // "EXIT2" fails because a digit continues the word. "debug nonsense" matches DEBUG but no
    // subcommand, so it falls through to false.
    const Case Cases[] = {
        {"exit", true, true, "Closing by request"},
        {"  ExIt now", true, true, "Closing by request"},
        {"EXITNOW", false, false, nullptr},
        {"EXIT2", false, false, nullptr},
        {"DEBUG", false, false, nullptr},
        {"debug nonsense", false, false, nullptr},
        {"DEBUG CRASHED", false, false, nullptr},
        {"debug crash", true, false, nullptr},
        {"DEBUG GPF", true, false, "Vantor crashing with voluntary GPF"},
        {"DEBUG RECURSE", true, false, "Recursing"},
        {"Debug EatMem", true, false, "Eating up all available memory"},
        {"QUIT", false, false, nullptr},
        {"", false, false, nullptr},
    };
    for (const Case& C : Cases)
    {
        // An earlier EXIT case leaves the flag set, so without this reset the following cases
        // would appear to quit too.
        GQuitRequested = 0;
        FCapture Out;
        // Through the command interface, as the engine offers commands.
        FExec& Exec = *System;
        EXPECT_EQ(Exec.Exec(C.Command, Out), C.Handled) << C.Command;
        EXPECT_EQ(GQuitRequested != 0, C.Quits) << C.Command;
        if (C.Output)
            EXPECT_EQ(Out.Lines, std::vector<std::string>{C.Output}) << C.Command;
        else
            EXPECT_TRUE(Out.Lines.empty()) << C.Command;
    }
    GQuitRequested = 0;
}

TEST_F(UtilityClassesTest, SystemDeclaresItsConfigurationProperties)
{
    UClass* Class = USystem::StaticClass();
    EXPECT_TRUE(Class->ClassFlags & CLASS_Config);
    EXPECT_EQ(Class->GetSuperClass(), USubsystem::StaticClass());
    for (const char* Name : {"PurgeCacheDays", "SavePath", "CachePath", "CacheExt", "Paths", "Suppress"})
    {
        UProperty* P = FindFieldOfClass<UProperty>(Class, N(Name));
        ASSERT_NE(P, nullptr) << Name;
        EXPECT_TRUE(P->PropertyFlags & CPF_Config) << Name;
        // The outer shows that the property was declared on this class itself and not found on a
        // superclass.
        EXPECT_EQ(P->Outer, Class) << Name;
    }
    UArrayProperty* Paths = FindFieldOfClass<UArrayProperty>(Class, N("Paths"));
    ASSERT_NE(Paths, nullptr);
    ASSERT_NE(UStrProperty::CastObject(Paths->Inner), nullptr);
    // The element property is created inside the array property, at offset 0, under this fixed
    // name.
    EXPECT_STREQ(Paths->Inner->GetName(), "StrProperty0");
    UArrayProperty* Suppress = FindFieldOfClass<UArrayProperty>(Class, N("Suppress"));
    ASSERT_NE(Suppress, nullptr);
    ASSERT_NE(UNameProperty::CastObject(Suppress->Inner), nullptr);
    // The property offsets land on the C++ members.
    USystem* System = ::CreateObject<USystem>(Class, OUTER_Transient, FName(NAME_None), 0);
    ASSERT_NE(System, nullptr);
    // StaticConstructor measures offsets inside the default block; added to the address of another
    // instance, they must reach the same member.
    EXPECT_EQ(reinterpret_cast<u8*>(System) + Paths->Offset, reinterpret_cast<u8*>(&System->Paths));
}

TEST_F(UtilityClassesTest, TextBufferCollectsWrittenTextsInOrderAndSerialises)
{
    UTextBuffer* Buffer =
        ::CreateObject<UTextBuffer>(UTextBuffer::StaticClass(), OUTER_Transient, FName(NAME_None), 0);
    ASSERT_NE(Buffer, nullptr);
    FOutputDevice& Out = *Buffer;
    Out.LogText("one");
    Out.CategoryPrintf(FName(NAME_Warning), "%d", 2);
    Out.LogText("");
    Out.LogText(" three");
    // The category and the empty text leave no trace, and no separators are added: "one" + "2" +
    // "" + " three".
    EXPECT_STREQ(*Buffer->BufferText, "one2 three");

    // Two different values, one of them negative, reveal swapped fields or a lost sign.
    Buffer->Pos = 5;
    Buffer->Top = -7;
    TArray<u8> Bytes;
    FObjectWriter Writer(Bytes);
    Buffer->Serialize(static_cast<FArchive&>(Writer));
    UTextBuffer* Copy =
        ::CreateObject<UTextBuffer>(UTextBuffer::StaticClass(), OUTER_Transient, FName(NAME_None), 0);
    ASSERT_NE(Copy, nullptr);
    FObjectReader Reader(Bytes);
    // Reading runs the same function as writing, so the order Pos, Top, BufferText is the stored
    // format.
    Copy->Serialize(static_cast<FArchive&>(Reader));
    EXPECT_FALSE(Reader.GetError());
    EXPECT_EQ(Copy->Pos, 5);
    EXPECT_EQ(Copy->Top, -7);
    EXPECT_STREQ(*Copy->BufferText, "one2 three");
}

TEST_F(UtilityClassesTest, NativeExportsAreFoundOnlyThroughTheLookupSlots)
{
    UPackage* Core = UObject::FindOrCreatePackage(nullptr, N("Core"));
    EXPECT_NE(UPackage::GetDllExport(Core, "intUCommandletexecMain", 1), nullptr);
    // The table is global, so it is copied before being cleared. Only EXPECT checks stand between
    // here and the restore: a failing ASSERT would return early and leave the table empty for
    // later tests.
    FNativeLookup Saved[NATIVE_LOOKUP_SLOTS];
    std::memcpy(Saved, GNativeLookups, sizeof(Saved));
    std::memset(GNativeLookups, 0, sizeof(GNativeLookups));
    EXPECT_EQ(UPackage::GetDllExport(Core, "intUCommandletexecMain", 1), nullptr);
    EXPECT_EQ(UPackage::GetDllExport(Core, "intUObjectexecNothing", 0), nullptr);
    std::memcpy(GNativeLookups, Saved, sizeof(Saved));
}

TEST_F(UtilityClassesTest, CommandletMainRunsTheScriptEventWithItsText)
{
    // class Tool extends Commandlet; var string Seen;
    // event int Main(string Params) { Seen = Params; return 7; }
    UClass* Tool = MakeClass("Tool", UCommandlet::StaticClass());
    AddProperty<UStrProperty>(Tool, "Seen");
    AddProperty<UStrProperty>(Tool, "Other");
    UFunction* Main = AddFunction(Tool, "Main");
    // The text has to be the first parameter, because UCommandlet::Main constructs its string at
    // the start of the parameter block.
    AddProperty<UStrProperty>(Main, "Params", CPF_Parm);
    AddProperty<UIntProperty>(Main, "ReturnValue", CPF_Parm | CPF_ReturnParm);
    FinishFunction(Main, "Let InstanceVariable Seen LocalVariable Params Return IntConst 7");
    FinishClass(Tool);

    UCommandlet* Object = static_cast<UCommandlet*>(Spawn(Tool, "T"));
    ASSERT_NE(Object, nullptr);
    // The 7 travels from the event's return slot in the block, at ReturnValueOffset, into the C++
    // result.
    EXPECT_EQ(Object->Main("-run fast"), 7);
    UStrProperty* Seen = FindFieldOfClass<UStrProperty>(Tool, N("Seen"));
    ASSERT_NE(Seen, nullptr);
    // Seen exists only in the script class, so it is reached by byte offset and not through a C++
    // member.
    EXPECT_STREQ(**reinterpret_cast<FString*>(reinterpret_cast<u8*>(Object) + Seen->Offset), "-run fast");

    // The script native Main reaches the same event: a script function
    // Run() -> int { return Main(Other); } bound to execMain by name.
    UFunction* Native = AddFunction(Tool, "NativeMain", FUNC_Native);
    AddProperty<UStrProperty>(Native, "Params", CPF_Parm);
    AddProperty<UIntProperty>(Native, "ReturnValue", CPF_Parm | CPF_ReturnParm);
    // This function has no script body, so its parameters are laid out directly before the native
    // is bound.
    Native->LayoutProperties(Ar, 1);
    Native->ComputeParms();
    Native->Func = *UCommandlet::FindNative("intUCommandletexecMain");
    UFunction* Run = AddFunction(Tool, "Run");
    AddProperty<UIntProperty>(Run, "ReturnValue", CPF_Parm | CPF_ReturnParm);
    FinishFunction(Run, "Return FinalFunction NativeMain InstanceVariable Other EndFunctionParms");
    UStrProperty* Other = FindFieldOfClass<UStrProperty>(Tool, N("Other"));
    ASSERT_NE(Other, nullptr);
    *reinterpret_cast<FString*>(reinterpret_cast<u8*>(Object) + Other->Offset) = "again";
    s32 Result = 0;
    // Run has no parameter besides its return value, so a plain s32 can serve as the whole block.
    // The call passes from Run through execMain to Main and on to the event, which stores "again"
    // and returns 7.
    Object->CallEvent(Run, &Result);
    EXPECT_EQ(Result, 7);
    EXPECT_STREQ(**reinterpret_cast<FString*>(reinterpret_cast<u8*>(Object) + Seen->Offset), "again");

    // Without the event nothing runs.
    UClass* Bare = MakeClass("Bare", UCommandlet::StaticClass());
    FinishClass(Bare);
    UCommandlet* Plain = static_cast<UCommandlet*>(Spawn(Bare, "Plain"));
    ASSERT_NE(Plain, nullptr);
    // Bare defines no Main event, so the lookup fails and Main returns 0 before building a
    // parameter block.
    EXPECT_EQ(Plain->Main("x"), 0);
}
} // namespace
