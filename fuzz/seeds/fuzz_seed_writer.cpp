// Seeds of the fuzz targets: small, well-formed inputs of every parser, made
// with the project's own writers (package writer, name-file writer, block-file
// and link-list writers, the byte-code assembler), one file each.
#include "core/base/launcher_services.h"
#include "core/io/block_file.h"
#include "core/io/link_list.h"
#include "core/object/tagged_properties.h"
#include "core/package/linker.h"
#include "core/tests/support/memory_file_manager.h"
#include "fuzz/support/fuzz_archive.h"
#include "fuzz/support/fuzz_package.h"
#include "fuzz/support/fuzz_record.h"
#include "fuzz/support/fuzz_support.h"
#include "tools/bytecode_assembler/bytecode_assembler.h"
#include "tools/package_writer/name_file_writer.h"
#include "tools/package_writer/package_writer.h"
#include "tools/pyrel_fixtures/font_writer.h"
#include "tools/pyrel_fixtures/scene_writer.h"
#include "tools/sound_fixtures/event_table_builder.h"
#include "tools/sound_fixtures/mtt_builder.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The corpus folder, set by main before the first seed is written. The link-list functions also
// read earlier seeds back from below it.
std::string GRoot;

// Writes one seed below the target's own folder, for example <corpus>/parse/seed-options, making
// the folder when it is not there and replacing a file of the same name.
void PutFile(const char* Target, const std::string& FileName, const std::vector<u8>& Bytes)
{
    const std::string Folder = GRoot + "/" + Target;
    std::filesystem::create_directories(Folder);
    // Binary mode keeps the bytes as given; several seeds hold "\r\n" or zero bytes that a text
    // stream could change on some platforms.
    std::ofstream Out(Folder + "/" + FileName, std::ios::binary);
    Out.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}
void Put(const char* Target, const char* Name, const std::vector<u8>& Bytes)
{
    PutFile(Target, std::string("seed-") + Name, Bytes);
}
// Copies by the string's length and not up to a zero byte, so a seed may begin with '\0', as the
// "ini" seed "game" does.
void Put(const char* Target, const char* Name, const std::string& Text)
{
    Put(Target, Name, std::vector<u8>(Text.begin(), Text.end()));
}
} // namespace

// Outside the unnamed namespace, so that seed writers in other source files, such as the mesh
// animation one, can declare it and link to it.
void PutSeed(const char* Target, const char* Name, const std::vector<u8>& Bytes)
{
    Put(Target, Name, Bytes);
}
// Takes the file name as it is, without the "seed-" that PutSeed puts in front.
void PutSeedFile(const char* Target, const std::string& FileName, const std::vector<u8>& Bytes)
{
    PutFile(Target, FileName, Bytes);
}
// Defined in source files of their own and called by main like the writers below; they hand their
// bytes back through the two functions above.
void WriteMeshAssetSeeds();
void WriteMeshAnimationSeeds();
void WriteOfflineDisplayListSeeds();
void WriteMovieSeeds();
void WriteModelSeeds();

