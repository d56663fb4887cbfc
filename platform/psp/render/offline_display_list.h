// Recorded display lists: static geometry, texture set-up and material state
// are recorded once, at load time, as call-mode GE lists into one block, with
// the vertex, index, texture and palette data they point to in three pools
// (the heap vertex/index and texture pools and a window of video memory).
// Frame lists then call them with two words. The whole set is saved as one
// ".dsl" archive and read back on later starts; since the recorded lists
// hold absolute addresses, every address word is kept in a fixup table and
// patched for the memory the set is loaded into.
//
// One instance (the singleton), behind the render back end's offline-list
// and texture set-up parts. Recording costs a few commands per
// item; a load costs one pass over each fixup table. Main thread only.
#pragma once

#include "core/containers/array.h"
#include "engine/render/platform_render.h"

class FArchive;
class FFileManager;
class UMaterial;
class UBitmapMaterial;
class UShader;
struct PSPMaterialRecord;

// One section (with triangles) of a mesh being recorded: its material and the
// offset of its own recorded list.
struct FPSPRecordSection
{
    UMaterial* Material;
    u32 ListOffset;
};

// Fixup table entries (file records of 8 and 12 bytes).
struct FPSPCallFixup
{
    u32 BlockOffset;
    u32 TargetOffset;
};
struct FPSPVertexFixup
{
    u32 BlockOffset;
    s32 VertexReference; // pool offset, or minus an absolute address
    s32 IndexReference;  // pool offset, or negative for none
};
struct FPSPTextureFixup
{
    u32 BlockOffset;
    u32 BufferWidth;
    u32 TextureOffset;
};
struct FPSPClutFixup
{
    u32 BlockOffset;
    u32 PaletteOffset;
};

class PSPRenderOfflineDisplayList final
{
public:
    static constexpr u32 QEL_SIZE_OF_STATIC_DISPLAYLIST = 512000;
    static constexpr u32 kIndexAndVertexBytes = 0x180000;
    static constexpr u32 kTextureBytes = 0x300000;
    static constexpr u32 kVramWindowOffset = 0x110000;
    static constexpr u32 kVramWindowEnd = 0x200000;
    static constexpr u32 kVramWindowBytes = kVramWindowEnd - kVramWindowOffset;
    static constexpr u32 kListStart = 64;    // the block's first 64 bytes are never used
    static constexpr u32 kTextureStart = 64; // nor the texture pool's
    static constexpr s32 kMinimumRoom = 100000;
    static constexpr u32 kArchiveReserve = 0x145000;
    // Where WritePlaceholderFixups points every texture and palette.
    static constexpr u32 kPlaceholderAddress = 0x09EB8100;

    // The singleton, or null.
    static PSPRenderOfflineDisplayList* GetSingleton() { return ms_RenderDisplayListManager; }
    // Makes the singleton with its pools (recording mode) and installs it.
    static PSPRenderOfflineDisplayList* CreateForRecording();
    // Makes the singleton in loading mode and loads the remembered file;
    // false (with a message and a failed check) when it cannot be read.
    static bool GenerateSingletonFromArchive();
    // Uninstalls and frees the singleton and what it holds.
    static void DestroySingleton();
    static void SetFileManager(FFileManager* Manager);
    static void SetFileName(const char* Name);
    static const char* GetFileName();

    ~PSPRenderOfflineDisplayList();

    // Reads a ".dsl" archive. Every size, offset and fixup is checked against
    // the pools, the window and the bytes left; a bad file fails a check with
    // a message and loads nothing further (false).
    bool Load(FArchive& Ar);
    // Saves the archive for "-ml" after checking that it will fit in
    // Available bytes of volatile memory with the reserve; false (file left
    // alone) when it does not.
    bool WriteArchive(u32 Available);

    // Recording.
    u32 BeginList();
    void EndList();
    u8* AllocIndexAndVertex(u32 Bytes);
    u8* AllocVertexBuffer(u32 Bytes);
    u8* AllocTexture(u32 Bytes);
    // The texture's palette in the pool, or null.
    u8* GetClutAddress(class UTexture* Texture) const;
    void RecordDraw(s32 Primitive, u32 VertexType, s32 Count, const void* Indices, const void* Vertices);
    void RecordTexture(s32 Width, s32 Height, s32 BufferWidth, u32 TextureOffset);
    void RecordClut(s32 Blocks, const u8* Palette);
    void RecordCall(u32 TargetOffset);

    // Records a mesh's whole-mesh list from its sections' lists (opaque
    // sections first) into Record; RenderFlags bit 1 without bit 0 records
    // nothing and forbids the list.
    void RecordStaticMesh(PSPMeshDisplayList* Record, u32 RenderFlags, const FPSPRecordSection* Sections,
                          s32 Count);
    // The same for an instance's own section lists, without glow or blend.
    void RecordMeshInstance(PSPMeshDisplayList* Record, u32 RenderFlags, const FPSPRecordSection* Sections,
                            s32 Count);
    // A new one-word record holding the offset of the texture's set-up list.
    u32* RecordTextureSetup(class UTexture* Texture);
    void RecordMaterial(UMaterial* Material);
    void RecordBitmapState(UBitmapMaterial* Bitmap, PSPMaterialRecord& Record);
    void RecordBlendState(const PSPMaterialRecord& Record);
    void RecordCombiner(UMaterial* Combiner, PSPMaterialRecord& Record);
    // The texture's GE set-up, preparing and moving its data to the pool.
    void RecordTextureCommands(class UTexture* Texture);
    void RecordShaderMaterial(UShader* Shader, PSPMaterialRecord& Record);

