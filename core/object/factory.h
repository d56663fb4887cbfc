// Object factories and import: a factory class declares which class it makes
// and how (from text, from bytes, or from nothing), and the import creates an
// object of a class from a file by trying, in ascending priority, one
// factory of every factory class able to make that class.
//
// Costs: an import walks the whole object table once to find the candidate
// factory classes, creates one factory object per candidate and deletes them
// all before returning; the file is read whole into memory (text or bytes).
#pragma once

#include "core/object/object.h"

class FFeedbackContext;

// FactoryOptions bits.
enum EFactoryOptions : u32
{
    FACTORY_CreatesNew = 0x1, // makes objects without a file
    FACTORY_ReadsText = 0x8,  // reads its files as text
};

class UFactory : public UObject
{
    DECLARE_CLASS(UFactory, UObject, CLASS_Abstract, Core)
    UFactory();
    // Declares Description, the two commands and Formats on the class.
    void StaticConstructor();
    // Object references are walked only by archives that neither load nor
    // save (the reachability marker).
    void Serialize(FArchive& Ar) override;

    // Unused by the system.
    virtual UObject* FactoryReserved() { return nullptr; } // 29
    // From text: *Buffer points at the first character, BufferEnd at the
    // terminating zero.
    virtual UObject* FactoryCreateText(UObject* Owner, UClass* InClass, UObject* InOuter, FName InName,
                                       u32 Flags, UObject* Context, const char* Type, const char** Buffer,
                                       const char* BufferEnd, FFeedbackContext* Warn) // 30
    {
        (void)Owner, (void)InClass, (void)InOuter, (void)InName, (void)Flags, (void)Context, (void)Type,
            (void)Buffer, (void)BufferEnd, (void)Warn;
        return nullptr;
    }
    // From bytes: BufferEnd points at the last byte, a zero appended to the file.
    virtual UObject* FactoryCreateBinary(UClass* InClass, UObject* InOuter, FName InName, u32 Flags,
                                         UObject* Context, const char* Type, const u8** Buffer,
                                         const u8* BufferEnd, FFeedbackContext* Warn) // 31
    {
        (void)InClass, (void)InOuter, (void)InName, (void)Flags, (void)Context, (void)Type, (void)Buffer,
            (void)BufferEnd, (void)Warn;
        return nullptr;
    }
    virtual UObject* FactoryCreateNew(UClass* InClass, UObject* InOuter, FName InName, u32 Flags,
                                      UObject* Context, FFeedbackContext* Warn) // 32
    {
        (void)InClass, (void)InOuter, (void)InName, (void)Flags, (void)Context, (void)Warn;
        return nullptr;
    }

    // Creates an object of InClass from FileName (or, with an empty name,
    // from nothing) through the first candidate factory that produces one.
    // None, with "NoFindImport" printed to Warn, when no candidate did.
    static UObject* ImportObjectFromFile(UObject* Owner, UClass* InClass, UObject* InOuter, FName InName,
                                         u32 Flags, const char* FileName, FFeedbackContext* Warn);

    UClass* ProducedClass;
    UClass* ContextClassRef;
    FString Description;
    FString InContextCommand;
    FString OutOfContextCommand;
    TArray<FString> Formats;
    u32 FactoryOptions;
    s32 ImportPriority;
};

// Makes text buffers from text files ("txt").
class UTextBufferFactory : public UFactory
{
    DECLARE_CLASS(UTextBufferFactory, UFactory, 0, Core)
    UTextBufferFactory() {}
    void StaticConstructor();
    UObject* FactoryCreateText(UObject* Owner, UClass* InClass, UObject* InOuter, FName InName, u32 Flags,
                               UObject* Context, const char* Type, const char** Buffer, const char* BufferEnd,
                               FFeedbackContext* Warn) override;
};

// The typed import.
template <class T>
T* ImportObject(UObject* InOuter, FName InName, u32 Flags, const char* FileName, FFeedbackContext* Warn)
{
    return static_cast<T*>(
        UFactory::ImportObjectFromFile(nullptr, T::StaticClass(), InOuter, InName, Flags, FileName, Warn));
}

// The difference of the two factories' import priorities (A minus B), held
// to the 32-bit range so that extreme priorities keep their order.
s32 CompareFactoryPriority(const UFactory* A, const UFactory* B);

// Orders factories by ImportPriority, ascending (quicksort; ranges of 8 or
// fewer finish by selection; ties in no particular order).
void appSortFactoriesByPriority(UFactory** Factories, s32 Count);

// Installs the factory classes in their Core start-up places (idempotent;
// also done at static initialisation).
void appInstallFactoryClasses();