namespace
{
std::vector<u8> Vec(const TArray<u8>& Bytes)
{
    return std::vector<u8>(Bytes.GetData(), Bytes.GetData() + Bytes.Num());
}
FName N(const char* Text)
{
    return FName::FromText(Text, 1);
}

// Gives a record values derived from Seed: 2 makes Small 2, Count 6, Grid[2] 2, Scale 3.0 and
// Scores {2, 7}. Only one element of Grid is set. Target is left to the caller, because it needs a
// record to point at. The arrays are appended to, so a second call on the same record would
// lengthen them.
void Fill(UFuzzRecord* R, s32 Seed)
{
    R->Small = u8(Seed);
    R->Count = Seed * 3;
    R->Grid[2] = Seed;
    R->Flags = 1;
    R->Scale = 1.5f * float(Seed);
    R->Label = N("Label");
    R->Kind = UFuzzRecord::StaticClass();
    R->Title = "Title";
    R->Scores.AddItem(Seed);
    R->Scores.AddItem(7);
    R->Lines.AddItem(FString("one"));
    R->Spot[0] = 4;
    R->Spot[1] = 5;
}

void WriteTagged()
{
    FFuzzCore Core;
    InstallTaggedPropertyHooks();
    UFuzzRecord* R = MakeFuzzRecord("Record");
    Fill(R, 2);
    // The record points at itself, so the seed holds an object reference without needing a second
    // record.
    R->Target = R;
    TArray<u8> Bytes;
    // The object list names what the record refers to: the record itself through Target and its
    // class through Kind.
    FFuzzWriter Writer(Bytes, FuzzRecordNames(), {R, UFuzzRecord::StaticClass(), UObject::StaticClass()});
    UFuzzRecord::StaticClass()->SerializeTaggedProperties(Writer, R, UFuzzRecord::StaticClass());
    // The target reads a choice byte ahead of the properties. Both seeds carry the same property
    // bytes and differ only in this byte, 0 and then 1.
    std::vector<u8> Seed = {0};
    Seed.insert(Seed.end(), Bytes.GetData(), Bytes.GetData() + Bytes.Num());
    Put("tagged_properties", "record", Seed);
    Seed[0] = 1;
    Put("tagged_properties", "record-simple", Seed);
}

// Saves two packages into a memory file manager and stores their bytes as seeds. It must run
// before WritePackageLinkList, which reads these seeds back from the corpus folder.
void WritePackages()
{
    FFuzzCore Core;
    InstallTaggedPropertyHooks();
    FMemoryFileManager Files;
    // Makes the memory files the main file manager, so SaveToFile leaves its result in
    // Files.Files, where the end of this function picks it up.
    ScopedMainFileManager Main(Files);
    UObject* Fuzz = UObject::FindOrCreatePackage(nullptr, N("Fuzz"));
    UFuzzRecord* A = MakeFuzzRecord("A");
    UFuzzRecord* B = MakeFuzzRecord("B");
    Fill(A, 1);
    Fill(B, 2);
    // A refers to B, so the package holds a reference from one export to another and not only
    // plain values.
    A->Target = B;
    {
        FPackageWriter Writer(Fuzz);
        Writer.AddExport(A);
        Writer.AddExport(B);
        Writer.SaveToFile("Records.u");
    }
    // A script class with a property, its defaults and a function whose body
    // reads the property and calls a native.
    UClass* Script = static_cast<UClass*>(
        UObject::CreateObject(UClass::StaticClass(), Fuzz, N("FuzzScript"), OF_Public, nullptr, nullptr, 0));
    // Built by hand like a loaded class: the parent is linked first and its constructor taken
    // over, so instances get the native part of a UFuzzRecord.
    Script->SuperField = UFuzzRecord::StaticClass();
    Script->ProbeMaskIndex = Script->IgnoreMaskIndex = 0xff;
    Script->ClassConstructor = UFuzzRecord::StaticClass()->ClassConstructor;
    UIntProperty* Extra = static_cast<UIntProperty*>(
        UObject::CreateObject(UIntProperty::StaticClass(), Script, N("Extra"), 0, nullptr, nullptr, 0));
    UFunction* Twice = static_cast<UFunction*>(
        UObject::CreateObject(UFunction::StaticClass(), Script, N("Twice"), 0, nullptr, nullptr, 0));
    UIntProperty* Value = static_cast<UIntProperty*>(
        UObject::CreateObject(UIntProperty::StaticClass(), Twice, N("Value"), 0, nullptr, nullptr, 0));
    Value->PropertyFlags = CPF_Parm;
    UIntProperty* Result = static_cast<UIntProperty*>(
        UObject::CreateObject(UIntProperty::StaticClass(), Twice, N("ReturnValue"), 0, nullptr, nullptr, 0));
    Result->PropertyFlags = CPF_Parm | CPF_ReturnParm;
    // The field lists are linked by hand: Value then ReturnValue in the function, Extra then Twice
    // in the class. Layout follows these links, so they must be complete before either
    // LayoutProperties call.
    Twice->Children = Value;
    Value->Next = Result;
    Twice->ReturnValueOffset = 0xffff;
    Script->Children = Extra;
    Extra->Next = Twice;
    FArchive Layout;
    // The function is laid out before ComputeParms, and the class only after the body is
    // assembled; the body names its properties as objects, so it needs no offset of Extra.
    Twice->LayoutProperties(Layout, 1);
    Twice->ComputeParms();
    // Turns the names used in the assembler text into the property objects made above. Any other
    // symbol gives null.
    auto Resolve = [&](const std::string& Symbol) -> UObject*
    {
        if (Symbol == "Value") return Value;
        if (Symbol == "Extra") return Extra;
        if (Symbol == "ReturnValue") return Result;
        return nullptr;
    };
    // The body sets ReturnValue to the result of native 146 on Value and Extra, then tests native
    // 150 on Value and 100. When the test is false it jumps to done; otherwise it passes through
    // the assignment to Extra first. That puts two natives, a forward jump and both local and
    // instance variables into one small function.
    AssembleInto(Twice,
                 "Let LocalVariable ReturnValue Native 146 LocalVariable Value InstanceVariable Extra "
                 "EndFunctionParms "
                 "JumpIfNot @done Native 150 LocalVariable Value IntConst 100 EndFunctionParms "
                 "Let InstanceVariable Extra StringConst \"12\" "
                 "done: Return LocalVariable ReturnValue",
                 Resolve);
    Script->LayoutProperties(Layout, 1);
    // The defaults block is as long as the class's properties, so it can be sized only after the
    // layout above has set PropertiesSize. Zeroing it gives each property a defined value to be
    // written.
    Script->Defaults.Empty();
    Script->Defaults.FSArray::Num = Script->PropertiesSize;
    Script->Defaults.FSArray::Realloc(1);
    std::memset(Script->Defaults.GetData(), 0, size_t(Script->PropertiesSize));
    {
        FPackageWriter Writer(Fuzz);
        Writer.AddExport(Script);
        Writer.SaveToFile("Script.u");
    }
    Put("package", "records", Files.Files["Records.u"]);
    Put("package", "script-class", Files.Files["Script.u"]);
}

// A memory file manager whose readers hand every byte they deliver to the
// link-list recorder as well, as the host's reader does while recording
// ("-ml"): the loader's reads in the order it makes them.
class FRecordingFiles final : public FMemoryFileManager
{
public:
    // A file that is not there still gives null, so the loader gets the same answer as from the
    // plain file manager.
    FArchive* CreateFileReader(const char* Name, u32 ReadFlags, FOutputDevice* Error) override
    {
        FArchive* Inner = FMemoryFileManager::CreateFileReader(Name, ReadFlags, Error);
        return Inner ? new FRecordingReader(Inner) : nullptr;
    }

private:
    class FRecordingReader final : public FArchive
    {
    public:
        // Takes ownership of the inner reader and deletes it with itself. Loading marks this
        // archive as one that reads, which serializing code asks of the outer archive and not of
        // the inner.
        explicit FRecordingReader(FArchive* InInner) : Inner(InInner) { Loading = 1; }
        ~FRecordingReader() override { delete Inner; }
        // Reads first and records afterwards, since the buffer holds the file's bytes only after
        // the inner read. With no recorder set it is a plain read, and reads of no length add
        // nothing to the list.
        void Serialize(void* Data, s32 Length) override
        {
            Inner->Serialize(Data, Length);
            // The loader looks at the outer archive's error, so a failure inside has to be carried
            // over.
            Error |= Inner->Error;
            if (GLinkListRecorder && Length > 0) GLinkListRecorder->Serialize(Data, Length);
        }
        s32 Tell() override { return Inner->Tell(); }
        s32 TotalSize() override { return Inner->TotalSize(); }
        s32 RemainingBytes() override { return Inner->RemainingBytes(); }
        // Moving the position is not recorded: the list holds bytes in the order they are read,
        // and a part read twice stands in it twice.
        void Seek(s32 Position) override { Inner->Seek(Position); }
        bool Close() override { return Inner->Close() && !Error; }