    void ReportUsage() const;
    // Shrinks the fixup tables and applies them, so the lists work at once.
    // From then on every list ends with its own fixups applied (a mesh or a
    // texture loaded later records its lists after this).
    void Finalize();
    // Apply the fixups from the given entries of their tables on.
    void ApplyCallFixups(s32 From = 0);
    void ApplyVertexFixups(s32 From = 0);
    void ApplyTextureFixups(s32 FromTexture = 0, s32 FromClut = 0);
    // Points every texture and palette at kPlaceholderAddress.
    void WritePlaceholderFixups();
    // The first word of each section record, then one word of the mesh.
    static void SaveMeshListOffsets(FArchive& Ar, const PSPSectionDisplayList* Sections, s32 Count,
                                    u32& MeshWord);
    static void LoadMeshListOffsets(FArchive& Ar, PSPSectionDisplayList* Sections, s32 Count, u32& MeshWord);

    // Used sizes.
    u32 ListBytes() const;
    u32 IndexAndVertexUsed() const;
    u32 TextureUsed() const;
    u32 VramUsed() const;
    // The recorded block's start (what CallDisplayList offsets are from).
    u8* Block() const { return m_offlineDisplayList; }

    // Releases the engine copies of a static mesh's vertices and indices
    // once it is recorded (nothing else reads them after its load).
    static void FreeStaticMeshSource(UStaticMesh* Mesh);

    // What the render back end's offline-list part forwards here.
    void ReleaseInstanceData(FArray& Data);
    // The static-mesh build (see PSPStaticMeshBuilder).
    void BuildStaticMesh(UStaticMesh* Mesh, float InverseScale, bool bCompress);
    // Link-list mode: the mesh's section and whole-mesh list offsets, read
    // from the link-list archive in the order the recording saved them.
    void RegisterLinkListMesh(UStaticMesh* Mesh);
    // After the triangle rebuild: while recording, the whole-mesh list (and
    // with "-ml" its offsets saved to the link-list archive); then the
    // engine copies are released.
    void FinishStaticMesh(UStaticMesh* Mesh);

    u8* m_writingPointerForDisplayList = nullptr;
    u8* m_offlineDisplayList = nullptr;
    PSPMeshDisplayList* CurrentMeshList = nullptr;
    u8* VramWritePointer = nullptr;
    u8* VramEnd = nullptr;
    u8* IndexAndVertexBase = nullptr; // uncached view
    u8* m_writingIndexAndVertex = nullptr;
    u8* m_writingIndexAndVertexMaximum = nullptr;
    u32 IndexAndVertexSize = 0;
    u8* TextureBase = nullptr;
    u8* m_writingTexture = nullptr;
    u8* m_maximumTexture = nullptr;
    u32 TextureSize = 0;
    TArray<FPSPCallFixup> CallFixups;
    TArray<FPSPVertexFixup> VertexFixups;
    TArray<FPSPTextureFixup> TextureFixups;
    TArray<FPSPClutFixup> ClutFixups;
    s32 LoadedFromFile = 0;
    u32 BlockSize = 0; // the loaded block's size
    // Set once the tables are applied (finalised or loaded); how many entries
    // of the call, vertex, texture and palette tables are.
    bool bFixupsApplied = false;
    s32 AppliedFixups[4] = {};

private:
    explicit PSPRenderOfflineDisplayList(bool ForRecording);
    static void Install(PSPRenderOfflineDisplayList* Lists);
    // The block offset of the next word recorded.
    u32 RecordOffset() const;
    void RecordMeshList(PSPMeshDisplayList* Record, u32 RenderFlags, const FPSPRecordSection* Sections,
                        s32 Count, bool WithGlowAndBlend);
    bool CheckLoadedFixups();
    // Applies the entries added since the tables were last applied.
    void ApplyNewFixups();
    void NoteAppliedFixups();
    void* HeapBlock = nullptr; // what the heap gave (freed with the singleton)
    void* HeapPool = nullptr;
    void* HeapTextures = nullptr;

    static PSPRenderOfflineDisplayList* ms_RenderDisplayListManager;
};

// What the archive needs of volatile memory and the figures its shortage
// message reports (whole megabytes).
struct FPSPArchiveNeeds
{
    u32 Required;
    bool Fits;
    s32 IndexMB;
    s32 TextureMB;
    s32 ReservedMB;
};
FPSPArchiveNeeds PSPArchiveNeeds(u32 IndexBytes, u32 TextureBytes, u32 Available);

// Converts and swizzles a texture's level data in place for the GE.
void PSPPrepareTextureData(class UTexture* Texture);

// DXT blocks (engine format 3, 7 or 8) of Count bytes put in the GE's
// block layout: the index word first, then the colours, then the alpha.
void PSPReorderDxtBlocks(u8* Bytes, s32 Count, s32 Format);

// The GE texture image's buffer width and height for an engine format.
struct FPSPTextureExtent
{
    s32 BufferWidth;
    s32 Height;
};
FPSPTextureExtent PSPTextureExtent(s32 Format, s32 Width, s32 Height);
// The GE pixel format of an engine format when drawn (RecordTime false) or
// recorded; -1 for the formats the console cannot draw.
s32 PSPGePixelFormat(s32 Format, bool RecordTime);
