// Dates and times: now, and the date and time fields that paths read and write.
// A date! holds a day number (days since 1-Jan-1970), the seconds and nanoseconds of the
// day, a zone in minutes east of UTC and a flag telling whether a time was given.
#include "scalar/date_time.h"

#include <cmath>
#include <ctime>
#include <limits>

#include "core/calendar.h"
#include "core/call.h"
#include "core/datatype_hooks.h"
#include "core/errors.h"
#include "core/path_eval.h"
#include "core/symbols.h"
#include "scalar/scalar_natives.h"

namespace {

// Used by current_date to turn a day number and the seconds of that day into one count of seconds,
// so the local and UTC readings can be subtracted.
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kNanosPerSecond = 1000000000;

// Calendar components beyond this magnitude would overflow the day arithmetic; no real
// date comes near it (it is some 3 * 10^11 years).
constexpr int64_t kMaxCivilComponent = int64_t{1} << 40;

[[noreturn]] void raise_no_field(std::string_view name) {
    raise_error("no-field", name);
}

// The zone lives in the value's `extra` field as a count of minutes east of UTC.
int64_t zone_minutes(const Value& date) {
    return date.extra;
}

// Zones must fit in 16 bits (-32768 to 32767 minutes) and are refused rather than truncated; 600
// hours is 36000 minutes and raises invalid-arg with the field name.
void set_zone_minutes(Value& date, int64_t minutes, const char* field) {
    if (minutes < std::numeric_limits<int16_t>::min() ||
        minutes > std::numeric_limits<int16_t>::max())
        raise_error("invalid-arg", field);
    date.extra = static_cast<int16_t>(minutes);
}

// Seconds go in the date payload and nanoseconds in `slot` as the bits of an int32, which readers
// cast back so a negative count survives; the zone is left as it is.
void set_time_part(Value& date, int64_t seconds, int64_t nanos) {
    date.p.date.seconds = seconds;
    date.slot = static_cast<uint32_t>(static_cast<int32_t>(nanos));
    date.flags |= kFlagHasTime;
}

// Replaces one of year, month and day and recomputes the day number; out-of-range months
// and days roll over through the calendar arithmetic.
void set_civil_component(Value& date, std::string_view name, const Value& value) {
    if (value.type != TypeCode::Integer) raise_error("invalid-arg", name);
    int64_t n = value.p.i;
    // Keeps year, month and day arithmetic inside days_from_civil clear of int64 overflow.
    if (n > kMaxCivilComponent || n < -kMaxCivilComponent) raise_error("invalid-arg", name);
    CivilDate civil = civil_from_days(date.p.date.day);
    int64_t year = civil.year, month = civil.month, day = civil.day;
    // Any name that is neither year nor month is taken as day, since date_field_set passes only
    // those three words here.
    if (equal_fold(name, "year"))
        year = n;
    else if (equal_fold(name, "month"))
        month = n;
    else
        day = n;
    date.p.date.day = days_from_civil(year, month, day);
}

void set_time_field(Value& date, const Value& value) {
    switch (value.type) {
        case TypeCode::None:
            // Dropping the time drops the zone with it.
            date.p.date.seconds = 0;
            date.slot = 0;
            date.extra = 0;
            date.flags &= static_cast<uint8_t>(~kFlagHasTime);
            return;
        case TypeCode::Time:
            set_time_part(date, value.p.time.seconds, value.p.time.nanos);
            return;
        case TypeCode::Date:
            // Only the time of the other date is taken; its day and zone are ignored.
            set_time_part(date, value.p.date.seconds, static_cast<int32_t>(value.slot));
            return;
        case TypeCode::Integer:
            // An integer is a count of whole seconds with no fraction.
            set_time_part(date, value.p.i, 0);
            return;
        case TypeCode::Decimal: {
            double x = value.p.d;
            double whole = std::floor(x);
            // Rejects not-a-number and magnitudes the int64 cast could not hold; a NaN fails both
            // comparisons and lands here.
            if (!(whole >= -9.2e18 && whole <= 9.2e18)) raise_error("invalid-arg", "time");
            int64_t seconds = static_cast<int64_t>(whole);
            int64_t nanos = static_cast<int64_t>(std::round((x - whole) * 1e9));
            // For example 1.9999999999 floors to 1 with a fraction of 999999999.9 nanoseconds,
            // which rounds to 10^9 and becomes 2 seconds and 0 nanoseconds.
            if (nanos >= kNanosPerSecond) {  // a fraction that rounds up to a whole second
                seconds += 1;
                nanos -= kNanosPerSecond;
            }
            set_time_part(date, seconds, nanos);
            return;
        }
        default:
            raise_error("invalid-arg", "time");
    }
}

}  // namespace

