// Test support: a started object system over the engine heap. The heap is set
// up once per test program (the name table lives on it for the whole run);
// every test gets a fresh object table, with the previous objects forgotten
// rather than freed. Errors of the object system are captured.
#pragma once

#include "core/object/object.h"
#include "core/text/output_device.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Keeps every message it receives.
class FCapturingErrorDevice : public FOutputDeviceError
{
public:
    void Serialize(const char* Text, FName) override { Messages.emplace_back(Text); }
    void HandleError() override {}
    std::vector<std::string> Messages;
};

// Keeps every line it receives (a log or feedback device for a test).
class FCapturingOutput : public FOutputDevice
{
public:
    void Serialize(const char* Text, FName) override { Lines.emplace_back(Text); }
    std::vector<std::string> Lines;
};

// A feedback context that keeps every line it receives and answers yes.
class FCapturingFeedback : public FFeedbackContext
{
public:
    void Serialize(const char* Text, FName) override { Lines.emplace_back(Text); }
    s32 YesNof(const char*, ...) override { return 1; }
    void BeginProgress() override {}
    void EndProgress() override {}
    s32 UpdateProgressf(s32, s32, const char*, ...) override { return 1; }
    void SetContext(FContextSource*) override {}
    void ReportLevelProblem(s32, UObject*, const char*) override {}
    std::vector<std::string> Lines;
};

// The console's own feedback context, keeping every line it receives.
class FCapturingAnsiFeedback : public FFeedbackContextAnsi
{
public:
    void Serialize(const char* Text, FName) override { Lines.emplace_back(Text); }
    std::vector<std::string> Lines;
};

// Installs the engine heap for the rest of the program (idempotent).
void EnsureObjectTestHeap();

class ObjectSystemTest : public testing::Test
{
protected:
    // Override to start in the hashed-name mode.
    virtual bool HashedNames() const { return false; }
    void SetUp() override;
    void TearDown() override;

    FCapturingErrorDevice Errors;

private:
    FOutputDeviceError* SavedErrorDevice = nullptr;
    u32 SavedNameMode = 0;
};

// Memory archives that keep object references as table indices and names as
// their words, so reflection data can make a round trip.
class FObjectWriter : public FArrayWriter
{
public:
    explicit FObjectWriter(TArray<u8>& Bytes) : FArrayWriter(Bytes) { Saving = 1; }
    FArchive& SerializeObjectRef(UObject*& Object) override;
    FArchive& SerializeName(FName& Name) override;
};
class FObjectReader : public FArrayReader
{
public:
    explicit FObjectReader(TArray<u8>& Bytes) : FArrayReader(Bytes)
    {
        Loading = 1;
        Transacting = 0; // a package-like load, not an undo record
    }
    FArchive& SerializeObjectRef(UObject*& Object) override;
    FArchive& SerializeName(FName& Name) override;
};
