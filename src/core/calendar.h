// Calendar day numbers: days since 1-Jan-1970 in the proleptic Gregorian calendar.
#pragma once

#include <cstdint>

struct CivilDate {
    int64_t year;
    int month;  // 1..12
    int day;    // 1..31
};

// Months and days outside their ranges roll over (month 13 is January of the next year).
int64_t days_from_civil(int64_t year, int64_t month, int64_t day);
CivilDate civil_from_days(int64_t n);
int weekday_of(int64_t n);  // Monday 1 .. Sunday 7
int yearday_of(int64_t n);  // 1 for January 1st
