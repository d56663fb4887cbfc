// FileStream: the small adaptor through which the scene and font loaders
// read a file object of the UI file system. It opens the file with its path
// object, forwards reads and counts what they delivered, so a loader can
// tell how many bytes are left. It owns neither the path nor the file.
#pragma once

#include "ui/pyrel/files/ui_file_system.h"
#include "ui/pyrel/files/ui_typed_reader.h"

namespace pyrel
{
class FileStream : public ByteSource
{
public:
    FileStream(UiPathBase* InPath, UiFile* InFile) : Path(InPath), File(InFile) {}
    virtual bool IsOpen() const { return OpenResult != 0; }
    // Opens the file with the path object; true on success.
    virtual bool Open();
    virtual void Close();
    s32 Read(void* Buffer, u32 Count) override;
    u32 BytesLeft() const override;

    UiPathBase* Path;
    UiFile* File;
    // The file's own open result.
    s32 OpenResult = 0;

private:
    s32 Size = -1;
    u32 Position = 0;
};
} // namespace pyrel
