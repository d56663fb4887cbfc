// Reflection: the run-time description of what script and native code
// declare. UField is a named member of a structure's field list; UStruct an
// ordered field list with a laid-out property block and optional byte code;
// UFunction, UState and UClass add calling, state and class data; UEnum holds
// enumerator names and UConst a constant's text. Also the definitions of the
// class-registration companions declared in core/object/object.h.
//
// Costs: layout walks a structure's own fields once; function and state
// look-up goes through a per-state field hash (one chain walk); probe and
// ignore masks are stored once per distinct value in two global tables.
#pragma once

#include "core/object/object.h"

// Field-hash entry: a field and the index of the next entry (0 ends a chain).
struct FFieldHashEntry
{
    UField* Field;
    u32 Next;
};

// Label-table entry of a state's byte code.
struct FLabelEntry
{
    FName Name;
    s32 Code;
};
static_assert(sizeof(FLabelEntry) == 8);

// The value of a delegate property.
struct FScriptDelegate
{
    UObject* Object;
    FName FunctionName;
};

class UField : public UObject
{
    DECLARE_CLASS(UField, UObject, CLASS_Abstract, Core)
    UField() {}
    UField(ENativeConstructor, const char* InName, const char* InPackageName, u32 InFlags);
    explicit UField(UField* InSuperField);

    void FinishLoad() override;
    void Serialize(FArchive& Ar) override;
    void RegisterObject() override;
    s32 GetStructSize() override { return 0; }

    virtual void AddCppField(UField* Field) { (void)Field; } // 29
    virtual s32 PacksBoolProperties() { return 1; }          // 30
    virtual void BindCode() {}                               // 31
    virtual UClass* FindOwnerClass();                        // 32

    // Whether Candidate may be this field's super when a file names it: a
    // chain of fields of this field's own kind that ends without coming back
    // here (any other super sends every walk up the chain astray).
    bool AcceptsSuper(UField* Candidate);

    UField* SuperField;
    UField* Next;
};

class UStruct : public UField
{
    DECLARE_CLASS(UStruct, UField, 0, Core)
    UStruct() {}
    UStruct(ENativeConstructor, s32 InSize, const char* InName, const char* InPackageName, u32 InFlags);
    explicit UStruct(UStruct* InSuperStruct);

    void DestroyObject() override;
    void Serialize(FArchive& Ar) override;
    s32 GetStructSize() override { return PropertiesSize; }
    void AddCppField(UField* Field) override;

    virtual UStruct* GetSuperStruct() { return static_cast<UStruct*>(SuperField); } // 33
    // Lay out = 0 relinks natively declared fields without moving them.
    virtual void LayoutProperties(FArchive& Ar, s32 LayOut);                                       // 34
    virtual void SerializeValueBinary(FArchive& Ar, void* Data, s32 Budget = 0);                   // 35
    virtual void SerializeTaggedProperties(FArchive& Ar, void* Data, UClass* DefaultsClass);       // 36
    virtual void SerializeTaggedPropertiesSimple(FArchive& Ar, void* Data, UClass* DefaultsClass); // 37
    virtual void ClearDeletedReferences(void* Data);                                               // 38
    virtual u8 SerializeBytecodeToken(s32& CodeOffset, FArchive& Ar);                              // 39
    virtual const char* GetCppName();                                                              // 40

    // True when the property block must sit on 16 bytes (flag, or a name of the
    // vector-unit structures).
    bool NeedsVectorAlignment();
    // Alignment this host needs for the block: the largest member alignment
    // (pointer-holding members take their C++ alignment), at least 4.
    s32 GetHostAlignment();

    UField* Children;
    SArray<u8> Script;
    UProperty* RefLink;
    UProperty* ConstructorLink;
    s16 PropertiesSize;
    u16 StructFlags;
};
constexpr u16 STRUCT_VectorAligned = 0x2;

class UFunction : public UStruct
{
    DECLARE_CLASS(UFunction, UStruct, 0, Core)
    UFunction() {}
    explicit UFunction(UFunction* InSuperFunction);

    void Serialize(FArchive& Ar) override;
    s32 PacksBoolProperties() override { return 0; }
    void BindCode() override;
    UStruct* GetSuperStruct() override { return nullptr; }

    // Recounts the parameters from the leading parameter properties.
    void ComputeParms();

    u32 FunctionFlags;
    u16 NativeIndex;
    u8 SpareByte;
    u8 NumParms;
    u16 ParmsSize;
    u16 ReturnValueOffset;
    FNativeEntry Func;
};
constexpr u32 FUNC_Singular = 0x20;
constexpr u32 FUNC_Exec = 0x200;
constexpr u32 FUNC_Native = 0x400;

class UState : public UStruct
{
    DECLARE_CLASS(UState, UStruct, 0, Core)
    UState() {}
    UState(ENativeConstructor, s32 InSize, const char* InName, const char* InPackageName, u32 InFlags);
    explicit UState(UState* InSuperState);

    void DestroyObject() override;
    void Serialize(FArchive& Ar) override;
    void LayoutProperties(FArchive& Ar, s32 LayOut) override;

    u64 GetProbeMask() const;
    u64 GetIgnoreMask() const;
    // The function or state of that name through this state's field hash and
    // then each super state's.
    UField* FindInFieldHash(FName InName);

    u16 StateFlags;
    u8 ProbeMaskIndex;
    u8 IgnoreMaskIndex;
    u16 LabelTableOffset;
    u32 HashSize;
    FFieldHashEntry* FieldHash;
};
constexpr u16 STATE_Auto = 0x2;

