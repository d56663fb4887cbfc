// Objects: UObject, the base of every engine, framework and game class, with
// the global object table, the 4096-bucket name hash, allocation and
// construction, the native class-registration pattern, the root set, the kill
// list and the garbage collector.
//
// Costs: an object is one GAllocator block tagged with its name; finding an
// object walks one hash bucket; table slots are reused last in, first out. A
// collection tags every object, marks from the roots with a work list (no
// recursion), and makes two passes over the table to destroy and free what is
// unreachable. Everything runs on the main thread and takes no lock.
//
// Class registration. Every native class declares itself with one macro line:
//
//     class UThing : public UObject
//     {
//         DECLARE_CLASS(UThing, UObject, 0, Core)  // flags, package
//     public:
//         s32 Count;
//     };
//     class UPart : public UObject
//     {
//         DECLARE_CLASS_WITHIN(UPart, UObject, UThing, 0, Core) // objects live in a UThing
//     };
//
// This gives the class its lazy class-object getter StaticClass() (builds and
// links the class object, and with it the whole super chain, on first use),
// BuildClass, LinkClass, ConstructInPlace (the class constructor stored in the
// class object), CastObject / CastObjectChecked, and a destructor that runs
// UObject::DestroyOnce while the object still has its own virtual table. A
// class adds native properties or other one-time set-up by declaring its own
// `void StaticConstructor()`, run on the class's default data at registration.
// Objects are deleted with UObject::DeleteObject (flags 3 = destroy and free),
// never with `delete`.
//
// Layout on this host: a native class whose layout is also computed from
// script (a loaded class mirroring it) must leave no tail padding after its
// last member, since script layout starts the subclass at the super's size.
#pragma once

#include "core/io/archive.h"
#include "core/containers/containers.h"
#include "core/base/core_types.h"
#include "core/text/names.h"
#include "core/text/output_device.h"

#include <bit>
#include <cstddef>
#include <new>

class UObject;
class UClass;
class UField;
class UStruct;
class UFunction;
class UState;
class UProperty;
class UPackage;
class ULinkerLoad;
struct FScriptFrame;
struct FObjectStateFrame;
struct FScriptDelegate;
class FReachabilityMarker;

// Object flags (UObject::ObjectFlags).
enum EObjectFlags : u32
{
    OF_RecordModification = 0x1,
    OF_Unreachable = 0x2,
    OF_Public = 0x4,
    OF_InSingularFunction = 0x20,
    OF_GarbageTag = 0x40,
    OF_NeedsLoad = 0x200,
    OF_ClearReferences = 0x400,
    OF_StateChanged = 0x1000,
    OF_InEndState = 0x2000,
    OF_Transient = 0x4000,
    OF_ClassObjectBit = 0x80000,
    OF_DestroyBegun = 0x800000,
    OF_NeedsFinishLoad = 0x1000000,
    OF_HasStateFrameData = 0x2000000,
    OF_Native = 0x4000000,
    OF_KeepOnReplace = 0x8000000,
    OF_FatalReleaseDone = 0x10000000,
    OF_FinishLoadReached = 0x20000000,
    OF_SerializeReached = 0x40000000,
    OF_DestroyReached = 0x80000000,
    // The flag set of every natively built class object.
    OF_ClassObjectFlags = OF_Native | OF_ClassObjectBit | OF_Transient | OF_Public,
};

// Class flags (UClass::ClassFlags).
enum EClassFlags : u32
{
    CLASS_Abstract = 0x1,
    CLASS_Compiled = 0x2,
    CLASS_Config = 0x4,
    CLASS_Transient = 0x8,
    CLASS_Parsed = 0x10,
    CLASS_Localized = 0x20,
    CLASS_KeepOnLoaderReset = 0x80,
    CLASS_EngineTested = 0x200,
    CLASS_PerObjectConfig = 0x400,
    CLASS_NoDefaults = 0x4000,
    CLASS_Inherit = 0x86ec,   // copied from the super class at registration
    CLASS_NativeBuilt = 0x12, // added by the native class constructor
};

// Load flags of LoadObject and LoadClass.
enum ELoadFlags : u32
{
    LOAD_ReportMissing = 0x8,
    LOAD_NoFileReport = 0x20,
    LOAD_MemoryOnly = 0x40,
};

