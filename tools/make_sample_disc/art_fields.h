// Script fields over native members for the disc's art: the map keeps the
// fields of the actors and objects it places only as script properties, which
// these helpers append to the engine's classes (once each) at the native
// members' offsets, before Engine.u is written.
// Costs: disc-making time only.
#pragma once

#include "core/base/runtime_helpers.h"
#include "core/object/properties.h"
#include "core/math/vector.h"
#include "core/object/object.h"

#include <bit>
#include <cstddef>
#include <string>
#include <type_traits>

namespace art_fields
{
inline FName ArtName(const char* Text)
{
    return FName::FromText(Text, 1);
}

template <class C, class M> s32 ArtOffset(M C::*Member)
{
    return s32(std::bit_cast<std::ptrdiff_t>(Member));
}

// var T Name over the native member at Offset of Size bytes, appended to the
// end of Owner's fields (once: a second call finds it).
template <class T> T* DeclareArtField(UClass* Owner, const char* Name, s32 Offset, s32 Size)
{
    for (UField* F = Owner->Children; F; F = F->Next)
        if (F->GetFName() == ArtName(Name)) return static_cast<T*>(F);
    T* Property = static_cast<T*>(
        UObject::CreateObject(T::StaticClass(), Owner, ArtName(Name), OF_Public, nullptr, GErrorDevice, 0));
    Property->ArrayDim = 1;
    Property->ElementSize = u16(Size);
    Property->Offset = Offset;
    UField** Tail = &Owner->Children;
    while (*Tail)
        Tail = &(*Tail)->Next;
    *Tail = Property;
    Property->Next = nullptr;
    return Property;
}

// The class whose own block holds Offset: on this host a derived class may
// place its first members in its base's tail padding, which the loader
// counts as the base's, so such a member is declared on the base.
inline UClass* ArtOwner(UClass* Class, s32 Offset)
{
    for (UClass* C = Class; C; C = C->GetSuperClass())
    {
        UClass* Super = C->GetSuperClass();
        if (!Super || Offset >= appRoundUp(Super->GetStructSize(), 4)) return C;
    }
    return Class;
}

template <class C, class M> void DeclareArtMember(UClass* Class, const char* Name, M C::*Member)
{
    const s32 Offset = ArtOffset(Member);
    UClass* Owner = ArtOwner(Class, Offset);
    if constexpr (std::is_same_v<M, u8>)
        DeclareArtField<UByteProperty>(Owner, Name, Offset, 1);
    else if constexpr (std::is_same_v<M, float>)
        DeclareArtField<UFloatProperty>(Owner, Name, Offset, 4);
    else if constexpr (std::is_pointer_v<M>)
        DeclareArtField<UObjectProperty>(Owner, Name, Offset, s32(sizeof(M)))->PropertyClass =
            std::remove_pointer_t<M>::StaticClass();
    else
    {
        static_assert(sizeof(M) == 4);
        DeclareArtField<UIntProperty>(Owner, Name, Offset, 4);
    }
}

// A vector member as three float properties Name X, Y, Z.
template <class C> void DeclareArtVector(UClass* Owner, const char* Name, FVector C::*Member)
{
    const char* Axes[] = {"X", "Y", "Z"};
    for (s32 i = 0; i < 3; i++)
        DeclareArtField<UFloatProperty>(Owner, (std::string(Name) + Axes[i]).c_str(),
                                        ArtOffset(Member) + 4 * i, 4);
}

template <class T> T* NewArtObject(UObject* Package, const std::string& Name)
{
    return static_cast<T*>(UObject::CreateObject(T::StaticClass(), Package, ArtName(Name.c_str()), OF_Public,
                                                 nullptr, GErrorDevice, 0));
}

} // namespace art_fields