class UEnum : public UField
{
    DECLARE_CLASS(UEnum, UField, 0, Core)
    UEnum() {}
    explicit UEnum(UEnum* InSuperEnum);
    void Serialize(FArchive& Ar) override;

    SArray<FName> Names;
};

class UConst : public UField
{
    DECLARE_CLASS(UConst, UField, 0, Core)
    UConst() {}
    explicit UConst(UConst* InSuperConst);
    void Serialize(FArchive& Ar) override;

    FString Value;
};

class UClass : public UState
{
    DECLARE_CLASS(UClass, UState, 0, Core)
    // The construction function's form: empty byte code, field hash and
    // defaults, objects within UObject.
    UClass() { ClassWithin = UObject::StaticClass(); }
    // Native constructor of every class builder.
    UClass(ENativeConstructor, s32 InSize, u32 InClassFlags, const FGuid& InGuid, const char* InNameText,
           const char* InPackageName, const char* InConfigName, u32 InFlags, FClassConstructor InConstructor,
           FStaticInitEntry InStaticConstructor);
    explicit UClass(UClass* InSuperClass);

    void FinishLoad() override;
    void DestroyObject() override;
    void Serialize(FArchive& Ar) override;
    void RegisterObject() override;
    void BindCode() override;
    const char* GetCppName() override;

    UClass* GetSuperClass() const { return static_cast<UClass*>(SuperField); }
    bool IsChildOf(const UClass* SomeBase) const;
    // The default data as an object (its header is a default object's).
    UObject* GetDefaultObject() const
    {
        return Defaults.Num() ? reinterpret_cast<UObject*>(Defaults.GetData()) : nullptr;
    }

    u16 ClassFlags;
    u16 UniqueNameCounter;
    UClass* ClassWithin;
    FName ClassConfigName;
    SArray<u8> Defaults;
    FClassConstructor ClassConstructor;
    FStaticInitEntry ClassStaticConstructor;
};

// The probe and ignore mask tables shared by all states.
struct FProbeMaskTables
{
    TArray<u64> Probe;
    TArray<u64> Ignore;
};
extern FProbeMaskTables ProbeMaskTables;

// Hooks for the interpreter: the byte-code runner entry given to script
// functions, the native table entry of a number, and the byte-code token
// serialiser (the default moves one raw byte).
extern FNativeEntry GBytecodeRunnerEntry;
extern FNativeEntry (*GNativeTableEntryHook)(s32 NativeIndex);
extern u8 (*GSerializeBytecodeHook)(UStruct* Struct, s32& CodeOffset, FArchive& Ar);
// Tagged property serialisation; the default writes and expects only the
// terminating None.
extern void (*GSerializeTaggedHook)(UStruct* Struct, FArchive& Ar, void* Data, UClass* DefaultsClass);

// The first field of class T named InName in the structure or its supers.
template <class T> T* FindFieldOfClass(UStruct* Struct, FName InName)
{
    for (UStruct* S = Struct; S; S = S->GetSuperStruct())
        for (UField* F = S->Children; F; F = F->Next)
            if (F->Name == InName)
                if (T* Typed = T::CastObject(F)) return Typed;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Registration companions.

template <class T> UClass* TClassRegistration<T>::Get()
{
    if (!T::ClassObject)
    {
        UClass* Built = T::BuildClass(T::StaticPackageName);
        T::ClassObject = Built;
        if (Built)
        {
            appRememberClassSlot(&T::ClassObject);
            T::LinkClass();
        }
    }
    return T::ClassObject;
}

template <class T> UClass* TClassRegistration<T>::Build(const char* PackageName)
{
    void* Memory = GAllocator->Malloc(sizeof(UClass), T::StaticNameText);
    if (!Memory) return nullptr;
    std::memset(Memory, 0, sizeof(UClass));
    FStaticInitEntry Init;
    Init.Func = static_cast<FStaticInitFunction>(&T::StaticConstructor);
    UClass* Class =
        new (Memory) UClass(EC_NativeConstructor, sizeof(T), T::StaticClassFlags, FGuid(), T::StaticNameText,
                            PackageName, "System", OF_ClassObjectFlags, &T::ConstructInPlace, Init);
    // A native record with vector members is 16-byte aligned on this host: its
    // script subclasses keep that alignment and end on it, so the heap (which
    // aligns a block by its size) places them where the record needs.
    if constexpr (alignof(T) >= 16) Class->StructFlags |= STRUCT_VectorAligned;
    return Class;
}

template <class T> void TClassRegistration<T>::Link()
{
    UClass* Self = T::ClassObject;
    UClass* SuperClass = T::Super::StaticClass();
    Self->SuperField = SuperClass == Self ? nullptr : SuperClass;
    Self->ClassWithin = T::WithinClass::StaticClass();
    Self->Class = UClass::StaticClass();
    if (GObjectSystemStarted && Self->Class == UClass::StaticClass()) Self->RegisterObject();
}

template <class T> void TClassRegistration<T>::Construct(void* Memory)
{
    T::StaticClass();
    if constexpr (std::is_abstract_v<T>)
        UObject::ConstructInPlace(Memory);
    else if (Memory)
        new (Memory) T;
}

template <class T> UObject* TClassRegistration<T>::Cast(UObject* Object)
{
    if (!Object) return nullptr;
    UClass* Target = T::StaticClass();
    for (UClass* C = Object->Class; C; C = static_cast<UClass*>(C->SuperField))
        if (C == Target) return Object;
    return nullptr;
}

#include "core/object/properties.h"
