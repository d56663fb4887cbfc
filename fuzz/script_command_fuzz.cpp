// Console commands with text arguments: each line of the input is offered to
// a script class's exec functions (parameters of every kind the text form
// reads, an object parameter the executor may fill, optional ones) and to the
// system object's own command words.
#include "core/object/tagged_properties.h"
#include "core/object/utility_classes.h"
#include "core/script/script.h"
#include "fuzz/support/fuzz_record.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/host/test_support/test_support.h"

#include <cstring>
#include <string>

namespace
{
FName ScriptName(const char* Text)
{
    return FName::FromText(Text, 1);
}

// An exec function whose body returns at once.
UFunction* AddExec(UClass* Class, const char* Name)
{
    // The function is made without parameters: the caller adds its properties next and then hands
    // it to Finish.
    UFunction* F = static_cast<UFunction*>(
        UObject::CreateObject(UFunction::StaticClass(), Class, ScriptName(Name), 0, nullptr, nullptr, 0));
    F->FunctionFlags = FUNC_Exec;
    // The class must hold the function in its field list before a command line can name it.
    AppendFuzzField(Class, F);
    return F;
}

// Runs once the last parameter is added, since the layout covers the properties the function has
// at that moment; ComputeParms then works on the laid-out properties.
void Finish(UFunction* F)
{
    FArchive Layout;
    F->LayoutProperties(Layout, 1);
    F->ComputeParms();
    const u8 Body[] = {EX_Return, EX_ReturnNothing};
    // The count is set first and Realloc makes room for it, at one byte an element; only then is
    // there storage for the two tokens to be copied into.
    F->Script.FSArray::Num = sizeof(Body);
    F->Script.FSArray::Realloc(1);
    std::memcpy(F->Script.GetData(), Body, sizeof(Body));
    F->BindCode();
}

// Discards what commands print.
class FQuietCommands : public FOutputDevice
{
public:
    // Dropping the text keeps a run quiet, however much the commands print.
    void Serialize(const char*, FName) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzCore Core;
    FuzzGuarded(
        [&]
        {
            // Needs the core made above, as does each object created below.
            InstallTaggedPropertyHooks();
            UObject* Package = UObject::FindOrCreatePackage(nullptr, ScriptName("Fuzz"));
            UClass* Class = static_cast<UClass*>(UObject::CreateObject(
                UClass::StaticClass(), Package, ScriptName("FuzzCommands"), 0, nullptr, nullptr, 0));
            // The class is put together by hand, so it also takes the parent's constructor, which
            // builds the native part of its instances.
            Class->SuperField = UFuzzRecord::StaticClass();
            Class->ProbeMaskIndex = Class->IgnoreMaskIndex = 0xff;
            Class->ClassConstructor = UFuzzRecord::StaticClass()->ClassConstructor;

            // Every scalar kind, then the pointer-holding ones.
            UFunction* Scalars = AddExec(Class, "Scalars");
            AddFuzzProperty<UByteProperty>(Scalars, "B", CPF_Parm);
            AddFuzzProperty<UIntProperty>(Scalars, "I", CPF_Parm);
            AddFuzzProperty<UBoolProperty>(Scalars, "Z", CPF_Parm);
            // The optional parameters come last, so a line such as "Scalars 7 12 True" can stop
            // before them.
            AddFuzzProperty<UFloatProperty>(Scalars, "F", CPF_Parm | CPF_OptionalParm);
            AddFuzzProperty<UNameProperty>(Scalars, "Nm", CPF_Parm | CPF_OptionalParm);
            UFunction* Texts = AddExec(Class, "Texts");
            UObjectProperty* Who = AddFuzzProperty<UObjectProperty>(Texts, "Who", CPF_Parm);
            Who->PropertyClass = UObject::StaticClass();
            AddFuzzProperty<UStrProperty>(Texts, "S", CPF_Parm);
            UClassProperty* Kind = AddFuzzProperty<UClassProperty>(Texts, "K", CPF_Parm | CPF_OptionalParm);
            Kind->PropertyClass = UClass::StaticClass();
            Kind->MetaClass = UObject::StaticClass();
            AddFuzzProperty<UStrProperty>(Texts, "Tail", CPF_Parm | CPF_OptionalParm);
            UFunction* Bare = AddExec(Class, "Bare");
            // The functions are finished before the class is laid out, and the class is laid out
            // before an instance is made from it.
            for (UFunction* F : {Scalars, Texts, Bare})
                Finish(F);
            FArchive Layout;
            Class->LayoutProperties(Layout, 1);
            UObject* Object =
                UObject::CreateObject(Class, Package, ScriptName("Obj"), 0, nullptr, nullptr, 0);
            USystem* System = static_cast<USystem*>(UObject::CreateObject(
                USystem::StaticClass(), Package, ScriptName("Sys"), 0, nullptr, nullptr, 0));
            // Leaves only the guarded body; the target itself still returns 0.
            if (!Object || !System) return;

            const std::string Text(reinterpret_cast<const char*>(Data), Size);
            FQuietCommands Quiet;
            // The flag is global, so its old value is put back for the next input. The restore
            // stands after the inner guard, where an error stopped by that guard does not skip it.
            const s32 SavedReady = ReadyForScripts;
            ReadyForScripts = 1;
            host::RunOnMainMemoryStack(
                [&]
                {
                    FuzzGuarded(
                        [&]
                        {
                            size_t At = 0;
                            // At most 32 lines are run. At may equal the size, so an empty input
                            // still gives one empty command, and "Bare\n" gives "Bare" (0 to 4)
                            // and then an empty one at 5; At is 6 after that and the loop ends.
                            for (int Line = 0; Line < 32 && At <= Text.size(); Line++)
                            {
                                size_t End = Text.find('\n', At);
                                if (End == std::string::npos) End = Text.size();
                                const std::string Command = Text.substr(At, End - At);
                                // Each line is run without an executor and then with the object
                                // itself as executor, which gives the object parameter something
                                // to be filled from. c_str ends a line at its first zero byte.
                                Object->ExecScriptCommand(Command.c_str(), Quiet, nullptr);
                                Object->ExecScriptCommand(Command.c_str(), Quiet, Object);
                                // Found and Rest are new for each line, so no answer of an earlier
                                // command is left in them.
                                UFunction* Found = nullptr;
                                FString Rest;
                                Object->FindOrRunExecFunction(Command.c_str(), Quiet, nullptr, &Found, &Rest,
                                                              0);
                                System->Exec(Command.c_str(), Quiet);
                                At = End + 1;
                            }
                        });
                });
            ReadyForScripts = SavedReady;
        });
    return 0;
}
