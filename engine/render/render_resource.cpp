#include "engine/render/render_resource.h"

#include "core/object/class.h"

void URenderResource::Serialize(FArchive& Ar)
{
    Super::Serialize(Ar);
    Ar << ResourceWord;
}

void UVertexStreamBase::Serialize(FArchive& Ar)
{
    Super::Serialize(Ar);
    Ar << StreamWord1 << StreamWord2 << StreamWord3;
}

// Every stored count below goes through the array serialiser, which checks it
// against the bytes the archive has left before it reserves anything.

FArchive& SerializeStreamElements(FArchive& Ar, TArray<FColor>& Vertices)
{
    return SerializeStreamColors(Ar, Vertices);
}

FArchive& SerializeStreamElements(FArchive& Ar, TArray<FTexCoord>& Vertices)
{
    return SerializeArrayWith(
        Ar, Vertices, [](FArchive& In, FTexCoord& T) { In << T; }, s32(sizeof(FTexCoord)));
}

void USkinVertexBuffer::Serialize(FArchive& Ar)
{
    Super::Serialize(Ar);
    Ar << Vertices;
}

void UIndexBuffer::Serialize(FArchive& Ar)
{
    Super::Serialize(Ar);
    Ar << Indices;
}
