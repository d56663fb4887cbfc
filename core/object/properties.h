// Property classes: each describes one member of a structure's property
// block (where its value lies, how large it is) and how to compare,
// serialise, copy, destroy, print and parse that value. UProperty is the
// abstract base; the concrete classes cover bytes (optionally enumerated),
// integers, bits of a shared word, floats, object and class references,
// names, strings, fixed and dynamic arrays, maps, embedded structures and
// delegates.
//
// Costs: values are worked on in place; only strings, dynamic arrays,
// instanced objects and structures holding them need construction and
// destruction, and only those sit on a structure's ConstructorLink list.
// Properties never own value storage.
//
// Layout on this host: object, class, string, dynamic-array, map and delegate
// values take their size and alignment from their C++ types (pointers are 8
// bytes), so a computed layout matches the native record of the same class.
#pragma once

#include "core/object/class.h"

// Property flags (UProperty::PropertyFlags).
enum EPropertyFlags : u32
{
    // Each flag is a separate single bit, so a property combines several with OR in its 32-bit
    // PropertyFlags: CPF_Parm with CPF_OutParm gives 0x180. Test a flag with AND rather than
    // equality, since other bits are usually set beside it. A new flag must take a bit no other
    // flag uses.
    CPF_Const = 0x2,
    CPF_Input = 0x4,
    CPF_InstancedPart = 0x8,
    CPF_OptionalParm = 0x10,
    CPF_Parm = 0x80,
    CPF_OutParm = 0x100,
    CPF_ReturnParm = 0x400,
    CPF_Native = 0x1000,
    CPF_Transient = 0x2000,
    CPF_Config = 0x4000,
    CPF_Localized = 0x8000,
    CPF_GlobalConfig = 0x40000,
    CPF_NeedCtorLink = 0x400000,
    CPF_Instanced = 0x4000000,
    CPF_SkipSave = 0x20000000,
};

// Host value sizes of the pointer-holding kinds.
constexpr s32 HOST_ObjectSize = sizeof(UObject*);
constexpr s32 HOST_StringSize = sizeof(FString);
// FArray carries no element type, so one size serves every dynamic array whatever it holds.
constexpr s32 HOST_ArraySize = sizeof(FArray);
// The size comes from one instantiation and stands for maps of all key and value types. That holds
// only while TMap has the same layout for each of them; a member whose size depends on the key or
// value type would break it.
constexpr s32 HOST_MapSize = sizeof(TMap<s32, s32>);
constexpr s32 HOST_DelegateSize = sizeof(FScriptDelegate);
constexpr s32 HOST_PointerAlign = alignof(void*);

// Tag of the native property constructor.
enum ECppProperty
{
    // The value carries no information. Its type alone picks the native constructor over the
    // default one, and each concrete class passes it on to UProperty.
    EC_CppProperty
};

// Values reach these methods as untyped addresses, so nothing checks that an address really points
// at this kind of value; the caller must pair property and address correctly. A new concrete kind
// has to supply the five pure virtuals, and must also override HostAlignment,
// ClearDeletedReferences or DestroyValue where the defaults do not suit its values.
class UProperty : public UField
{
    DECLARE_CLASS(UProperty, UField, CLASS_Abstract, Core)
    UProperty();
    // Native declaration: the object is already allocated with its outer and
    // name; adds itself to the outer (a structure's Children head, or an array
    // property's Inner).
    UProperty(ECppProperty, s32 InOffset, const char* InCategory, u32 InFlags);

    void Serialize(FArchive& Ar) override;

