#include "platform/psp/render/static_mesh_build.h"

#include "core/base/address_word.h"
#include "core/base/launcher_services.h"
#include "core/base/trace.h"
#include "core/io/link_list.h"
#include "engine/mesh/static_mesh.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/offline_display_list.h"

#include <cstring>

namespace
{
constexpr u32 kByteIndices = 0x800;
constexpr u32 kShortIndices = 0x1000;
constexpr s32 kLargestByteIndexedMesh = 256;

bool SectionIndicesSound(const TArray<u16>& Indices, s32 First, s32 Count, s32 VertexCount)
{
    if (First + Count > Indices.Num()) return false;
    for (s32 k = First; k < First + Count; k++)
        if (Indices[k] >= VertexCount) return false;
    return true;
}

// Texture coordinates fit in a byte when every one is within [-1.1, 1.1];
// those just past 1 are pulled back to 1 on the way (and stay so when a
// later vertex turns packing off).
bool PackTextureCoordinates(TArray<FMeshVertex>& Vertices)
{
    for (s32 i = 0; i < Vertices.Num(); i++)
        for (float* Coordinate : {&Vertices[i].U, &Vertices[i].V})
        {
            const float Square = *Coordinate * *Coordinate;
            if (Square > 1.21f) return false;
            if (Square > 1.0f) *Coordinate = 1.0f;
        }
    return true;
}

s8 PackUnit(float Value)
{
    return s8(s32(Value * 127.0f));
}

// A packed coordinate that truncates to 0 although it is positive is kept
// off the origin plane.
s16 PackCoordinate(float Value, float Scale)
{
    const s16 Packed = s16(s32(Value * 32768.0f * Scale));
    return (Packed == 0 && Value > 0.0f) ? s16(1) : Packed;
}

void WriteVertex(u8* Out, const FMeshVertex& V, bool P, bool T, float Scale)
{
    if (T)
    {
        Out[0] = u8(s32(V.U * 127.0f));
        Out[1] = u8(s32(V.V * 127.0f));
        Out += 2;
    }
    else
    {
        std::memcpy(Out, &V.U, 4);
        std::memcpy(Out + 4, &V.V, 4);
        Out += 8;
    }
    const s8 Normal[4] = {PackUnit(V.Normal.X), PackUnit(V.Normal.Y), PackUnit(V.Normal.Z), 0};
    std::memcpy(Out, Normal, 4);
    Out += 4;
    if (T && !P) Out += 2; // pad so the floats are aligned
    if (P)
    {
        const s16 Position[4] = {PackCoordinate(V.Position.X, Scale), PackCoordinate(V.Position.Y, Scale),
                                 PackCoordinate(V.Position.Z, Scale), 0};
        std::memcpy(Out, Position, T ? 6 : 8);
    }
    else
    {
        const float Position[3] = {V.Position.X, V.Position.Y, V.Position.Z};
        std::memcpy(Out, Position, 12);
    }
}
} // namespace

s32 PSPStaticMeshBuilder::Stride(bool P, bool T)
{
    if (P && T) return 12;
    if (!P && !T) return 24;
    return 20;
}

u32 PSPStaticMeshBuilder::VertexType(bool P, bool T, s32 VertexCount)
{
    const u32 Indices = VertexCount <= kLargestByteIndexedMesh ? kByteIndices : kShortIndices;
    return Indices | GU_NORMAL_8BIT | (P ? GU_VERTEX_16BIT : GU_VERTEX_32BITF) |
           (T ? GU_TEXTURE_8BIT : GU_TEXTURE_32BITF);
}

