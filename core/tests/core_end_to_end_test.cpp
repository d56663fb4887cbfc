// Core started for real: the launcher's devices, the redirecting file manager
// over the console file manager, a disc folder with ini files and a package
// made by the package writer; a script class loads from the package, one of
// its functions runs, garbage is collected, Core shuts down and starts again;
// in both name modes.
#include "core/text/config_cache.h"
#include "core/core_startup.h"
#include "core/io/file_io.h"
#include "core/io/file_manager_psp.h"
#include "core/memory/heap_allocator.h"
#include "core/base/launcher_services.h"
#include "core/package/linker.h"
#include "core/text/localize.h"
#include "core/package/package_search.h"
#include "core/base/runtime_helpers.h"
#include "core/object/utility_classes.h"
#include "core/tests/support/script_fixture.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/test_support/test_support.h"
#include "tools/package_writer/name_file_writer.h"
#include "tools/package_writer/package_writer.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
const std::string kSystemDir = "disc0/PSP_GAME/USRDIR/SYSTEM/";

class CoreEndToEndTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        GRkioDeviceKind = RKIO_DEVICE_UMD;
    }
    void TearDown() override
    {
        FlushHostBlockCache();
        GRkioDeviceKind = RKIO_DEVICE_UMD;
        GAllocator = &GHeapAllocator;
        GFeedback = nullptr;
        GFileManagerMain = &GFileManagerNull;
        GMakeLinkList = 0;
        ScriptTest::TearDown();
    }

    // class Greeter extends Object; var int Count;
    // function int Bump() { Count = 42; return Count; }
    // written as "ScriptTests.u" with an empty "Core.u" beside it.
    void WritePackage()
    {
        UClass* Greeter = MakeClass("Greeter", UObject::StaticClass());
        AddProperty<UIntProperty>(Greeter, "Count");
        UFunction* Bump = AddFunction(Greeter, "Bump");
        AddProperty<UIntProperty>(Bump, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        FinishFunction(Bump, "Let InstanceVariable Count IntConst 42 Return InstanceVariable Count");
        FinishClass(Greeter);
        // Its default data, as a loaded class has.
        Greeter->Defaults.FSArray::Num = Greeter->PropertiesSize;
        Greeter->Defaults.FSArray::Realloc(1);
        UObject::InitClassDefaultObject(Greeter->Defaults.GetData(), Greeter, 0);
        // A default value and a within class of its own, which must come back
        // from the file (a saved class once left out what a load reads
        // before them).
        s32 Seven = 7;
        std::memcpy(Greeter->Defaults.GetData() + FindFieldOfClass<UIntProperty>(Greeter, N("Count"))->Offset,
                    &Seven, 4);
        Greeter->ClassWithin = UPackage::StaticClass();
        Greeter->SetFlags(OF_Public);
        Bump->SetFlags(OF_Public);

        TArray<u8> Bytes;
        FPackageWriter Writer(Pkg);
        Writer.AddExport(Greeter);
        ASSERT_TRUE(Writer.Save(Bytes));
        Disc.Put(kSystemDir + "ScriptTests.u", Bytes.GetData(), size_t(Bytes.Num()));
        TArray<u8> CoreBytes;
        FPackageWriter CoreWriter(UObject::FindOrCreatePackage(nullptr, N("Core")));
        ASSERT_TRUE(CoreWriter.Save(CoreBytes));
        Disc.Put(kSystemDir + "Core.u", CoreBytes.GetData(), size_t(CoreBytes.Num()));
    }

    // main's part: devices, the redirect manager, appInitCore, the name-index
    // callback and the script switch.
    void StartCore()
    {
        Redirect = std::make_unique<FFileManagerRedirect>(&Psp, "Entry.lin", "Entry.lin");
        appInitCore(appGetGameName(),
                    "Entry.vnt INI=MorrowgatePSP_Game.ini USERINI=MorrowgateUserPSP_Game.ini", 0, &Log,
                    &Errors, &Feedback, Redirect.get(), &CreateConfigCache, 0);
        InitNameIndexCallback();
        ReadyForScripts = 1;
    }

    // Loads the class, runs Bump on a fresh object and collects it again.
    void LoadRunAndCollect()
    {
        UClass* Greeter = UObject::LoadClass(UObject::StaticClass(), nullptr, "ScriptTests.Greeter", nullptr,
                                             LOAD_ReportMissing);
        ASSERT_NE(Greeter, nullptr);
        ASSERT_NE(Greeter->Linker, nullptr);
        UObject* Object =
            UObject::CreateObject(Greeter, GTransientPackage, N("G"), 0, nullptr, GErrorDevice, 0);
        ASSERT_NE(Object, nullptr);
        EXPECT_EQ(Greeter->ClassWithin, UPackage::StaticClass());
        UIntProperty* Count = FindFieldOfClass<UIntProperty>(Greeter, N("Count"));
        ASSERT_NE(Count, nullptr);
        s32 Stored = 0;
        std::memcpy(&Stored, reinterpret_cast<u8*>(Object) + Count->Offset, 4);
        EXPECT_EQ(Stored, 7) << "the default from the file";
        UFunction* Bump = Object->FindEventFunction(N("Bump"), 0);
        ASSERT_NE(Bump, nullptr);
        s32 Result = 0;
        Object->CallEvent(Bump, &Result);
        EXPECT_EQ(Result, 42);
        std::memcpy(&Stored, reinterpret_cast<u8*>(Object) + Count->Offset, 4);
        EXPECT_EQ(Stored, 42);

        const s32 Index = Object->Index;
        UObject::RunGarbageCollection(OF_Native, nullptr);
        EXPECT_TRUE(Index >= GObjectTable.Num() || GObjectTable[Index] != Object);
        EXPECT_TRUE(UObject::IsValidObject(GSys));
    }

    void WriteIniFiles()
    {
        Disc.Put(kSystemDir + "MorrowgatePSP_Game.ini",
                 "[Core.System]\r\nPaths=*.u\r\n[Engine.Engine]\r\nLanguage=int\r\n");
        Disc.Put(kSystemDir + "MorrowgateUserPSP_Game.ini", "[Engine.Input]\r\nLongPressDelay=0.25\r\n");
    }

    void Put(const char* Name, const TArray<u8>& Bytes)
    {
        Disc.Put(kSystemDir + Name, Bytes.GetData(), size_t(Bytes.Num()));
    }
    bool Write(UObject* Root, std::vector<UObject*> Exports, const char* Name)
    {
        TArray<u8> Bytes;
        FPackageWriter Writer(Root);
        for (UObject* Export : Exports)
            Writer.AddExport(Export);
        if (!Writer.Save(Bytes)) return false;
        Put(Name, Bytes);
        return true;
    }

    host::ScopedManualClock Clock;
    host::ScopedFileRoot Disc;
    FFileManagerPSP Psp;
    std::unique_ptr<FFileManagerRedirect> Redirect;
    FSilentOutputDevice Log;
    FFeedbackContextAnsi Feedback;
};

