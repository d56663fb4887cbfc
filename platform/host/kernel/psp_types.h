// The console's scalar types and the error codes its services return. Every
// console service of the host layer answers failures with one of these
// negative codes (as the console does); nothing here costs anything at run
// time.
#pragma once

#include <cstdint>

typedef int32_t SceUID;
typedef uint32_t SceSize;
typedef int64_t SceOff;
typedef int32_t SceMode;
typedef uint32_t SceUInt;
typedef int64_t SceInt64;

// A calendar time as the console keeps it (also the real-time clock's record).
struct ScePspDateTime
{
    uint16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint32_t microsecond;
};
static_assert(sizeof(ScePspDateTime) == 16);

// File-system errors: 0x80010000 | the C library's error number.
constexpr int32_t kSceErrorNoSuchFile = int32_t(0x80010002);
constexpr int32_t kSceErrorIo = int32_t(0x80010005);
constexpr int32_t kSceErrorBadFileDescriptor = int32_t(0x80010009);
constexpr int32_t kSceErrorPermission = int32_t(0x8001000D);
constexpr int32_t kSceErrorFileExists = int32_t(0x80010011);
constexpr int32_t kSceErrorNotDirectory = int32_t(0x80010014);
constexpr int32_t kSceErrorIsDirectory = int32_t(0x80010015);
constexpr int32_t kSceErrorInvalidArgument = int32_t(0x80010016);
constexpr int32_t kSceErrorTooManyFiles = int32_t(0x80010018);
constexpr int32_t kSceErrorNoSpace = int32_t(0x8001001C);
constexpr int32_t kSceErrorDirectoryNotEmpty = int32_t(0x8001005A);
constexpr int32_t kSceErrorNameTooLong = int32_t(0x8001005B);

// I/O manager errors.
constexpr int32_t kSceErrorNoDevice = int32_t(0x80020321);    // unknown device, or a disc not yet activated
constexpr int32_t kSceErrorUnsupported = int32_t(0x80020325); // a control code the driver does not know
constexpr int32_t kSceErrorNoAsync = int32_t(0x8002032A);     // no asynchronous result to collect
constexpr int32_t kSceErrorAsyncBusy = int32_t(0x80020329);   // an asynchronous call is still pending

// Disc drive errors.
constexpr int32_t kSceErrorUmdNotReady = int32_t(0x80210001); // activated, still spinning up
constexpr int32_t kSceErrorUmdNoDisc = int32_t(0x80210003);   // no disc in the drive

// Kernel errors.
constexpr int32_t kSceErrorIllegalEntry = int32_t(0x800200CA);
constexpr int32_t kSceErrorIllegalPriority = int32_t(0x80020193);
constexpr int32_t kSceErrorIllegalStackSize = int32_t(0x800200CC);
constexpr int32_t kSceErrorIllegalCount = int32_t(0x800201BD);
constexpr int32_t kSceErrorUnknownModule = int32_t(0x8002012E);
constexpr int32_t kSceErrorModuleAlreadyStarted = int32_t(0x80020133);
constexpr int32_t kSceErrorModuleNotStarted = int32_t(0x80020134);
// The executable loader: a file that is no program it can start.
constexpr int32_t kSceErrorUnsupportedProgram = int32_t(0x80020148);
constexpr int32_t kSceErrorUnknownThread = int32_t(0x80020198);
constexpr int32_t kSceErrorUnknownSema = int32_t(0x80020199);
constexpr int32_t kSceErrorUnknownEventFlag = int32_t(0x8002019A);
constexpr int32_t kSceErrorUnknownCallback = int32_t(0x800201A1);
constexpr int32_t kSceErrorNotDormant = int32_t(0x800201A4);
constexpr int32_t kSceErrorWaitTimeout = int32_t(0x800201A8);
constexpr int32_t kSceErrorSemaZero = int32_t(0x800201AD);
constexpr int32_t kSceErrorSemaOverflow = int32_t(0x800201AE);
constexpr int32_t kSceErrorEventFlagCondition = int32_t(0x800201AF);
constexpr int32_t kSceErrorEventFlagMultipleWaiters = int32_t(0x800201B0);
constexpr int32_t kSceErrorEventFlagIllegalPattern = int32_t(0x800201B1);
constexpr int32_t kSceErrorWaitDeleted = int32_t(0x800201B5);
constexpr int32_t kSceErrorUnknownMutex = int32_t(0x800201C3);
constexpr int32_t kSceErrorMutexLocked = int32_t(0x800201C4);
constexpr int32_t kSceErrorMutexNotOwned = int32_t(0x800201C5);
constexpr int32_t kSceErrorMutexRecursionNotAllowed = int32_t(0x800201C6);

// Volatile memory errors.
constexpr int32_t kSceErrorVolatileMemoryLocked = int32_t(0x80000042);
constexpr int32_t kSceErrorVolatileMemoryNotLocked = int32_t(0x80000043);
constexpr int32_t kSceErrorVolatileMemoryRefused = int32_t(0x80000044);

// Power service errors.
constexpr int32_t kSceErrorPowerSlotBusy = int32_t(0x80000020);  // slot taken, or no free slot
constexpr int32_t kSceErrorPowerSlotEmpty = int32_t(0x80000025); // nothing registered there

// Display and graphics errors.
constexpr int32_t kSceErrorInvalidMode = int32_t(0x80000107);
constexpr int32_t kSceErrorInvalidPointer = int32_t(0x80000103);
constexpr int32_t kSceErrorInvalidFormat = int32_t(0x800000A3);
constexpr int32_t kSceErrorGeUnknownList = int32_t(0x80000100);
