// Link lists: the stream format of ".lin" and ".mln" files, a plain sequence
// of chunks, each an 8-byte little-endian header (uncompressed size,
// compressed size) and one zlib stream of at most 16 KB of the logical
// stream. Recording ("-ml") appends every byte a host reader delivers to one
// writer; link-list mode ("-ul") reads a map's files back from the stream in
// the same order, turning many small reads into one sequential one. Each
// reader and writer holds two 16 KB buffers.
#pragma once

#include "core/io/archive.h"
#include "core/base/core_types.h"

class FOutputDevice;

constexpr s32 kLinkChunkSize = 16384;
// Room for one compressed chunk: the writer offers the compressor 20000
// bytes, and 16 KB of noise deflates to a little more than 16 KB.
constexpr s32 kLinkChunkCompressedCapacity = 20000;

// The current link-list reader: in link-list mode it serves every file that
// has no reader of its own.
extern FArchive* GLinkListReader;
// The link-list reader whose map name holds the word "Common".
extern FArchive* GCommonLinkListReader;
// The writer that records every byte the host reader delivers ("-ml").
extern FArchive* GLinkListRecorder;
// The shared link-list data file, opened at start-up: with "-ml" skeletal
// meshes and animations write their built data into it, with "-ul" they read
// it back from it instead of building it. Null when not open.
extern FArchive* GLinkListArchive;

// Reads the logical stream of a link-list file; owns its inner reader.
class FLinkChunkReader final : public FArchive
{
public:
    FLinkChunkReader(FArchive* InInner, FOutputDevice* InError);
    ~FLinkChunkReader() override;
    // A corrupt chunk (sizes beyond the buffers, a stream that does not inflate to
    // its stated size) or the end of the file sets Error and yields zeros.
    void Serialize(void* Data, s32 Length) override;
    // Positions in the compressed file.
    s32 Tell() override { return Inner ? Inner->Tell() : 0; }
    s32 TotalSize() override { return Inner ? Inner->TotalSize() : 0; }
    // Positions are in the compressed file, so what remains of the data is unknown.
    s32 RemainingBytes() override { return -1; }
    void Seek(s32) override {}
    bool Close() override;

    FArchive* Inner;

private:
    bool ReadChunk();

    FOutputDevice* ErrorDevice;
    s32 Position = 0;
    s32 ReadOffset = 0;
    s32 Left = 0;
    u8 Uncompressed[kLinkChunkSize];
    u8 CompressedData[kLinkChunkCompressedCapacity];
};

// Writes a link-list stream; owns its inner writer.
class FLinkChunkWriter final : public FArchive
{
public:
    FLinkChunkWriter(FArchive* InInner, FOutputDevice* InError);
    // Flushes and closes what Close did not.
    ~FLinkChunkWriter() override;
    void Serialize(void* Data, s32 Length) override;
    // Cuts a chunk from what is buffered.
    void Flush() override;
    s32 Tell() override { return 0; }
    void Seek(s32) override {}
    bool Close() override;

    FArchive* Inner;

private:
    static constexpr s32 kCompressCapacity = kLinkChunkCompressedCapacity;
    FOutputDevice* ErrorDevice;
    s32 Position = 0;
    s32 Fill = 0;
    u8 Buffer[kLinkChunkSize];
    u8 Chunk[8 + kCompressCapacity]; // header, then the compressed data
};