TEST_F(CoreEndToEndTest, CoreStartsRunsScriptFromAPackageAndStartsAgain)
{
    WritePackage();
    WriteIniFiles();

    // The objects made to write the package are gone before Core starts.
    appResetCoreForRestart();
    GAllocator = &GHeapAllocator;
    StartCore();
    ASSERT_NE(GSys, nullptr);
    ASSERT_EQ(GSys->Paths.Num(), 1);
    float Delay = 0;
    EXPECT_TRUE(GConfigCache->GetFloat("Engine.Input", "LongPressDelay", Delay, "User.ini"));
    EXPECT_EQ(Delay, 0.25f);
    LoadRunAndCollect();

    // End of the run, the restart's reset and a second start.
    EXPECT_EQ(appExitCore(), 1);
    appResetCoreForRestart();
    EXPECT_EQ(GLogDevice, &GDefaultLogDevice);
    EXPECT_EQ(GFileManagerMain, &GFileManagerNull);
    GAllocator = &GHeapAllocator;
    StartCore();
    ASSERT_NE(GSys, nullptr);
    LoadRunAndCollect();
    EXPECT_EQ(appExitCore(), 1);
    EXPECT_TRUE(Errors.Messages.empty()) << (Errors.Messages.empty() ? "" : Errors.Messages[0]);
}

