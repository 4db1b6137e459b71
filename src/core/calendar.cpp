// Day-number arithmetic shared by the scanner, mold, paths, make date! and now.
#include "core/calendar.h"

namespace {

// This rounds toward negative infinity, where C++ division truncates toward zero. For example,
// floor_div(-1, 12) is -1 rather than 0, which rolls month 0 back into December of the year
// before.
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    // Bring the month into 1..12 first; the year absorbs whole years either way.
    y += floor_div(m - 1, 12);
    m = m - 12 * floor_div(m - 1, 12);
    // Years are counted from March, so a leap day falls at the end of a counted year.
    if (m <= 2) y -= 1;
    int64_t era = floor_div(y, 400);
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1-Jan-1970: y = 1969, era = 4, yoe = 369, doy = 306, doe = 135080. Then 584388 + 135080
    // - 719468 = 0.
    return era * 146097 + doe - 719468;
}

CivilDate civil_from_days(int64_t n) {
    int64_t z = n + 719468;
    int64_t era = floor_div(z, 146097);
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

int weekday_of(int64_t n) {
    // Day 0 gives (0 + 3) % 7 + 1 = 4, a Thursday. For negative n, % can be negative: n = -4 gives
    // -1, which becomes 6, so the result is 7 (Sunday).
    int64_t w = (n + 3) % 7;
    if (w < 0) w += 7;
    return static_cast<int>(w) + 1;
}

int yearday_of(int64_t n) {
    return static_cast<int>(n - days_from_civil(civil_from_days(n).year, 1, 1) + 1);
}