    // Doing nothing is right for plain data such as integers or floats. A kind whose value can
    // refer to objects, directly or through an inner property, has to override this to reach those
    // references.
    virtual void ClearDeletedReferences(void* Value) { (void)Value; }                         // 33
    virtual void LinkProperty(FArchive& Ar, UProperty* Prev);                                 // 34
    virtual s32 Identical(const void* A, const void* B) = 0;                                  // 35
    virtual void ExportCppDeclaration(FOutputDevice& Out, s32 IsLocal, s32 IsParm, s32 Hint); // 36
    virtual void ExportCppType(FOutputDevice& Out, s32 Hint) = 0;                             // 37
    virtual void SerializeItem(FArchive& Ar, void* Value, s32 Budget) = 0;                    // 38
    // Buffer holds EXPORT_TEXT_SIZE bytes; a longer text is cut there.
    virtual void ExportTextItem(char* Buffer, const void* Value, const void* Default,
                                u32 TextFlags) = 0;                                   // 39
    virtual const char* ImportText(const char* Text, void* Value, u32 TextFlags) = 0; // 40
    // Unlike ExportTextItem, which gets the address of one value, this gets the start of a whole
    // property block and an element index. The element lies at Offset plus the index times
    // ElementSize: with Offset 16 and ElementSize 4, element 2 is at byte 24 of both Block and
    // DefaultBlock.
    virtual s32 ExportText(s32 ElementIndex, char* Buffer, const u8* Block, const u8* DefaultBlock,
                           u32 TextFlags);                                       // 41
    virtual void CopySingleValue(void* Dest, const void* Src, UObject* Owner);   // 42
    // CopySingleValue deals with one element, this with the property's whole value. Simple kinds
    // below override both. Fixed arrays, maps and structures override only the single form, and
    // dynamic arrays only the complete one, so check which of the two a class inherits before
    // changing either base version.
    virtual void CopyCompleteValue(void* Dest, const void* Src, UObject* Owner); // 43
    // The empty default suits values that own no memory. Strings, both array kinds, maps and
    // structures override it.
    virtual void DestroyValue(void* Value) { (void)Value; }                      // 44
    virtual s32 IsExportable();                                                  // 45
    virtual FName GetTypeName();                                                 // 46
    // Alignment of one element on this host.
    virtual s32 HostAlignment() { return 4; }

    // The owner's running size rounded up to Align.
    s32 AlignedOwnerSize(s32 Align);

    // Counts the elements of the property itself, at most 65535 in this type. It is separate from
    // UFixedArrayProperty::Count, which belongs to one value of that kind.
    u16 ArrayDim;
    // Bytes in one element, not in the whole property. The 16-bit type limits an element to 65535
    // bytes; a larger size would lose its upper bits when stored, 65536 becoming 0, and every
    // address derived from it would be wrong.
    u16 ElementSize;
    u32 PropertyFlags;
    FName Category;
    // Bytes from the start of the structure's block to the first element. For natively declared
    // properties it is given as InOffset, so it has to match where the C++ member really lies.
    s32 Offset;
    // The link lives in the property itself, so a property can be on only one constructor list at
    // a time, and walking the list needs no extra storage.
    UProperty* ConstructorLinkNext;
    // A second, independent link, which lets one property be on this list and the constructor list
    // together.
    UProperty* RefLinkNext;
};

class UByteProperty : public UProperty
{
    DECLARE_CLASS(UByteProperty, UProperty, 0, Core)
    UByteProperty() {}
    // Leaving out InEnum declares a plain byte; passing an enumeration makes it an enumerated one.
    UByteProperty(ECppProperty, s32 InOffset, const char* InCategory, u32 InFlags, UEnum* InEnum = nullptr)
        : UProperty(EC_CppProperty, InOffset, InCategory, InFlags)
    {
        Enum = InEnum;
    }
    void Serialize(FArchive& Ar) override;
    void LinkProperty(FArchive& Ar, UProperty* Prev) override;
    s32 Identical(const void* A, const void* B) override;
    void ExportCppType(FOutputDevice& Out, s32 Hint) override;
    void SerializeItem(FArchive& Ar, void* Value, s32 Budget) override;
    void ExportTextItem(char* Buffer, const void* Value, const void* Default, u32 TextFlags) override;
    const char* ImportText(const char* Text, void* Value, u32 TextFlags) override;
    void CopySingleValue(void* Dest, const void* Src, UObject* Owner) override;
    void CopyCompleteValue(void* Dest, const void* Src, UObject* Owner) override;
    // A byte needs no padding in front of it. With an owner size of 5, alignment 1 places it at 5,
    // where the base class's 4 would move it to 8.
    s32 HostAlignment() override { return 1; }

