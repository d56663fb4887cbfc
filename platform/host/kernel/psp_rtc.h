// The real-time clock: local calendar time from the host clock's wall seconds
// and time-zone offset (so a manual clock gives a fixed, repeatable date).
// Pure arithmetic; no system call.
#pragma once

#include "platform/host/kernel/psp_types.h"

extern "C"
{
    // The local date and time now; kSceErrorInvalidArgument for a null record.
    int32_t sceRtcGetCurrentClockLocalTime(ScePspDateTime* Time);
    // The date and time now at the given offset from UTC, in minutes.
    int32_t sceRtcGetCurrentClock(ScePspDateTime* Time, int32_t TimeZoneMinutes);
    // 0 for Sunday to 6 for Saturday (proleptic Gregorian calendar).
    int32_t sceRtcGetDayOfWeek(int32_t Year, int32_t Month, int32_t Day);
    // 28 to 31, or kSceErrorInvalidArgument for a month outside 1 to 12.
    int32_t sceRtcGetDaysInMonth(int32_t Year, int32_t Month);
}

namespace host
{
// Splits seconds since 1970 (already shifted to the wanted zone) into a date-time record.
void DateTimeFromSeconds(int64_t Seconds, uint32_t Microsecond, ScePspDateTime* Time);
} // namespace host