// Text flags of the property text operations.
enum ETextFlags : u32
{
    PPF_Localized = 0x1,
    PPF_Delimited = 0x2,
};

// Tag of the native constructor forms.
enum ENativeConstructor
{
    EC_NativeConstructor
};

// Native entry: the form of a native function record, a this-adjustment, a
// virtual index and the code. The interpreter calls Func on the context object.
typedef u32 (UObject::*FNativeFunction)(FScriptFrame& Stack, void* Result);
struct FNativeEntry
{
    s16 ThisDelta = 0;
    s16 VirtualIndex = 0;
    FNativeFunction Func = nullptr;
    bool operator==(const FNativeEntry& O) const
    {
        return ThisDelta == O.ThisDelta && VirtualIndex == O.VirtualIndex && Func == O.Func;
    }
};

// Static-initialiser record of a class, run on its default data.
typedef void (UObject::*FStaticInitFunction)();
struct FStaticInitEntry
{
    s16 ThisDelta = 0;
    s16 VirtualIndex = 0;
    FStaticInitFunction Func = nullptr;
    bool operator==(const FStaticInitEntry& O) const
    {
        return ThisDelta == O.ThisDelta && VirtualIndex == O.VirtualIndex && Func == O.Func;
    }
};

typedef void (*FClassConstructor)(void* Memory);

// The registration companions of native class T; defined in core/object/class.h.
template <class T> struct TClassRegistration
{
    static UClass* Get();
    static UClass* Build(const char* PackageName);
    static void Link();
    static void Construct(void* Memory);
    static UObject* Cast(UObject* Object);
};

// Remembers the address of every native class-object slot so that a restart
// within the process can forget them all.
void appRememberClassSlot(UClass** Slot);