// Each civil field converts the day number afresh; the time part and zone play no part in year,
// month, day, weekday or yearday.
void date_field_get(Value& out, const Value& date, std::string_view name) {
    int64_t day = date.p.date.day;
    if (equal_fold(name, "year")) {
        make_integer(out, civil_from_days(day).year);
    } else if (equal_fold(name, "month")) {
        make_integer(out, civil_from_days(day).month);
    } else if (equal_fold(name, "day")) {
        make_integer(out, civil_from_days(day).day);
    } else if (equal_fold(name, "date")) {
        // The date field is the bare day: no time, zone 0.
        make_date(out, day, 0, 0, 0, false);
    } else if (equal_fold(name, "time")) {
        if (has_time(date))
            make_time(out, date.p.date.seconds, static_cast<int32_t>(date.slot));
        else
            make_none(out);
    } else if (equal_fold(name, "weekday")) {
        make_integer(out, weekday_of(day));
    } else if (equal_fold(name, "yearday")) {
        make_integer(out, yearday_of(day));
    } else if (equal_fold(name, "zone")) {
        // A zone of -300 minutes reads as a time of -18000 seconds, that is -5:00.
        make_time(out, zone_minutes(date) * 60, 0);
    } else {
        raise_no_field(name);
    }
}

// Fields come from the total seconds with truncating division, so 90000 seconds gives hour 25 and
// -3700 seconds gives hour -1, minute -1 and second -40.
void time_field_get(Value& out, const Value& time, std::string_view name) {
    int64_t seconds = time.p.time.seconds;
    if (equal_fold(name, "hour"))
        make_integer(out, seconds / 3600);
    else if (equal_fold(name, "minute"))
        make_integer(out, seconds % 3600 / 60);
    else if (equal_fold(name, "second"))
        make_decimal(out, static_cast<double>(seconds % 60) + time.p.time.nanos / 1e9);
    else
        raise_no_field(name);
}

void date_field_set(Value& date, std::string_view name, const Value& value) {
    if (equal_fold(name, "year") || equal_fold(name, "month") || equal_fold(name, "day")) {
        set_civil_component(date, name, value);
    } else if (equal_fold(name, "date")) {
        if (value.type != TypeCode::Date) raise_error("invalid-arg", "date");
        // Only the day number is replaced; this date's time and zone stay.
        date.p.date.day = value.p.date.day;
    } else if (equal_fold(name, "zone")) {
        switch (value.type) {
            case TypeCode::Time:
                // The time is cut to whole minutes: 5:30 is 19800 seconds, 330 minutes.
                set_zone_minutes(date, value.p.time.seconds / 60, "zone");
                break;
            case TypeCode::Date:
                // A date's zone is copied as stored, without the range check.
                date.extra = value.extra;
                break;
            case TypeCode::Integer:
                // A count of hours; anything past the range of real zones is refused
                // rather than wrapped.
                if (value.p.i > 1000000 || value.p.i < -1000000) raise_error("invalid-arg", "zone");
                // Hours times 60: 5 becomes 300 minutes. The earlier bound keeps the product from
                // overflowing; set_zone_minutes still refuses anything past the 16-bit range.
                set_zone_minutes(date, value.p.i * 60, "zone");
                break;
            default:
                raise_error("invalid-arg", "zone");
        }
    } else if (equal_fold(name, "time")) {
        set_time_field(date, value);
    } else {
        raise_no_field(name);
    }
}

// ---- now ------------------------------------------------------------------------------

