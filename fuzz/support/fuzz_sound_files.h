// For the fuzz targets of sound files: the engine heap and the sound memory
// pool, once per process, and a fresh file root with the disc's sounds folder
// (the disc in and active), into which each input is written as one file.
#pragma once

#include "fuzz/support/fuzz_support.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/files/psp_umd.h"
#include "sound/zuna/base/snd_memory.h"

#include <cstdio>
#include <filesystem>
#include <string>

// The path of FileName in the sounds folder, set up on the first call.
inline std::string FuzzSoundFolderFile(const char* ProgramName, const char* FileName)
{
    FuzzStartEngineHeap(ProgramName);
    SND_fn_bInitMemory();
    const std::string Folder = FuzzTempFolder(ProgramName);
    host::SetFileRoot(Folder.c_str());
    host::DiscDrive::Reset();
    const std::string Sounds = Folder + "/disc0/PSP_GAME/USRDIR/DATAPSP/SOUNDS";
    std::filesystem::create_directories(Sounds);
    sceUmdActivate(1, "disc0:");
    return Sounds + "/" + FileName;
}

// Writes the input as the file; false when it cannot be written.
inline bool FuzzWriteSoundFile(const std::string& Path, const uint8_t* Data, size_t Size)
{
    std::FILE* Out = std::fopen(Path.c_str(), "wb");
    if (!Out) return false;
    if (Size) std::fwrite(Data, 1, Size, Out); // an empty input may come without a buffer
    std::fclose(Out);
    return true;
}