    UEnum* Enum;
};

// HostAlignment is not overridden, because the base class's 4 already fits a 32-bit integer.
class UIntProperty : public UProperty
{
    DECLARE_CLASS(UIntProperty, UProperty, 0, Core)
    UIntProperty() {}
    UIntProperty(ECppProperty, s32 InOffset, const char* InCategory, u32 InFlags)
        : UProperty(EC_CppProperty, InOffset, InCategory, InFlags)
    {
    }
    void LinkProperty(FArchive& Ar, UProperty* Prev) override;
    s32 Identical(const void* A, const void* B) override;
    void ExportCppType(FOutputDevice& Out, s32 Hint) override;
    void SerializeItem(FArchive& Ar, void* Value, s32 Budget) override;
    void ExportTextItem(char* Buffer, const void* Value, const void* Default, u32 TextFlags) override;
    const char* ImportText(const char* Text, void* Value, u32 TextFlags) override;
    void CopySingleValue(void* Dest, const void* Src, UObject* Owner) override;
    void CopyCompleteValue(void* Dest, const void* Src, UObject* Owner) override;
};

// The value address is that of the whole shared word, so an operation has to use BitMask to single
// out its own bit. Writing must keep the neighbours: with mask 4, clearing the value in a word
// holding 6 has to leave 2, not 0.
class UBoolProperty : public UProperty
{
    DECLARE_CLASS(UBoolProperty, UProperty, 0, Core)
    UBoolProperty() {}
    // The default mask selects the lowest bit. Native flags that share one word have the same
    // InOffset and therefore need different masks, such as 1, 2 and 4, or they would overwrite
    // each other.
    UBoolProperty(ECppProperty, s32 InOffset, const char* InCategory, u32 InFlags, u32 InBitMask = 1)
        : UProperty(EC_CppProperty, InOffset, InCategory, InFlags)
    {
        BitMask = InBitMask;
    }
    void Serialize(FArchive& Ar) override;
    void LinkProperty(FArchive& Ar, UProperty* Prev) override;
    s32 Identical(const void* A, const void* B) override;
    void ExportCppType(FOutputDevice& Out, s32 Hint) override;
    void SerializeItem(FArchive& Ar, void* Value, s32 Budget) override;
    void ExportTextItem(char* Buffer, const void* Value, const void* Default, u32 TextFlags) override;
    const char* ImportText(const char* Text, void* Value, u32 TextFlags) override;
    void CopySingleValue(void* Dest, const void* Src, UObject* Owner) override;
    void CopyCompleteValue(void* Dest, const void* Src, UObject* Owner) override;

    // One set bit within a 32-bit word, so at most 32 of these properties fit in one word.
    u32 BitMask;
};

class UFloatProperty : public UProperty
{
    DECLARE_CLASS(UFloatProperty, UProperty, 0, Core)
    UFloatProperty() {}
    UFloatProperty(ECppProperty, s32 InOffset, const char* InCategory, u32 InFlags)
        : UProperty(EC_CppProperty, InOffset, InCategory, InFlags)
    {
    }
    void LinkProperty(FArchive& Ar, UProperty* Prev) override;
    s32 Identical(const void* A, const void* B) override;
    void ExportCppType(FOutputDevice& Out, s32 Hint) override;
    void SerializeItem(FArchive& Ar, void* Value, s32 Budget) override;
    void ExportTextItem(char* Buffer, const void* Value, const void* Default, u32 TextFlags) override;
    const char* ImportText(const char* Text, void* Value, u32 TextFlags) override;
    void CopySingleValue(void* Dest, const void* Src, UObject* Owner) override;
    void CopyCompleteValue(void* Dest, const void* Src, UObject* Owner) override;
};