// class Note extends Object; var int Count;
// class Planner extends Object; function int AddGoal(Note N) { return N.Count; }
// AddGoal reads a property of another class of the package. Whatever the
// order of the exports, its code is verified only once that class and its
// properties are laid out, so it loads intact and runs.
TEST_F(CoreEndToEndTest, AFunctionReadingAnotherClassesPropertyLoadsInAnyExportOrder)
{
    WriteIniFiles();
    constexpr s32 kOrders = 4;
    {
        UClass* Note = MakeClass("Note", UObject::StaticClass());
        UIntProperty* Count = AddProperty<UIntProperty>(Note, "Count");
        FinishClass(Note);
        UClass* Planner = MakeClass("Planner", UObject::StaticClass());
        UFunction* AddGoal = AddFunction(Planner, "AddGoal");
        UObjectProperty* Param = AddProperty<UObjectProperty>(AddGoal, "N", CPF_Parm);
        Param->PropertyClass = Note;
        AddProperty<UIntProperty>(AddGoal, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        FinishFunction(AddGoal, "Return Context LocalVariable N SkipSize >x 4 InstanceVariable Count x:");
        FinishClass(Planner);
        for (UClass* Class : {Note, Planner})
        {
            Class->Defaults.FSArray::Num = Class->PropertiesSize;
            Class->Defaults.FSArray::Realloc(1);
            UObject::InitClassDefaultObject(Class->Defaults.GetData(), Class, 0);
            Class->SetFlags(OF_Public);
        }
        AddGoal->SetFlags(OF_Public);
        Count->SetFlags(OF_Public);
        // The function, its class and the class it reads, in several orders;
        // each order is a package of its own.
        const std::vector<std::vector<UObject*>> Orders = {
            {AddGoal, Planner, Note}, {Planner, Note}, {Note, Planner}, {Count, AddGoal, Note, Planner}};
        for (s32 Order = 0; Order < kOrders; Order++)
        {
            TArray<u8> Bytes;
            FPackageWriter Writer(Pkg);
            for (UObject* Export : Orders[size_t(Order)])
                Writer.AddExport(Export);
            ASSERT_TRUE(Writer.Save(Bytes));
            Put(("Order" + std::to_string(Order) + ".u").c_str(), Bytes);
        }
        // The same with the class read in a package of its own ("Notes"):
        // it comes in as an import while the function's package is read.
        UPackage* Saved = Pkg;
        Pkg = static_cast<UPackage*>(UObject::FindOrCreatePackage(nullptr, N("Notes")));
        UClass* Memo = MakeClass("Note", UObject::StaticClass());
        UIntProperty* MemoCount = AddProperty<UIntProperty>(Memo, "Count");
        FinishClass(Memo);
        Pkg = Saved;
        UClass* Scheduler = MakeClass("Planner", UObject::StaticClass());
        UFunction* Schedule = AddFunction(Scheduler, "AddGoal");
        UObjectProperty* MemoParam = AddProperty<UObjectProperty>(Schedule, "N", CPF_Parm);
        MemoParam->PropertyClass = Memo;
        AddProperty<UIntProperty>(Schedule, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        FinishFunction(Schedule, "Return Context LocalVariable N SkipSize >x 4 InstanceVariable Count x:");
        FinishClass(Scheduler);
        for (UClass* Class : {Memo, Scheduler})
        {
            Class->Defaults.FSArray::Num = Class->PropertiesSize;
            Class->Defaults.FSArray::Realloc(1);
            UObject::InitClassDefaultObject(Class->Defaults.GetData(), Class, 0);
            Class->SetFlags(OF_Public);
        }
        Schedule->SetFlags(OF_Public);
        MemoCount->SetFlags(OF_Public);
        ASSERT_TRUE(Write(Memo->Outer, {Memo}, "Notes.u"));
        ASSERT_TRUE(Write(Saved, {Scheduler}, ("Order" + std::to_string(kOrders) + ".u").c_str()));

        TArray<u8> CoreBytes;
        FPackageWriter CoreWriter(UObject::FindOrCreatePackage(nullptr, N("Core")));
        ASSERT_TRUE(CoreWriter.Save(CoreBytes));
        Put("Core.u", CoreBytes);
    }
    appResetCoreForRestart();
    GAllocator = &GHeapAllocator;
    StartCore();
    ASSERT_NE(GSys, nullptr);
    for (s32 Order = 0; Order <= kOrders; Order++)
    {
        SCOPED_TRACE(Order);
        const std::string NotePackage = Order == kOrders ? "Notes" : "Order" + std::to_string(Order);
        const std::string Package = "Order" + std::to_string(Order);
        // The function's class first: the class it reads comes in through it.
        UClass* Planner = UObject::LoadClass(UObject::StaticClass(), nullptr, (Package + ".Planner").c_str(),
                                             nullptr, LOAD_ReportMissing);
        ASSERT_NE(Planner, nullptr);
        UClass* Note = UObject::LoadClass(UObject::StaticClass(), nullptr, (NotePackage + ".Note").c_str(),
                                          nullptr, LOAD_ReportMissing);
        ASSERT_NE(Note, nullptr);
        UObject* Object = UObject::CreateObject(Planner, GTransientPackage, N(("P" + Package).c_str()), 0,
                                                nullptr, GErrorDevice, 0);
        UObject* Goal = UObject::CreateObject(Note, GTransientPackage, N(("G" + Package).c_str()), 0, nullptr,
                                              GErrorDevice, 0);
        ASSERT_TRUE(Object && Goal);
        UIntProperty* Count = FindFieldOfClass<UIntProperty>(Note, N("Count"));
        ASSERT_NE(Count, nullptr);
        const s32 Five = 5;
        std::memcpy(reinterpret_cast<u8*>(Goal) + Count->Offset, &Five, 4);
        UFunction* AddGoal = Object->FindEventFunction(N("AddGoal"), 0);
        ASSERT_NE(AddGoal, nullptr);
        EXPECT_GT(AddGoal->Script.Num(), 2) << "the code was kept";
        struct
        {
            UObject* N;
            s32 ReturnValue;
        } Parms{Goal, 0};
        Object->CallEvent(AddGoal, &Parms);
        EXPECT_EQ(Parms.ReturnValue, 5);
    }
    EXPECT_EQ(appExitCore(), 1);
    EXPECT_TRUE(Errors.Messages.empty()) << (Errors.Messages.empty() ? "" : Errors.Messages[0]);
}

// Packages hold name texts in both modes: the one written with classic names
// loads in the hashed-name mode, where the name files resolve the hashed
// configuration and package names to their files.
TEST_F(CoreEndToEndTest, HashedNamesStartFromNameFilesAndRunScriptFromAClassicPackage)
{
    WritePackage();
    WriteIniFiles();
    FNameFileWriter Settings(false);
    Settings.Add("System", "MorrowgatePSP_Game.ini");
    Settings.Add("User", "MorrowgateUserPSP_Game.ini");
    Put("Settings.fna", Settings.GetBytes());
    FNameFileWriter Packages(true);
    Packages.Add("ScriptTests", "ScriptTests.u");
    Packages.Add("Core", "Core.u");
    Packages.Add("Missing", "Missing.u", NAMEFILE_PackageMissing);
    Put("packages.fna", Packages.GetBytes());

    // The end of the classic run and the restart's reset, then the hashed
    // start with the package name file ("-usecrc -ml").
    EXPECT_EQ(appExitCore(), 1);
    appResetCoreForRestart();
    GAllocator = &GHeapAllocator;
    g_bNoFName = 1;
    GMakeLinkList = 1;
    for (s32 Run = 0; Run < 2; Run++)
    {
        SCOPED_TRACE(Run);
        StartCore();
        ASSERT_NE(GSys, nullptr);
        ASSERT_NE(GNameHashMaps.Packages, nullptr);
        EXPECT_EQ(GSys->Paths.Num(), 1) << "the system ini found through the settings name file";
        float Delay = 0;
        EXPECT_TRUE(GConfigCache->GetFloat("Engine.Input", "LongPressDelay", Delay, "User.ini"));
        EXPECT_EQ(Delay, 0.25f);
        char Found[256];
        EXPECT_EQ(appLocatePackageFile(*FName::FromText("ScriptTests", 1), Found, sizeof(Found)), 1);
        EXPECT_STREQ(Found, "ScriptTests.u");
        EXPECT_EQ(appLocatePackageFile(*FName::FromText("Missing", 1), Found, sizeof(Found)), 0);
        LoadRunAndCollect();

        EXPECT_EQ(appExitCore(), 1);
        EXPECT_EQ(GNameHashMaps.Packages, nullptr);
        appResetCoreForRestart();
        GAllocator = &GHeapAllocator;
    }
    EXPECT_TRUE(Errors.Messages.empty()) << (Errors.Messages.empty() ? "" : Errors.Messages[0]);
}
} // namespace