namespace {

struct Breakdown {
    int64_t day;      // day number
    int64_t seconds;  // seconds since midnight
};

Breakdown breakdown_of(const struct tm* fields) {
    // tm_year counts from 1900 and tm_mon from 0; a failed conversion yields the fixed day
    // days_from_civil(1900, 1, 0) at midnight.
    if (!fields) return {days_from_civil(1900, 1, 0), 0};  // the breakdown failed
    return {days_from_civil(fields->tm_year + int64_t{1900}, fields->tm_mon + 1, fields->tm_mday),
            fields->tm_hour * int64_t{3600} + fields->tm_min * 60 + fields->tm_sec};
}

}  // namespace

void current_date(Value& out, bool utc, bool precise) {
    struct timespec now_spec {};
    clock_gettime(CLOCK_REALTIME, &now_spec);
    time_t instant = now_spec.tv_sec;
    struct tm utc_fields {};
    Breakdown utc_time = breakdown_of(gmtime_r(&instant, &utc_fields));
    Breakdown shown = utc_time;
    int64_t zone = 0;
    if (!utc) {
        struct tm local_fields {};
        shown = breakdown_of(localtime_r(&instant, &local_fields));
        // The zone is local minus UTC in minutes: local 01:00 the next day against UTC 23:00 gives
        // (86400 + 3600 - 82800) / 60 = 120.
        zone = ((shown.day * kSecondsPerDay + shown.seconds) -
                (utc_time.day * kSecondsPerDay + utc_time.seconds)) /
               60;
    }
    // Without `precise` the nanoseconds are dropped, so the time is in whole seconds.
    int32_t nanos = precise ? static_cast<int32_t>(now_spec.tv_nsec) : 0;
    make_date(out, shown.day, shown.seconds, nanos, static_cast<int>(zone), true);
}

void native_now(Value& result, Value* args, int) {
    Value now;
    // utc and precise shape the reading that every other refinement then picks from.
    current_date(now, refinement_given(args, "utc"), refinement_given(args, "precise"));
    int64_t day = now.p.date.day;
    // The first refinement given, in this order, decides what comes back.
    if (refinement_given(args, "year"))
        make_integer(result, civil_from_days(day).year);
    else if (refinement_given(args, "month"))
        make_integer(result, civil_from_days(day).month);
    else if (refinement_given(args, "day"))
        make_integer(result, civil_from_days(day).day);
    else if (refinement_given(args, "weekday"))
        make_integer(result, weekday_of(day));
    else if (refinement_given(args, "yearday"))
        make_integer(result, yearday_of(day));
    else if (refinement_given(args, "zone"))
        make_time(result, zone_minutes(now) * 60, 0);
    else if (refinement_given(args, "time"))
        make_time(result, now.p.date.seconds, static_cast<int32_t>(now.slot));
    else if (refinement_given(args, "date"))
        make_date(result, day, 0, 0, 0, false);
    else
        result = now;
}

// ---- fields in paths ------------------------------------------------------------------

namespace {

// `current` is copied before it is overwritten, because it is both the date read and the place the
// field is written.
void date_path_get(Value& current, const Value& segment) {
    if (segment.type != TypeCode::Word) raise_invalid_path(segment);
    date_field_get(current, Value(current), word_name(segment));
}

// Changes the date in the cell that holds it; a date held nowhere stays as it is.
void date_path_set(Value&, Value* slot, const Value& segment, const Value& value) {
    if (!slot) return;
    // A segment that is not a word raises no-field with the segment, where reading raises an
    // invalid path.
    if (segment.type != TypeCode::Word) raise_no_field(segment);
    date_field_set(*slot, word_name(segment), value);
}

void time_path_get(Value& current, const Value& segment) {
    if (segment.type != TypeCode::Word) raise_invalid_path(segment);
    time_field_get(current, Value(current), word_name(segment));
}

}  // namespace

// Time values get only a reader, so their fields can be read through paths but not written.
void register_date_time_datatypes() {
    DatatypeHooks date;
    date.path_get = date_path_get;
    date.path_set = date_path_set;
    register_datatype_hooks(TypeCode::Date, date);
    DatatypeHooks time;
    time.path_get = time_path_get;
    register_datatype_hooks(TypeCode::Time, time);
}