class UObjectProperty : public UProperty
{
    DECLARE_CLASS(UObjectProperty, UProperty, 0, Core)
    UObjectProperty() {}
    // Without InClass, PropertyClass is null after native construction, so code that reads it on
    // such a property must allow for that.
    UObjectProperty(ECppProperty, s32 InOffset, const char* InCategory, u32 InFlags,
                    UClass* InClass = nullptr)
        : UProperty(EC_CppProperty, InOffset, InCategory, InFlags)
    {
        PropertyClass = InClass;
    }
    void Serialize(FArchive& Ar) override;
    void ClearDeletedReferences(void* Value) override;
    void LinkProperty(FArchive& Ar, UProperty* Prev) override;
    s32 Identical(const void* A, const void* B) override;
    void ExportCppType(FOutputDevice& Out, s32 Hint) override;
    void SerializeItem(FArchive& Ar, void* Value, s32 Budget) override;
    void ExportTextItem(char* Buffer, const void* Value, const void* Default, u32 TextFlags) override;
    const char* ImportText(const char* Text, void* Value, u32 TextFlags) override;
    void CopySingleValue(void* Dest, const void* Src, UObject* Owner) override;
    void CopyCompleteValue(void* Dest, const void* Src, UObject* Owner) override;
    // Pointers need 8 here, not the base class's 4. After an owner size of 12 the value goes to
    // 16; with 4 it would sit at 12 and no longer match the native member.
    s32 HostAlignment() override { return HOST_PointerAlign; }

    UClass* PropertyClass;
};

// A class reference is stored as an ordinary object pointer, so linking, comparing, copying and
// text export all come from UObjectProperty. Only serialisation, text import and the type name
// differ.
class UClassProperty : public UObjectProperty
{
    DECLARE_CLASS(UClassProperty, UObjectProperty, 0, Core)
    UClassProperty() {}
    // PropertyClass is fixed to UClass, since the value is itself a class object. The particular
    // class given by the caller is kept apart in MetaClass.
    UClassProperty(ECppProperty, s32 InOffset, const char* InCategory, u32 InFlags, UClass* InMetaClass)
        : UObjectProperty(EC_CppProperty, InOffset, InCategory, InFlags, UClass::StaticClass())
    {
        MetaClass = InMetaClass;
    }
    void Serialize(FArchive& Ar) override;
    const char* ImportText(const char* Text, void* Value, u32 TextFlags) override;
    // Class references report the same type name as object references, so this name cannot tell
    // the two apart; code that needs to must look at the property's own class.
    FName GetTypeName() override { return FName(NAME_ObjectProperty); }

    UClass* MetaClass;
};

class UNameProperty : public UProperty
{
    DECLARE_CLASS(UNameProperty, UProperty, 0, Core)
    UNameProperty() {}
    UNameProperty(ECppProperty, s32 InOffset, const char* InCategory, u32 InFlags)
        : UProperty(EC_CppProperty, InOffset, InCategory, InFlags)
    {
    }
    void LinkProperty(FArchive& Ar, UProperty* Prev) override;
    s32 Identical(const void* A, const void* B) override;
    void ExportCppType(FOutputDevice& Out, s32 Hint) override;
    void SerializeItem(FArchive& Ar, void* Value, s32 Budget) override;
    void ExportTextItem(char* Buffer, const void* Value, const void* Default, u32 TextFlags) override;
    const char* ImportText(const char* Text, void* Value, u32 TextFlags) override;
    void CopySingleValue(void* Dest, const void* Src, UObject* Owner) override;
    void CopyCompleteValue(void* Dest, const void* Src, UObject* Owner) override;
};

// The value is an FString that owns its characters. Copying the raw bytes would leave two strings
// holding one buffer, to be freed twice, which is why copying and destruction have their own
// overrides.
class UStrProperty : public UProperty
{
    DECLARE_CLASS(UStrProperty, UProperty, 0, Core)
    UStrProperty() {}
    UStrProperty(ECppProperty, s32 InOffset, const char* InCategory, u32 InFlags)
        : UProperty(EC_CppProperty, InOffset, InCategory, InFlags)
    {
    }
    void LinkProperty(FArchive& Ar, UProperty* Prev) override;
    s32 Identical(const void* A, const void* B) override;
    void ExportCppType(FOutputDevice& Out, s32 Hint) override;
    void SerializeItem(FArchive& Ar, void* Value, s32 Budget) override;
    void ExportTextItem(char* Buffer, const void* Value, const void* Default, u32 TextFlags) override;
    const char* ImportText(const char* Text, void* Value, u32 TextFlags) override;
    void CopySingleValue(void* Dest, const void* Src, UObject* Owner) override;
    void CopyCompleteValue(void* Dest, const void* Src, UObject* Owner) override;
    void DestroyValue(void* Value) override;
    s32 HostAlignment() override { return alignof(FString); }
};