#define DECLARE_CLASS_WITHIN(TClass, TSuperClass, TWithinClass, TClassFlags, TPackage)                       \
public:                                                                                                      \
    using Super = TSuperClass;                                                                               \
    using ThisClass = TClass;                                                                                \
    using WithinClass = TWithinClass;                                                                        \
    static constexpr u32 StaticClassFlags = (TClassFlags);                                                   \
    static constexpr const char* StaticPackageName = #TPackage;                                              \
    static constexpr const char* StaticNameText = &(#TClass)[1];                                             \
    static inline UClass* ClassObject = nullptr;                                                             \
    static UClass* StaticClass()                                                                             \
    {                                                                                                        \
        return ClassObject ? ClassObject : TClassRegistration<TClass>::Get();                                \
    }                                                                                                        \
    static UClass* BuildClass(const char* PackageName)                                                       \
    {                                                                                                        \
        return TClassRegistration<TClass>::Build(PackageName);                                               \
    }                                                                                                        \
    static void LinkClass()                                                                                  \
    {                                                                                                        \
        TClassRegistration<TClass>::Link();                                                                  \
    }                                                                                                        \
    static void ConstructInPlace(void* Memory)                                                               \
    {                                                                                                        \
        TClassRegistration<TClass>::Construct(Memory);                                                       \
    }                                                                                                        \
    static TClass* CastObject(UObject* Object)                                                               \
    {                                                                                                        \
        return static_cast<TClass*>(TClassRegistration<TClass>::Cast(Object));                               \
    }                                                                                                        \
    static TClass* CastObjectChecked(UObject* Object)                                                        \
    {                                                                                                        \
        return static_cast<TClass*>(Object);                                                                 \
    }                                                                                                        \
    static void* operator new(size_t, void* Memory) noexcept                                                 \
    {                                                                                                        \
        return Memory;                                                                                       \
    }                                                                                                        \
    static void* operator new(size_t, UObject* InOuter, FName InName, u32 InFlags = 0) noexcept              \
    {                                                                                                        \
        return UObject::AllocateObject(StaticClass(), InOuter, InName, InFlags, nullptr, GErrorDevice,       \
                                       nullptr, 0);                                                          \
    }                                                                                                        \
    static void operator delete(void* Memory)                                                                \
    {                                                                                                        \
        UObject::FreeObjectMemory(Memory);                                                                   \
    }                                                                                                        \
    static void operator delete(void*, void*) noexcept {}                                                    \
    static void operator delete(void*, UObject*, FName, u32) noexcept {}                                     \
    ~TClass() override                                                                                       \
    {                                                                                                        \
        StaticClass();                                                                                       \
        UObject::DestroyOnce(this);                                                                          \
    }                                                                                                        \
                                                                                                             \
public:

// A data member of memory that holds no constructed object of the member's
// class: an object between allocation (which fills the header and the
// property values) and its class constructor, or a class's default data,
// which carries the class object's virtual table. Reached through the bytes,
// so nothing goes through a dynamic type the memory does not have. Classes
// derive singly from UObject, so a member's offset in its class is its offset
// in the memory.
template <class C, class M> M& appObjectField(const void* Object, M C::*Member)
{
    static_assert(sizeof(Member) == sizeof(std::ptrdiff_t), "a data member pointer holds its offset");
    const std::ptrdiff_t Offset = std::bit_cast<std::ptrdiff_t>(Member);
    return *reinterpret_cast<M*>(static_cast<u8*>(const_cast<void*>(Object)) + Offset);
}

#define DECLARE_CLASS(TClass, TSuperClass, TClassFlags, TPackage)                                            \
    DECLARE_CLASS_WITHIN(TClass, TSuperClass, UObject, TClassFlags, TPackage)

class UObject
{
public:
    // The registration companions, written out for the root class.
    using Super = UObject;
    using ThisClass = UObject;
    using WithinClass = UObject;
    static constexpr u32 StaticClassFlags = 0;
    static constexpr const char* StaticPackageName = "Core";
    static constexpr const char* StaticNameText = "Object";
    static inline UClass* ClassObject = nullptr;
    static UClass* StaticClass() { return ClassObject ? ClassObject : TClassRegistration<UObject>::Get(); }
    static UClass* BuildClass(const char* PackageName)
    {
        return TClassRegistration<UObject>::Build(PackageName);
    }
    static void LinkClass() { TClassRegistration<UObject>::Link(); }
    static void ConstructInPlace(void* Memory) { TClassRegistration<UObject>::Construct(Memory); }
    static UObject* CastObject(UObject* Object) { return Object; }
    static UObject* CastObjectChecked(UObject* Object) { return Object; }
    static void* operator new(size_t, void* Memory) noexcept { return Memory; }
    static void* operator new(size_t, UObject* InOuter, FName InName, u32 InFlags = 0) noexcept
    {
        return AllocateObject(StaticClass(), InOuter, InName, InFlags, nullptr, GErrorDevice, nullptr, 0);
    }
    static void operator delete(void* Memory) { FreeObjectMemory(Memory); }
    static void operator delete(void*, void*) noexcept {}
    static void operator delete(void*, UObject*, FName, u32) noexcept {}
    // Frees object memory through GAllocator.
    static void FreeObjectMemory(void* Memory);

    // Default form: the virtual table only; AllocateObject fills the header.
    UObject() {}
    // Native form, for class objects: name and package kept as text until
    // registration; queued when the object system has not started.
    UObject(ENativeConstructor, const char* InName, const char* InPackageName, u32 InFlags);
    UObject(const UObject&) = delete;
    UObject& operator=(const UObject&) = delete;

    // Virtual operations, in slot order.
    virtual s32 ReservedQuery(s32 A, s32 B, void** Result);                                 // 0
    virtual s32 ReservedAcquire() { return 0; }                                             // 1
    virtual s32 ReservedRelease() { return 0; }                                             // 2
    virtual ~UObject();                                                                     // 3
    virtual void CallEvent(UFunction* Function, void* Parms);                               // 4
    virtual void CallDelegate(FName FallbackName, FScriptDelegate* Delegate, void* Parms);  // 5
    virtual void RunStateCode(float DeltaSeconds) { (void)DeltaSeconds; }                   // 6
    virtual void RecordModification() {}                                                    // 7
    virtual void FinishLoad();                                                              // 8
    virtual void DestroyObject();                                                           // 9
    virtual void Serialize(FArchive& Ar);                                                   // 10
    virtual s32 IsBeingDeleted() { return 0; }                                              // 11
    virtual s32 GotoState(FName State);                                                     // 12
    virtual void NotifyStateChange(FName OldState, FName NewState, s32 BeforeEnd);          // 13
    virtual s32 GotoLabel(FName Label);                                                     // 14
    virtual void CreateStateFrame();                                                        // 15
    virtual void ReleaseOnFatalError() {}                                                   // 16
    virtual u32 CallScriptFunction(FScriptFrame& Stack, void* Result, UFunction* Function); // 17
    virtual UFunction* FindExecFunction(const char* Command, FString* Rest);                // 18
    virtual void CallFunctionWithTextArgs(UFunction* Function, const char* Args, FOutputDevice& Ar,
                                          UObject* Executor); // 19
    virtual s32 FindOrRunExecFunction(const char* Command, FOutputDevice& Ar, UObject* Executor,
                                      UFunction** Found, FString* Rest, s32 Run);             // 20
    virtual s32 ExecScriptCommand(const char* Command, FOutputDevice& Ar, UObject* Executor); // 21
    virtual s32 FindCommandId(const char*& Command, s32 Run);                                 // 22
    virtual void ExecCommandId(s32 CommandId) { (void)CommandId; }                            // 23
    virtual void RegisterObject();                                                            // 24
    virtual void HandleLanguageSwitch();                                                      // 25
    virtual s32 GetStructSize() { return 0; }                                                 // 26
    virtual s32 QueryFlagBit(s32 Bit);                                                        // 27
    virtual s32 GotoStateAndLabel(FName State, FName Label);                                  // 28

    // Empty static initialiser; classes declare their own to add native
    // properties to their class.
    void StaticConstructor() {}

    // The script VM's members of UObject: look-ups, the byte-code runner and
    // the natives.
#include "core/script/script_object_members.inc"

    // Header, in the system's order.
    s32 Index;
    UObject* HashNext;
    FObjectStateFrame* StateFrame;
    ULinkerLoad* Linker;
    s32 LinkerIndex;
    UObject* Outer;
    u32 ObjectFlags;
    FName Name;
    UClass* Class;
    u32 Reserved;
    u32 HostPadding; // keeps subclasses from packing into the header's tail

    // Accessors.
    UClass* GetClass() const
    {
        return Class;
    }
    UObject* GetOuter() const
    {
        return Outer;
    }
    FName GetFName() const
    {
        return Name;
    }
    const char* GetName() const
    {
        return *Name;
    }
    bool IsA(const UClass* SomeBase) const;
    bool IsIn(const UObject* SomeOuter) const;
    void SetFlags(u32 F)
    {
        ObjectFlags |= F;
    }
    void ClearFlags(u32 F)
    {
        ObjectFlags &= ~F;
    }

    // --- Object table and hash.
    static void AddToObjectTable(UObject* Object, s32 InIndex);
    static void AddToNameHash(UObject* Object);
    static void RemoveFromNameHash(UObject* Object);
    static void AttachToLinker(UObject* Object, ULinkerLoad* InLinker, s32 InLinkerIndex);
    static bool IsValidObject(const UObject* Object);
    static UObject* GetIndexedObject(s32 InIndex);

    // --- Creation.
    // Allocates (or reuses in place) an object's memory and fills its header;
    // every failure prints one message to Error and returns null.
    static UObject* AllocateObject(UClass* InClass, UObject* InOuter, FName InName, u32 InFlags,
                                   UObject* Template, FOutputDevice* Error, void* CallerMemory,
                                   s32 CopySubobjects);
    // Runs the class constructor on a freshly allocated object, keeping the
    // property values allocation put there.
    static void ConstructKeepingPropertyValues(UObject* Object, UClass* InClass);
    // AllocateObject, then the class constructor on the result. A class with
    // no constructor makes nothing (one message to Error, null).
    static UObject* CreateObject(UClass* InClass, UObject* InOuter, FName InName, u32 InFlags,
                                 UObject* Template, FOutputDevice* Error, s32 CopySubobjects);
    static FName GenerateUniqueName(UObject* InOuter, UClass* InClass);

    // --- Registration and start-up.
    static void RegisterPendingObjects();
    static void RegisterIfUnregistered(UObject* Object);
    static void StartObjectSystem();
    // Forgets every object, class object and collector state without freeing
    // anything, for a restart over a freshly reset heap.
    static void ForgetObjectSystem();

    // --- Helpers.
    static bool ResolveDottedName(UObject*& InPackage, const char*& InName, s32 Create, s32 Report);
    static const char* BuildPathText(const UObject* Object, const UObject* StopOuter, char* Buffer);
    static bool IsOfAnyClass(const UObject* Object, const TArray<UClass*>* Classes);
    static void ParsePropertyAssignments(UObject* Object, const char* Text);
    static void OnScriptBreak() {}
    static bool ExecObjectCommand(const char* Command, FOutputDevice& Ar);

    // --- Look-up and loading (memory look-up here; packages are loaded by
    // the loader, which installs GLoadObjectHook).
    static UObject* FindObject(UClass* InClass, UObject* InOuter, FName InName, s32 ExactClass);
    static UObject* FindObjectNamed(UClass* InClass, UObject* InOuter, const char* Text, s32 ExactClass);
    static UPackage* FindOrCreatePackage(UObject* InOuter, FName InName);
    static UObject* LoadObject(UClass* InClass, UObject* InOuter, const char* Path, const char* FileName,
                               u32 LoadFlags);
    static UClass* LoadClass(UClass* BaseClass, UObject* InOuter, const char* Path, const char* FileName,
                             u32 LoadFlags);
    static void InitPropertyValues(void* Data, s32 DataSize, UClass* DefaultsClass, void* Defaults,
                                   s32 DefaultsSize, UObject* SubobjectRoot, s32 CopySubobjects);
    static void InitClassDefaultObject(void* Defaults, UClass* InClass, s32 SetOuter);
    // Configuration and localised values (FObjectConfig). With the default
    // arguments these go through the installed configuration hooks, as the
    // object system's own calls do.
    static void LoadConfig(UObject* Object, s32 Propagate = 0, UClass* InClass = nullptr,
                           const char* File = nullptr);
    static void SaveConfig(UObject* Object, u32 RequiredFlags = 0x4000 /* CPF_Config */,
                           const char* File = nullptr);
    static void ResetConfig(UClass* Class);
    static void LoadLocalizedValues(UObject* Object, s32 Propagate = 0, UClass* InClass = nullptr);
    static const char* GetLanguageExt();
    static void SetLanguageExt(const char* Text);
    // The package loaders (core/package/linker.h).
    static ULinkerLoad* FindPackageLoader(UObject* Package, const char* FileName, u32 LoadFlags);
    static void EnterLoad();
    static void LeaveLoad();
    static const char* GetObjectPath(const UObject* Object, char* Buffer);

    // --- Lifetime and garbage collection.
    static void AddToRootSet(UObject* Object);
    static void RemoveFromRootSet(UObject* Object);
    static void AddToKillList(UObject* Object);
    static void DeleteKilledObjects();
    static void RunGarbageCollection(u32 KeepFlags, TArray<UClass*>* KeepClasses);
    static void MarkRootObjects(FReachabilityMarker& Marker, u32 KeepFlags, u32 RequiredFlags,
                                TArray<UClass*>* KeepClasses);
    static void DeleteUnreachable();
    static bool DestroyOnce(UObject* Object);
    static void FinishLoadOnce(UObject* Object);
    static void ReleaseOnFatalErrorOnce(UObject* Object);
    static void ReleaseAllOnFatalError();
    static void DestroyPropertyValues(void* Data, UStruct* Struct);
    // Runs the destructor: flags bit 0 also frees the memory (flags 3 destroy
    // and free, 2 destroy only).
    static void DeleteObject(UObject* Object, u32 Flags);
};

// Object-system globals. GPendingRegistrations links native objects made
// before start-up through HashNext, newest first.
extern TArray<UObject*> GObjectTable;
extern TArray<s32> GFreeObjectIndices;
constexpr s32 OBJECT_HASH_BUCKETS = 4096;
extern UObject* GObjectNameHash[OBJECT_HASH_BUCKETS];
extern UObject* GPendingRegistrations;
extern TArray<UObject*> GRegistrationBatch;
extern s32 GRegistrationDepth;
extern s32 GObjectSystemStarted;
extern UPackage* GTransientPackage;
extern s32 GNextHashedUniqueName;
extern s32 GNoPurge;
extern TArray<UObject*> GRootObjects;
extern TArray<UObject*> GKilledObjects;

// Hooks for what later layers provide; each has a default that does the least
// its callers need.
// Creates a package's loader and loads an object through it; the default finds
// the object in memory only.
extern UObject* (*GLoadObjectHook)(UClass* InClass, UObject* InOuter, const char* Path, const char* FileName,
                                   u32 LoadFlags);
// Applies ini and localised values to an object or default block; default none.
extern void (*GLoadConfigHook)(UObject* Object);
extern void (*GLoadLocalizedHook)(UObject* Object);
// Frees an object's state frame; the default frees the block.
extern void (*GDeleteStateFrameHook)(FObjectStateFrame* Frame);
// Clears a linker's export entry when an object leaves its linker.
extern void (*GDetachExportHook)(ULinkerLoad* Linker, s32 ExportIndex);
// Finds a named native export of a package ("int<Class>exec<Name>" or
// "autoclass<Class>"); the default finds nothing.
extern void* (*GDllExportHook)(UPackage* Package, const char* ExportName, s32 Checked);
// Extra Core classes built by later layers (system, factories, linkers...),
// run by StartObjectSystem at their place in the start-up order. Slot numbers
// are the positions in that order.
enum ECoreStartupSlot
{
    CORESLOT_Subsystem = 2,
    CORESLOT_System = 3,
    CORESLOT_Language = 19,
    CORESLOT_TextBufferFactory = 20,
    CORESLOT_Factory = 21,
    CORESLOT_Commandlet = 23,
    CORESLOT_LinkerSave = 24,
    CORESLOT_Linker = 25,
    CORESLOT_LinkerLoad = 26,
    CORESLOT_TextBuffer = 28,
    CORESLOT_Count = 32,
};
extern UClass* (*GCoreStartupGetters[CORESLOT_Count])();

// The typed finder and creator of native code.
template <class T> T* FindObject(UObject* InOuter, FName InName, s32 ExactClass = 0)
{
    return static_cast<T*>(UObject::FindObject(T::StaticClass(), InOuter, InName, ExactClass));
}
template <class T>
T* LoadObject(UObject* InOuter, const char* Path, const char* FileName = nullptr, u32 Flags = 0)
{
    return static_cast<T*>(UObject::LoadObject(T::StaticClass(), InOuter, Path, FileName, Flags));
}
// Outer -1 (all bits set) stands for the transient package.
inline UObject* const OUTER_Transient = reinterpret_cast<UObject*>(~uintptr_t(0));
template <class T> T* CreateObject(UClass* InClass, UObject* InOuter, FName InName, u32 InFlags)
{
    if (InOuter == OUTER_Transient) InOuter = reinterpret_cast<UObject*>(GTransientPackage);
    return static_cast<T*>(
        UObject::CreateObject(InClass, InOuter, InName, InFlags, nullptr, GErrorDevice, 0));
}
// Outer -1 in FindObject: any outer.
inline UObject* const ANY_OUTER = reinterpret_cast<UObject*>(~uintptr_t(0));

// Moves an object reference whose field holds objects of Class (with a
// MetaClass: a class object of MetaClass or a subclass). A loaded reference
// to anything else, which a damaged or hostile file can name, would be used
// as that class: it is reported through the archive (ReportRefusedReference,
// Field naming the field) and left empty. Returns false when it was refused.
bool SerializeCheckedObjectRef(FArchive& Ar, UObject*& Ref, UClass* Class, const char* Field,
                               UClass* MetaClass = nullptr);
// The same test on a reference a record has just loaded by itself.
bool CheckLoadedObjectRef(FArchive& Ar, UObject*& Ref, UClass* Class, const char* Field,
                          UClass* MetaClass = nullptr);
template <class T> bool CheckLoadedObjectRef(FArchive& Ar, T*& Ref, UClass* Class, const char* Field)
{
    return CheckLoadedObjectRef(Ar, reinterpret_cast<UObject*&>(Ref), Class, Field);
}
template <class T> bool SerializeCheckedObjectRef(FArchive& Ar, T*& Ref, const char* Field)
{
    return SerializeCheckedObjectRef(Ar, reinterpret_cast<UObject*&>(Ref), T::StaticClass(), Field);
}

// The package object: stands for a package and finds its natives.
class UPackage : public UObject
{
    DECLARE_CLASS(UPackage, UObject, 0, Core)
    UPackage() {}
    static void* GetDllExport(UPackage* Package, const char* ExportName, s32 Checked);
    u32 PackageFlags;
};

#include "core/object/class.h"
