/*
 * Converts between clock seconds and calendar fields with whole-number arithmetic. Both
 * current-clock calls go through CurrentClock, which adds a zone offset to the wall seconds;
 * DateTimeFromSeconds then splits off the time of day and leaves the date to CivilFromDays.
 * DaysFromCivil is the inverse and serves the weekday.
 */
#include "platform/host/kernel/psp_rtc.h"
#include "platform/host/kernel/host_memory.h"

#include "platform/host/kernel/host_clock.h"

namespace host
{
namespace
{
// Days since 1970-01-01 of a civil date (month 1 to 12).
int64_t DaysFromCivil(int64_t Y, int32_t M, int32_t D)
{
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    Y -= M <= 2;
    // Rounds down for negative years too: -1 gives era -1 and year 399 of it.
    const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
    const int64_t YearOfEra = Y - Era * 400;
    const int64_t DayOfYear = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
    const int64_t DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
    // An era of 400 years has 146097 days. For 1970-01-01 the sum is 4 * 146097 + 135080 = 719468,
    // so the result is 0.
    return Era * 146097 + DayOfEra - 719468;
}

void CivilFromDays(int64_t Z, int64_t* Y, int32_t* M, int32_t* D)
{
    Z += 719468;
    const int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
    const int64_t DayOfEra = Z - Era * 146097;
    // Takes out the leap days passed so far; the last term keeps day 146096 in year 399 instead of
    // 400.
    const int64_t YearOfEra = (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
    const int64_t DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
    // Months count from March: day 306 gives 10, which is January.
    const int64_t MP = (5 * DayOfYear + 2) / 153;
    *D = static_cast<int32_t>(DayOfYear - (153 * MP + 2) / 5 + 1);
    *M = static_cast<int32_t>(MP < 10 ? MP + 3 : MP - 9);
    *Y = YearOfEra + Era * 400 + (*M <= 2);
}

int32_t CurrentClock(ScePspDateTime* Time, int64_t OffsetSeconds)
{
    if (!Time) return kSceErrorInvalidArgument;
    ClockSource& C = Clock();
    DateTimeFromSeconds(C.WallSeconds() + OffsetSeconds,
                        static_cast<uint32_t>(C.NowMicroseconds() % 1000000u), Time);
    return 0;
}
} // namespace

void DateTimeFromSeconds(int64_t Seconds, uint32_t Microsecond, ScePspDateTime* Time)
{
    // Rounds down so that Rest stays within 0 to 86399: -1 second is day -1 at 23:59:59.
    int64_t Days = Seconds >= 0 ? Seconds / 86400 : -((-Seconds + 86399) / 86400);
    int64_t Rest = Seconds - Days * 86400;
    int64_t Y;
    int32_t M, D;
    CivilFromDays(Days, &Y, &M, &D);
    Time->year = static_cast<uint16_t>(Y);
    Time->month = static_cast<uint16_t>(M);
    Time->day = static_cast<uint16_t>(D);
    Time->hour = static_cast<uint16_t>(Rest / 3600);
    Time->minute = static_cast<uint16_t>(Rest / 60 % 60);
    Time->second = static_cast<uint16_t>(Rest % 60);
    Time->microsecond = Microsecond;
}
} // namespace host

int32_t sceRtcGetCurrentClockLocalTime(ScePspDateTime* Time)
{
    host::SystemAllocationScope HostScope;
    return host::CurrentClock(Time, int64_t(host::Clock().TimeZoneMinutes()) * 60);
}

int32_t sceRtcGetCurrentClock(ScePspDateTime* Time, int32_t TimeZoneMinutes)
{
    host::SystemAllocationScope HostScope;
    return host::CurrentClock(Time, int64_t(TimeZoneMinutes) * 60);
}

int32_t sceRtcGetDayOfWeek(int32_t Year, int32_t Month, int32_t Day)
{
    host::SystemAllocationScope HostScope;
    // 1970-01-01 was a Thursday (4).
    int64_t Days = host::DaysFromCivil(Year, Month, Day);
    // The remainder is negative for early dates: 1969-12-27 is day -5, which gives -1 and then 6,
    // a Saturday.
    int64_t W = (Days + 4) % 7;
    return static_cast<int32_t>(W < 0 ? W + 7 : W);
}

int32_t sceRtcGetDaysInMonth(int32_t Year, int32_t Month)
{
    host::SystemAllocationScope HostScope;
    if (Month < 1 || Month > 12) return kSceErrorInvalidArgument;
    static const int32_t Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool Leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
    return Days[Month - 1] + (Month == 2 && Leap);
}