// One value is Count elements stored in a row, with Inner describing a single element. Element i
// starts i times Inner's ElementSize into the value: for 8-byte elements, at 0, 8, 16 and so on.
class UFixedArrayProperty : public UProperty
{
    DECLARE_CLASS(UFixedArrayProperty, UProperty, 0, Core)
    UFixedArrayProperty() {}
    void Serialize(FArchive& Ar) override;
    void ClearDeletedReferences(void* Value) override;
    void LinkProperty(FArchive& Ar, UProperty* Prev) override;
    s32 Identical(const void* A, const void* B) override;
    void ExportCppType(FOutputDevice& Out, s32 Hint) override;
    void SerializeItem(FArchive& Ar, void* Value, s32 Budget) override;
    void ExportTextItem(char* Buffer, const void* Value, const void* Default, u32 TextFlags) override;
    const char* ImportText(const char* Text, void* Value, u32 TextFlags) override;
    void CopySingleValue(void* Dest, const void* Src, UObject* Owner) override;
    void DestroyValue(void* Value) override;
    // An array aligns as its element does, so an array of bytes gets 1 and an array of object
    // references gets 8. The null test allows a call before Inner is set, and then answers 4.
    s32 HostAlignment() override { return Inner ? Inner->HostAlignment() : 4; }

    UProperty* Inner;
    s32 Count;
};

// The value address is that of the FArray header, not of the first element. The elements lie in
// separate storage, so ElementSize of this property and of Inner measure different things.
class UArrayProperty : public UProperty
{
    DECLARE_CLASS(UArrayProperty, UProperty, 0, Core)
    UArrayProperty() {}
    // Takes no element property, so Inner must be supplied afterwards. The array is built first,
    // then the element property is constructed with the array as its outer, which adds it through
    // AddCppField.
    UArrayProperty(ECppProperty, s32 InOffset, const char* InCategory, u32 InFlags)
        : UProperty(EC_CppProperty, InOffset, InCategory, InFlags)
    {
    }
    void Serialize(FArchive& Ar) override;
    void AddCppField(UField* Field) override;
    void ClearDeletedReferences(void* Value) override;
    void LinkProperty(FArchive& Ar, UProperty* Prev) override;
    s32 Identical(const void* A, const void* B) override;
    void ExportCppType(FOutputDevice& Out, s32 Hint) override;
    void SerializeItem(FArchive& Ar, void* Value, s32 Budget) override;
    void ExportTextItem(char* Buffer, const void* Value, const void* Default, u32 TextFlags) override;
    const char* ImportText(const char* Text, void* Value, u32 TextFlags) override;
    void CopyCompleteValue(void* Dest, const void* Src, UObject* Owner) override;
    void DestroyValue(void* Value) override;
    s32 HostAlignment() override { return alignof(FArray); }

    UProperty* Inner;
};

class UMapProperty : public UProperty
{
    DECLARE_CLASS(UMapProperty, UProperty, 0, Core)
    UMapProperty() {}
    void Serialize(FArchive& Ar) override;
    void LinkProperty(FArchive& Ar, UProperty* Prev) override;
    s32 Identical(const void* A, const void* B) override;
    void ExportCppType(FOutputDevice& Out, s32 Hint) override;
    void SerializeItem(FArchive& Ar, void* Value, s32 Budget) override;
    void ExportTextItem(char* Buffer, const void* Value, const void* Default, u32 TextFlags) override;
    const char* ImportText(const char* Text, void* Value, u32 TextFlags) override;
    void CopySingleValue(void* Dest, const void* Src, UObject* Owner) override;
    void DestroyValue(void* Value) override;
    s32 HostAlignment() override { return alignof(TMap<s32, s32>); }