    private:
        FArchive* Inner;
    };
};

// The link list of a package seed as recording writes it while the
// link-list target's own load runs on the package (as "Fuzz", Core written
// beside it): the package search's answers and the package file's bytes,
// each where the loader asks for it. A class's fields are read in the middle
// of the class's own data, so the file's order would not do.
void WritePackageLinkList(const char* Name)
{
    // Each link-list run starts with a core of its own, so the package is loaded afresh and not
    // found among objects of an earlier run.
    FFuzzCore Core;
    InstallTaggedPropertyHooks();
    (void)UFuzzRecord::StaticClass();
    FRecordingFiles Files;
    ScopedMainFileManager Main(Files);
    // Needs the memory files to be the main file manager already, because the Core package is
    // written through it.
    FuzzWriteCorePackage();
    // Found by the names the loader asks for (no search paths here).
    Files.Files["Core"] = Files.Files["Core.u"];
    std::ifstream In(GRoot + "/package/seed-" + Name, std::ios::binary);
    // The package seed as WritePackages left it, under the bare name that LoadPackage is given
    // below.
    Files.Files["Fuzz"].assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    TArray<u8> Stream;
    {
        FLinkChunkWriter Writer(new FArrayWriter(Stream), nullptr);
        // Both the flag and the recorder are set before the load starts, so the list begins with
        // the first thing the loader asks for. Recording lasts through the load, the instancing of
        // the classes and the release of the loaders.
        GMakeLinkList = 1;
        GLinkListRecorder = &Writer;
        FuzzInstanceClasses(LoadPackage(nullptr, "Fuzz", 0));
        DeleteAllLoaders();
        // The recorder is taken away before the writer is closed, so no later read can reach a
        // closed writer.
        GLinkListRecorder = nullptr;
        GMakeLinkList = 0;
        Writer.Close();
    }
    // Stream is copied only after the inner scope has ended the writer.
    Put("package_link_list", Name, Vec(Stream));
}

// Loads a package link-list seed as the link-list target does and prints
// the classes it yields; answers their number.
s32 ClassesOfLinkList(const char* Name)
{
    FFuzzCore Core;
    InstallTaggedPropertyHooks();
    (void)UFuzzRecord::StaticClass();
    // Holds no "Fuzz" file, only what FuzzWriteCorePackage writes, so the package's own contents
    // have to come from the link list. This is what makes the count a test of the recording.
    FMemoryFileManager Files;
    ScopedMainFileManager Main(Files);
    FuzzWriteCorePackage();
    std::ifstream In(GRoot + "/package_link_list/seed-" + Name, std::ios::binary);
    const std::vector<u8> Seed{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
    s32 Classes = 0;
    // An error during the load ends this body early; the classes counted until then remain the
    // answer, and the globals are still reset below.
    FuzzGuarded(
        [&]
        {
            TArray<u8> Bytes;
            FuzzBytes(Bytes, Seed.data(), Seed.size());
            FLinkChunkReader Reader(new FArrayReader(Bytes), nullptr);
            GUseLinkList = 1;
            // Points at a reader local to this body, so it has to be cleared as soon as the body
            // is left.
            GLinkListReader = &Reader;
            UObject* Package = LoadPackage(nullptr, "Fuzz", 0);
            // Without a package the loop ends at once and the answer is 0. Only classes whose
            // Outer is the loaded package count, which leaves out those of other packages.
            for (s32 i = 0; Package && i < GObjectTable.Num(); i++)
                if (UClass* Class = UClass::CastObject(UObject::GetIndexedObject(i));
                    Class && Class->Outer == Package)
                {
                    std::printf("package_link_list/seed-%s: class %s, %d bytes of properties\n", Name,
                                *Class->Name, Class->PropertiesSize);
                    Classes++;
                }
            DeleteAllLoaders();
        });
    GLinkListReader = nullptr;
    GUseLinkList = 0;
    return Classes;
}

// Writes four seeds from two name files. The first byte is the target's mode: the writer's flag
// gives 0 or 2, and bit 0 is added for the "-hashed" copy, so the modes are 0, 1, 2 and 3. Each
// pair shares the same file bytes.
void WriteNameFiles()
{
    FFuzzCore Core;
    for (int Flags = 0; Flags < 2; Flags++)
    {
        FNameFileWriter Writer(Flags != 0);
        Writer.Add("Engine", "Engine", 0);
        Writer.Add("Missing", "Missing", NAMEFILE_PackageMissing);
        // An entry given directly by its hash, beside the two that are added by name.
        Writer.AddHash(0x12345678u, "Raw");
        std::vector<u8> Seed = {u8(Flags ? 2 : 0)};
        const std::vector<u8> Bytes = Vec(Writer.GetBytes());
        Seed.insert(Seed.end(), Bytes.begin(), Bytes.end());
        Put("name_file", Flags ? "packages" : "settings", Seed);
        Seed[0] |= 1;
        Put("name_file", Flags ? "packages-hashed" : "settings-hashed", Seed);
    }
}

// Writes 40000 bytes through the block-file writer in two calls and stores what lands in the
// memory region as the seed.
void WriteBlockFile()
{
    FFuzzCore Core;
    std::vector<u8> Data(40000);
    // The i >> 9 term shifts the pattern every 512 bytes: byte 0 is 0, while byte 512 is 3584 + 1,
    // which is 1 in eight bits. Data put back at the wrong place therefore shows.
    for (size_t i = 0; i < Data.size(); i++)
        Data[i] = u8(i * 7 + (i >> 9));
    {
        // The writer lives only in this scope, so it is gone before the region is read below.
        std::unique_ptr<FArchive> Writer(FMemFileManagerPSP::Get().CreateFileWriter("save", 0, nullptr));
        Writer->Serialize(Data.data(), 20000);
        Writer->Serialize(Data.data() + 20000, 20000);
    }
    // The region begins with its used length in three bytes, lowest first: 0x10, 0x20, 0x01 would
    // mean 0x012010, or 73744 bytes. Only that much of the region goes into the seed.
    const u32 Stored =
        u32(GBlockFileRegion[0]) | u32(GBlockFileRegion[1]) << 8 | u32(GBlockFileRegion[2]) << 16;
    Put("block_file", "two-blocks", std::vector<u8>(GBlockFileRegion, GBlockFileRegion + Stored));
}

void WriteLinkLists()
{
    FFuzzCore Core;
    // Packs Length patterned bytes into a link-list stream of its own. The inner scope closes and
    // ends the writer before the bytes are copied out.
    auto Stream = [](s32 Length, u8 Salt)
    {
        TArray<u8> Bytes;
        {
            FLinkChunkWriter Writer(new FArrayWriter(Bytes), nullptr);
            std::vector<u8> Data(static_cast<size_t>(Length), u8(0));
            // Values run from Salt to Salt + 12: 1 to 13 for the map stream and 40 to 52 for the
            // common one, so a byte taken from the wrong stream can be told by its value.
            for (size_t i = 0; i < Data.size(); i++)
                Data[i] = u8(i % 13 + Salt);
            Writer.Serialize(Data.data(), Length);
            Writer.Close();
        }
        return Vec(Bytes);
    };
    const std::vector<u8> Map = Stream(20000, 1), Common = Stream(300, 40);
    // The packed size of the map stream comes first, in three bytes with the lowest first, then a
    // zero byte. It tells where the map stream ends; the common stream is the rest of the seed and
    // needs no size.
    std::vector<u8> Seed = {u8(Map.size()), u8(Map.size() >> 8), u8(Map.size() >> 16), 0};
    Seed.insert(Seed.end(), Map.begin(), Map.end());
    Seed.insert(Seed.end(), Common.begin(), Common.end());
    Put("link_list", "map-and-common", Seed);
}

void WriteArchive()
{
    FFuzzCore Core;
    TArray<u8> Bytes;
    // The name and the object used by operation 4 below are both in these lists.
    FFuzzWriter Ar(Bytes, {FName(NAME_None), N("Fuzz")}, {UObject::StaticClass()});
    // The seed is a run of operations, each an operation byte followed by the operands that
    // operation reads. Operands must follow in just that order, or every later operation would
    // start at the wrong byte.
    u8 Op = 0;
    FString Text("Hello");
    Ar << Op << Text;
    Op = 1;
    // A negative number too large for 16 bits, so the packed form needs more than its shortest
    // encoding.
    s32 Index = -70000;
    Ar << Op;
    SerializePackedIndex(Ar, Index);
    Op = 4;
    FName Name = N("Fuzz");
    UObject* Object = UObject::StaticClass();
    Ar << Op << Name << Object;
    Op = 9;
    u32 Hash = 0x1234u;
    FString Record("Rec");
    Ar << Op << Hash << Record;
    Op = 10;
    FString Long("A text longer than sixteen letters");
    u32 Flags = 3;
    Ar << Op << Long << Flags;
    Put("archive", "primitives", Vec(Bytes));
}
// Byte-code bodies as the bytecode target reads them: the in-memory size,
// then the tokens with object operands as references into the target's
// list (1 Arg, 2 the local Value, 8 Own, 9 Helper) and names as indices (31
// "Helper").
void WriteBytecode()
{
    struct FBody
    {
        const char* Name;
        // Size of the body once loaded, which is larger than the stored tokens: a reference or
        // name index takes one byte here and four in memory. "add-args" has 15 stored bytes with
        // three references, so 15 + 3 * 3 = 24; "virtual-call" has 5 with one name, so 8. A
        // changed body needs its size worked out again.
        u16 MemorySize;
        // Jump targets count in-memory bytes, not stored ones. In "count-loop" the jump to 0x20
        // means byte 32, where the closing return (0x04) lies after loading, though it is the 24th
        // byte stored; the jump at the loop's end goes back to 0.
        std::vector<u8> Tokens;
    } Bodies[] = {
        {"return-const", 6, {0x04, 0x1D, 7, 0, 0, 0}},
        {"add-args", 24, {0x0F, 0x00, 0x02, 0x92, 0x00, 0x01, 0x1D, 5, 0, 0, 0, 0x16, 0x04, 0x00, 0x02}},
        {"count-loop", 38, {0x0F, 0x01, 0x08, 0x92, 0x01, 0x08, 0x26, 0x16, 0x07, 0x20, 0x00, 0x96, 0x01,
                            0x08, 0x1D, 100,  0,    0,    0,    0x16, 0x06, 0x00, 0x00, 0x04, 0x01, 0x08}},
        {"final-call", 12, {0x04, 0x1C, 0x09, 0x1D, 3, 0, 0, 0, 0x16}},
        {"virtual-call", 8, {0x04, 0x1B, 0x1F, 0x26, 0x16}},
    };
    for (const FBody& Body : Bodies)
    {
        // The size goes in front in two bytes, lowest first, so 38 becomes 38, 0.
        std::vector<u8> Seed = {u8(Body.MemorySize), u8(Body.MemorySize >> 8)};
        Seed.insert(Seed.end(), Body.Tokens.begin(), Body.Tokens.end());
        Put("bytecode", Body.Name, Seed);
    }
}
} // namespace

void WriteUiScenes()
{
    using namespace pyrel::fixtures;
    Put("ui_scene", "golden-empty", GoldenEmptyScene());
    Put("ui_scene", "golden-page", GoldenPageWithText());
    Put("ui_scene", "sample", SampleScene(2, 8, 2));
    SceneWriter Long;
    // A name length of 0xFFFFFFFF with four bytes of name behind it: one more, for an end mark,
    // makes the length 0 in 32 bits.
    Long.Header().U32(0xFFFFFFFFu).Raw("name");
    Put("ui_scene", "crash-name-length-wraps", Long.Bytes);
}

// The first byte picks the track count (2 + its low nibble) and the read sizes.
void WriteMttStreams()
{
    // Three tracks with a preload and three chunks each. The fill values tell the parts apart: t
    // in the preload, then t + 16, t + 32 and t + 48 in the chunks, so misplaced data can be
    // recognised.
    MttStreamSpec Spec;
    Spec.Chunks.resize(3);
    for (u8 t = 0; t < 3; ++t)
    {
        Spec.Preload.push_back(std::vector<u8>(40 + t, u8(t)));
        Spec.Chunks[0].push_back(std::vector<u8>(300, u8(t + 16)));
        // Track 1 has no data in this chunk, which covers an empty part between two filled ones.
        Spec.Chunks[1].push_back(t == 1 ? std::vector<u8>{} : std::vector<u8>(200, u8(t + 32)));
        Spec.Chunks[2].push_back(std::vector<u8>(100, u8(t + 48)));
    }
    auto Seed = [](u8 Choice, const std::vector<u8>& Stream)
    {
        std::vector<u8> Out{Choice};
        Out.insert(Out.end(), Stream.begin(), Stream.end());
        return Out;
    };
    // 0x01 gives 2 + 1 = 3 tracks, matching the stream. 0x71 keeps that count and changes only the
    // read sizes.
    Put("sound_mtt", "three-tracks", Seed(0x01, BuildMttStream(Spec)));
    Put("sound_mtt", "three-tracks-large-reads", Seed(0x71, BuildMttStream(Spec)));
    Put("sound_mtt", "ending-early", Seed(0x21, BuildMttStream(MttEndingEarly(Spec))));
    // The low nibble 2 announces 2 + 2 = 4 tracks for a stream built with three.
    Put("sound_mtt", "wrong-track-count", Seed(0x02, BuildMttStream(Spec)));
}

// Resource records: 80 bytes of record, then the data block its tables lie in.
void WriteSoundResources()
{
    // Builds a record from words: the type at 4, the table's offset at 12, the type's own words
    // from 28 and the data block from 80. Up to 13 type words fit, as the theme seeds use: the
    // last lies at 28 + 4 * 12 = 76 and ends where the data begins. A longer list would be
    // overwritten by the data.
    auto Record = [](u32 ulType, u32 ulTable, std::vector<u32> TypeWords, std::vector<u32> DataWords)
    {
        std::vector<u8> Out(80, 0);
        auto PutAt = [&Out](u32 ulOffset, u32 ulWord)
        {
            // Grows the record to hold the word, with zeros in between; the record never shrinks,
            // so one without data words stays at 80 bytes.
            if (Out.size() < ulOffset + 4) Out.resize(ulOffset + 4, 0);
            for (u32 i = 0; i < 4; ++i)
                Out[ulOffset + i] = u8(ulWord >> (8 * i));
        };
        PutAt(0, 0x10001);
        PutAt(4, ulType);
        PutAt(12, ulTable);
        for (size_t i = 0; i < TypeWords.size(); ++i)
            PutAt(u32(28 + 4 * i), TypeWords[i]);
        for (size_t i = 0; i < DataWords.size(); ++i)
            PutAt(u32(80 + 4 * i), DataWords[i]);
        return Out;
    };
    Put("sound_resources", "sequence", Record(2, 0, {1, 0, 1, 2, 3, 0, 0}, {0, 1, 2}));
    // The table starts at byte 8 of a 12-byte data block, which leaves room for a single word.
    Put("sound_resources", "sequence-table-past-data", Record(2, 8, {0, 0, 0, 0, 3, 0, 0}, {0, 1, 2}));
    Put("sound_resources", "switch", Record(3, 0, {2, 1, 20, 1}, {0, 10, 1, 20}));
    Put("sound_resources", "switch-parameter-20", Record(3, 0, {2, 20, u32(-1), 0}, {0, 10, 1, 20}));
    Put("sound_resources", "random-shuffle",
        Record(4, 0, {3, 0, 2}, {0, 0x4000, 0, 1, 0x4000, 1, 2, 0x8000, 0}));
    Put("sound_resources", "random-weighted", Record(4, 0, {2, 0x8000, 0}, {0, 0x4000, 1, 1, 0x4000, 0}));
    Put("sound_resources", "theme",
        Record(5, 0, {0, 0, 0, 0, 2, 32, u32(-65536), 0, 0x10000, 1, 1, 0, 0},
               {0, 1, 0, 0, 1, 2, 0, 0, 2, 0, 0, 0}));
    // The offset 0x7FFFFFF0 lies far beyond the 16 bytes of data that follow the record.
    Put("sound_resources", "theme-extra-past-data",
        Record(5, 0, {0, 0, 0, 0, 1, 0x7FFFFFF0u, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}));
    Put("sound_resources", "silence", Record(8, 0, {0x3F800000u}, {}));
}

// Event tables: two maps, one empty; a directory that claims fewer bytes than
// its entries; a list whose count wraps 32 bits as bytes.
void WriteEventTables()
{
    const std::vector<u8> Two = BuildEventTable({{"Level1", {{1, 10}, {2, 20}, {3, 30}}}, {"Other", {}}});
    Put("sound_event_table", "level1-and-other", Two);
    // Each damaged table starts from a fresh copy of the good one, so it differs in a single
    // field.
    std::vector<u8> Short = Two;
    Short[0] = 20;
    Put("sound_event_table", "directory-shorter-than-entries", Short);
    std::vector<u8> Wrap = Two;
    // Bytes 20 to 23 become 0x1FFFFFFF, lowest byte first, in place of a list's real count, while
    // the events behind it stay as they were.
    Wrap[20] = 0xFF;
    Wrap[21] = 0xFF;
    Wrap[22] = 0xFF;
    Wrap[23] = 0x1F;
    Put("sound_event_table", "count-wraps", Wrap);
    Put("sound_event_table", "long-name",
        BuildEventTable({{std::string(60, 'L'), {{4, 4}}}, {"Level1", {{5, 5}}}}));
}

// MultiLayer records: the 84-byte record, then the data block (two layers,
// each with a volume curve of two points); then the same announcing 17
// layers, and one whose curves lie over its layer.
void WriteMultiLayers()
{
    // Stores a word lowest byte first and grows the buffer when needed. The new bytes are zero, so
    // fields that are never written below read as 0.
    auto Word = [](std::vector<u8>& B, size_t Offset, u32 Value)
    {
        if (B.size() < Offset + 4) B.resize(Offset + 4);
        for (int i = 0; i < 4; ++i)
            B[Offset + size_t(i)] = u8(Value >> (8 * i));
    };
    std::vector<u8> Seed(84);
    Word(Seed, 0, 0x20007);
    Word(Seed, 4, 7);
    Word(Seed, 28, 2);
    const size_t Block = 84;
    for (u32 Layer = 0; Layer < 2; ++Layer)
    {
        // Places within the data block: two layers of 28 bytes fill 0 to 55, two curves of 24
        // bytes 56 to 103, and two point lists of 16 bytes 104 to 135. For layer 1 this gives 28,
        // 80 and 120. Curve and Points are stored as offsets from the start of the block, so Block
        // is added only when writing there.
        const size_t L = Block + Layer * 28;
        const u32 Curve = 56 + Layer * 24;
        const u32 Points = 104 + Layer * 16;
        Word(Seed, L, Layer + 1);
        Word(Seed, L + 4, 1);
        Word(Seed, L + 8, Curve);
        Word(Seed, L + 12, Layer ? 3 : 0xFFFFFFFFu);
        Word(Seed, L + 16, Layer);
        Word(Seed, Block + Curve, 0);
        Word(Seed, Block + Curve + 4, Layer);
        Word(Seed, Block + Curve + 8, 2);
        Word(Seed, Block + Curve + 12, Points);
        Word(Seed, Block + Points, 0);
        // The first point lies at 0 with the value -10 in 16.16 fixed point (-655360), the second
        // at 100 with the value 0.
        Word(Seed, Block + Points + 4, u32(-10 * 0x10000));
        Word(Seed, Block + Points + 8, 100);
        Word(Seed, Block + Points + 12, 0);
    }
    Put("sound_multilayer", "two-layers", Seed);
    std::vector<u8> Many = Seed;
    // Only the announced count changes; the data block still holds two layers.
    Word(Many, 28, 17);
    Put("sound_multilayer", "seventeen-layers", Many);
    std::vector<u8> Over = Seed;
    // Offset 0 is the start of the block, where layer 0 itself lies, so its curve is read from the
    // layer's own words.
    Word(Over, Block + 8, 0);
    Word(Over, Block + 12, 0);
    Put("sound_multilayer", "curves-over-layer", Over);
}

// One small font for each of the versions 110, 141 and 143, one that keeps the default version,
// and a damaged copy of the 143 one. Fields not set here keep the defaults of FontFile.
void WriteUiFonts()
{
    using namespace pyrel::fixtures;
    FontFile Old;
    Old.Version = 110;
    Old.Pages[0].Pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    Put("ui_font", "v110-inline", WriteFontFile(Old));
    FontFile Marked;
    Marked.Version = 141;
    Marked.Marker = 0xAB37;
    // A single map block, number 0, whose 256 entries all have the value 1.
    Marked.MapBlocks = {{0, std::vector<u16>(256, 1)}};
    Put("ui_font", "v141-map", WriteFontFile(Marked));
    FontFile Built;
    Built.Version = 143;
    Built.Comment = "seed";
    Built.ColorPages = 1;
    Put("ui_font", "v143-built-names", WriteFontFile(Built));
    FontFile Stored;
    Stored.Pages = {FontPageFields{"a.tga", 2, 2, {}}, FontPageFields{"b.tga", 4, 4, {}}};
    Put("ui_font", "v144-stored-names", WriteFontFile(Stored));
    // A comment length that would wrap the size of its buffer.
    std::vector<u8> Wrap = WriteFontFile(Built);
    // The comment length lies at byte 11 + 4 + 64 = 79 of this font; setting bytes 79 to 82 makes
    // it 0xFFFFFFFF. The place holds for this font's layout only and has to follow any change to
    // it.
    for (size_t I = 0; I < 4; ++I)
        Wrap[11 + 4 + 64 + I] = 0xFF;
    Put("ui_font", "crash-comment-length-wraps", Wrap);
}

// Writes the whole corpus in one run. The order matters at the start: the package seeds must exist
// before their link lists are recorded, and a link list before it is loaded again. The answer is 1
// for a missing folder argument or a link list that yields no class.
int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: fuzz_seed_writer <corpus folder>\n");
        return 1;
    }
    GRoot = argv[1];
    FuzzInit(&argc, &argv);
    WriteTagged();
    WritePackages();
    WritePackageLinkList("records");
    WritePackageLinkList("script-class");
    // A link list that no longer fits the loader's order of reads would still be written as a
    // file, so it is replayed here and the run fails when no class comes out.
    if (ClassesOfLinkList("script-class") < 1)
    {
        std::fprintf(stderr, "the link list of the script class loads no class\n");
        return 1;
    }
    WriteNameFiles();
    WriteBlockFile();
    WriteLinkLists();
    WriteArchive();
    WriteBytecode();
    WriteMeshAssetSeeds();
    WriteMeshAnimationSeeds();
    WriteOfflineDisplayListSeeds();
    WriteMovieSeeds();
    WriteModelSeeds();
    WriteUiScenes();
    WriteUiFonts();
    WriteSoundResources();
    // Parsing helpers: keys on the first line, the text below.
    Put("parse", "options",
        std::string("Name Port LOG psp ufl\nmap?Name=Player?Port=7777 LOG=\"a b\" -pspmp /ufl Port=-12\r\n"
                    "line two // comment|next\n\"quoted \\\" token\" ; comment\n"));
    // Localised messages: their "%s" places, and every other "%" sequence.
    Put("localized_text", "two-places", std::string("Can't find file '%s' for package '%s'"));
    // Holds four "%s" in a row, more than the two places of the seed above, and ends in a "%" with
    // nothing after it.
    Put("localized_text", "other-sequences", std::string("100%% %n %d %08x %s%s%s%s %"));
    // Console commands against the exec functions and the system's words.
    Put("script_command", "commands",
        std::string("Scalars 7 12 True 1.5 Hello\nTexts None \"hello world\" Class'Core.Object' tail\n"
                    "Bare\nScalars x\nEXIT\nDEBUG GPF\n"));
    // A command file: display words, statistics, travel, saving, and a file
    // that runs itself.
    Put("command_file", "commands",
        std::string("BRIGHTNESS +\r\nCONTRAST 1.7\r\nSTAT FPS\r\nSTAT RENDER\r\nSHADOWS 2\r\n"
                    "TRAVEL MAPNAME=X PlayerStartTag=Start FORCESTART=1\r\nOPEN Map2\r\n"
                    "SAVEGAME FILENAME=temp\r\nLOADGAME FILENAME=../x\r\nEXEC cmds.txt\r\n"));
    // Configured values of every kind.
    Put("object_config", "record",
        std::string("[Core.FuzzRecord]\r\nSmall=7\r\nCount=-3\r\nGrid[2]=5\r\nbOn=True\r\nScale=2.5\r\n"
                    "Label=Hello\r\nTitle=\"text\"\r\nScores=1\r\nScores=2\r\nLines=a\r\n"
                    "Spot=(X=1,Y=2)\r\nKind=Class'Core.Object'\r\nTarget=None\r\n"));
    WriteMttStreams();
    WriteEventTables();
    WriteMultiLayers();
    // The first byte picks the name mode.
    Put("ini", "game",
        std::string(1, '\0') +
            "[Core.System]\r\nPaths=*.u\r\nPaths=Maps/*.vnt\r\n[Engine.Engine]\r\n"
            "GameEngine=Engine.GameEngine\r\nValue=\"quoted // x\"\r\nInt=42\r\nF=1.5 // c\r\n");
    // The same layout with the other name mode, 1. Here a section and a key are also given as
    // eight hexadecimal digits in place of a name.
    Put("ini", "hashed",
        std::string(1, '\1') + "[Engine.Input]\r\nIK_Space=Jump\r\nArr[2]=x\r\n[00c0ffee]\r\n1234abcd=v\r\n");
    // One value to a line, from plain numbers to structs, arrays, object references and a list of
    // Name=Value pairs.
    Put("property_text", "values",
        std::string("7\n-3\nTrue\n1.25\nLabel\n\"quoted "
                    "text\"\n(X=1,Y=2)\n(1,2,3)\n(\"a\",\"b\")\nFuzzRecord'Fuzz.Record'\n"
                    "Class'Core.Object'\nCount=5 Title=\"x\" Spot=(X=3)\n"));
    std::printf("seeds written to %s\n", argv[1]);
    return 0;
}
