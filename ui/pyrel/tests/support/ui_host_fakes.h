// Host fakes of the factory registry and the file system for the UI tests:
// recording IMAGE, RECTSHAPE and bitmap classes with the element factory that
// makes them, the runtime's default registry installed for a scope, and an
// in-memory file system that serves files by path and records what was asked.
#pragma once

#include "ui/pyrel/scene/ui_default_factories.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/files/ui_file_system.h"

#include <map>
#include <string>
#include <vector>

namespace pyrel::test
{
class RecordingImageElement final : public ImageElement
{
};

class RecordingRectShapeElement final : public RectShapeElement
{
};

// Loads nothing: its size is whatever the test sets. Records the current
// bitmap changes it is told of.
class RecordingBitmap final : public Bitmap
{
public:
    bool Load(Scene*, UiPathBase*, const char*) override { return true; }
    void OnCurrentBitmapChanged(Bitmap* Current, Bitmap* Previous) override
    {
        LastCurrent = Current;
        LastPrevious = Previous;
    }

    Bitmap* LastCurrent = nullptr;
    Bitmap* LastPrevious = nullptr;
};

// The runtime's element factory completed with the recording host classes;
// every host object made is named in *Created ("IMAGE", "RECTSHAPE",
// "Bitmap"). The registry frees factories without destroying them, so the
// log lives outside.
class RecordingElementFactory final : public DefaultElementFactory
{
public:
    explicit RecordingElementFactory(std::vector<std::string>& Log) : Created(&Log) {}
    Element* CreateImage() override;
    Element* CreateRectShape() override;
    Bitmap* CreateBitmap() override;

    std::vector<std::string>* Created;
};

// Installs the runtime's default factories (with the recording element
// factory and no action factory) for the life of the object.
class ScopedDefaultRegistry
{
public:
    ScopedDefaultRegistry();
    ~ScopedDefaultRegistry() { ClearFactoryRegistry(); }
    ScopedDefaultRegistry(const ScopedDefaultRegistry&) = delete;
    ScopedDefaultRegistry& operator=(const ScopedDefaultRegistry&) = delete;

    FactoryRegistry& operator*() const { return *g_UiFactoryRegistry; }
    FactoryRegistry* operator->() const { return g_UiFactoryRegistry; }

    // The host objects the element factory made.
    std::vector<std::string> Created;
};

// Serves files from memory by their path text (exact bytes). Records every
// open as "<kind>:<path>" and the kind of every path created.
class MemoryUiFileSystem final : public UiFileSystem
{
public:
    UiFile* CreateFile(s32 Kind) override;
    UiPathBase* CreatePath(s32 Kind) override;

    void Put(const std::string& Path, std::vector<u8> Bytes) { Files[Path] = std::move(Bytes); }

    std::map<std::string, std::vector<u8>> Files;
    // Files then answer that their size is unknown.
    bool HideSizes = false;
    std::vector<std::string> Opened;
    std::vector<s32> PathKinds;
};

// Installs a file system for the life of the object.
class ScopedFileSystem
{
public:
    explicit ScopedFileSystem(UiFileSystem& FileSystem) { InstallFileSystem(&FileSystem); }
    ~ScopedFileSystem() { ClearFileSystem(); }
};
} // namespace pyrel::test