    UProperty* Key;
    // The methods above name their address parameter Value too, and a parameter hides a member. In
    // a body that keeps that name, plain Value is the address, and this property must be written
    // this->Value.
    UProperty* Value;
};

class UStructProperty : public UProperty
{
    DECLARE_CLASS(UStructProperty, UProperty, 0, Core)
    UStructProperty() {}
    UStructProperty(ECppProperty, s32 InOffset, const char* InCategory, u32 InFlags, UStruct* InStruct)
        : UProperty(EC_CppProperty, InOffset, InCategory, InFlags)
    {
        Struct = InStruct;
    }
    void Serialize(FArchive& Ar) override;
    void ClearDeletedReferences(void* Value) override;
    void LinkProperty(FArchive& Ar, UProperty* Prev) override;
    s32 Identical(const void* A, const void* B) override;
    void ExportCppType(FOutputDevice& Out, s32 Hint) override;
    void SerializeItem(FArchive& Ar, void* Value, s32 Budget) override;
    void ExportTextItem(char* Buffer, const void* Value, const void* Default, u32 TextFlags) override;
    const char* ImportText(const char* Text, void* Value, u32 TextFlags) override;
    void CopySingleValue(void* Dest, const void* Src, UObject* Owner) override;
    void DestroyValue(void* Value) override;
    // No constant fits here, unlike the other kinds, because the alignment depends on the
    // structure that Struct points to.
    s32 HostAlignment() override;

    UStruct* Struct;
};

class UDelegateProperty : public UProperty
{
    DECLARE_CLASS(UDelegateProperty, UProperty, 0, Core)
    UDelegateProperty() {}
    void Serialize(FArchive& Ar) override;
    // A delegate value can refer to an object, so it needs this override just as an object
    // reference does.
    void ClearDeletedReferences(void* Value) override;
    void LinkProperty(FArchive& Ar, UProperty* Prev) override;
    s32 Identical(const void* A, const void* B) override;
    void ExportCppType(FOutputDevice& Out, s32 Hint) override;
    void SerializeItem(FArchive& Ar, void* Value, s32 Budget) override;
    void ExportTextItem(char* Buffer, const void* Value, const void* Default, u32 TextFlags) override;
    const char* ImportText(const char* Text, void* Value, u32 TextFlags) override;
    void CopySingleValue(void* Dest, const void* Src, UObject* Owner) override;
    void CopyCompleteValue(void* Dest, const void* Src, UObject* Owner) override;
    s32 HostAlignment() override { return alignof(FScriptDelegate); }

    UFunction* Function;
};

// Size of every text-export buffer, terminator included.
constexpr s32 EXPORT_TEXT_SIZE = 65536;
// Appends Text to the export text in Buffer, whose text is Length characters
// long, keeping it inside EXPORT_TEXT_SIZE; false when Text had to be cut.
bool AppendExportText(char* Buffer, s32& Length, const char* Text);

// Reads one token of text (quoted, a word, or one other character); null when
// the token does not fit or a quote is not closed.
const char* ReadToken(const char* Text, char* Buffer, s32 BufferSize, s32 Dotted);
s32 HexDigitValue(char C);

// Hooks for the structure text form and the delegate text import (the
// tagged-text layer installs them); the defaults write nothing and read the
// text as far as the closing parenthesis.
extern void (*GStructExportTextHook)(UStructProperty* Property, char* Buffer, const void* Value,
                                     const void* Default, u32 TextFlags);
// A single pointer serves the whole program: installing a function replaces the previous one for
// all structure properties, and nothing chains to the old one. Export and import are separate
// pointers, so install both together to keep the written and the read form matching.
extern const char* (*GStructImportTextHook)(UStructProperty* Property, const char* Text, void* Value,
                                            u32 TextFlags);
// Covers import only; delegates have no matching export hook, so a changed text form here must
// still accept what UDelegateProperty::ExportTextItem writes.
extern const char* (*GDelegateImportTextHook)(UDelegateProperty* Property, const char* Text, void* Value,
                                              u32 TextFlags);