void PSPStaticMeshBuilder::Build(PSPRenderOfflineDisplayList& Lists, UStaticMesh* Mesh, float Scale,
                                 bool bCompressPositions)
{
    if (Mesh->m_displayList) appFailedCheck("staticMesh->m_displayList == NULL");
    PSPMeshDisplayList* Record = new PSPMeshDisplayList;
    Record->m_MeshDisplayList = 1;
    Mesh->m_displayList = Record;
    Lists.BeginList();
    bool ListOpen = true;

    TArray<FMeshVertex>& Source = Mesh->CollisionVertexRecords;
    const TArray<u16>& Indices = Mesh->CollisionIndexBuffers[0].Indices;
    const s32 VertexCount = Source.Num();
    Record->BuildWords[0] = u32(VertexCount);
    const bool ByteIndices = VertexCount <= kLargestByteIndexedMesh;

    const bool T = kPackTextureCoordinates && PackTextureCoordinates(Source);
    const bool P = bCompressPositions;
    const s32 Stride = PSPStaticMeshBuilder::Stride(P, T);
    u8* Vertices = Lists.AllocVertexBuffer(u32(VertexCount * Stride));
    if (!Vertices) appFailedCheck("destinationRawBuffer.V");
    Record->BuildWords[1] = appPointerToWord(Vertices);
    std::memset(Vertices, 0, size_t(VertexCount) * size_t(Stride));
    for (s32 i = 0; i < VertexCount; i++)
        WriteVertex(Vertices + i * Stride, Source[i], P, T, Scale);

    // The triangle rebuild at the end of the load reads the engine copies.
    Mesh->SourceVertices = Source.GetData();
    Mesh->NumSourceVertices = VertexCount;
    Mesh->SourceIndices = Indices.GetData();
    Mesh->NumSourceIndices = Indices.Num();

    TArray<FStaticMeshSection>& Sections = Mesh->Sections.Array;
    Mesh->SectionDisplayLists.Empty(Sections.Num());
    Mesh->SectionDisplayLists.AddZeroed(Sections.Num());
    const u32 Type = VertexType(P, T, VertexCount);
    for (s32 i = 0; i < Sections.Num(); i++)
    {
        FStaticMeshSection& Section = Sections[i];
        const s32 Primitives = Section.NumPrimitives();
        Section.DisplayList = nullptr;
        if (Primitives == 0) continue;
        const s32 Count = Section.bStrip ? Primitives + 2 : Primitives * 3;
        // Counts and indices come from the file: a section reaching past the
        // index buffer, or naming a vertex past the block, gets no list rather
        // than reading beyond either.
        if (!SectionIndicesSound(Indices, Section.FirstIndex, Count, VertexCount)) continue;
        PSPSectionDisplayList& List = Mesh->SectionDisplayLists[i];
        List.ListOffset = Lists.ListBytes();
        Section.DisplayList = &List;
        // The first section recorded uses the list begun above.
        if (!ListOpen) Lists.BeginList();

        const u16* From = Indices.GetData() + Section.FirstIndex;
        u8* Block = Lists.AllocIndexAndVertex(u32(ByteIndices ? Count : Count * 2));
        if (!Block) appFailedCheck("destinationIndexList");
        if (ByteIndices)
            for (s32 k = 0; k < Count; k++)
                Block[k] = u8(From[k]);
        else
            std::memcpy(Block, From, size_t(Count) * 2);
        List.IndexBlock = appPointerToWord(Block);
        Lists.RecordDraw(Section.bStrip ? GU_TRIANGLE_STRIP : GU_TRIANGLES, Type, Count, Block, Vertices);
        Lists.EndList();
        ListOpen = false;
    }
    // No section to record: the list begun above is closed empty.
    if (ListOpen) Lists.EndList();
}

// The console's offline display-list host: the static mesh's load steps.

void PSPRenderOfflineDisplayList::BuildStaticMesh(UStaticMesh* Mesh, float InverseScale, bool bCompress)
{
    PSPStaticMeshBuilder::Build(*this, Mesh, InverseScale, bCompress);
}

void PSPRenderOfflineDisplayList::RegisterLinkListMesh(UStaticMesh* Mesh)
{
    check(GLinkListArchive);
    if (!GLinkListArchive || Mesh->m_displayList) return;
    TArray<FStaticMeshSection>& Sections = Mesh->Sections.Array;
    s32 Recorded = 0;
    for (const FStaticMeshSection& Section : Sections)
        if (Section.NumPrimitives() > 0) Recorded++;
    Mesh->SectionDisplayLists.Empty(Recorded);
    Mesh->SectionDisplayLists.AddZeroed(Recorded);
    u32 MeshWord = 0;
    LoadMeshListOffsets(*GLinkListArchive, Mesh->SectionDisplayLists.GetData(), Recorded, MeshWord);
    s32 Next = 0;
    for (FStaticMeshSection& Section : Sections)
        Section.DisplayList = Section.NumPrimitives() > 0 ? &Mesh->SectionDisplayLists[Next++] : nullptr;
    // The saved word is the whole-mesh list's offset, 0 when that list may
    // not be used.
    PSPMeshDisplayList* Record = new PSPMeshDisplayList;
    Record->ListOffset = MeshWord;
    Record->m_MeshDisplayList = MeshWord ? 1 : 0;
    Mesh->m_displayList = Record;
}

void PSPRenderOfflineDisplayList::FinishStaticMesh(UStaticMesh* Mesh)
{
    PSPMeshDisplayList* Record = Mesh->m_displayList;
    if (Record && !LoadedFromFile)
    {
        TArray<FPSPRecordSection> Recorded;
        TArray<PSPSectionDisplayList> Offsets;
        for (const FStaticMeshSection& Section : Mesh->Sections.Array)
            if (Section.DisplayList)
            {
                Recorded.AddItem({Section.Material, Section.DisplayList->ListOffset});
                Offsets.AddItem(*Section.DisplayList);
            }
        // No engine field carries render flags for the recording: none forbid
        // the whole-mesh list or ask for its blending.
        RecordStaticMesh(Record, 0, Recorded.GetData(), Recorded.Num());
        if (GMakeLinkList && GLinkListArchive)
        {
            u32 MeshWord = Record->m_MeshDisplayList ? Record->ListOffset : 0;
            SaveMeshListOffsets(*GLinkListArchive, Offsets.GetData(), Offsets.Num(), MeshWord);
        }
    }
    FreeStaticMeshSource(Mesh);
}

void PSPRenderOfflineDisplayList::FreeStaticMeshSource(UStaticMesh* Mesh)
{
    Mesh->CollisionVertexRecords.Empty();
    Mesh->CollisionIndexBuffers[0].Indices.Empty();
    Mesh->CollisionIndexBuffers[1].Indices.Empty();
}
