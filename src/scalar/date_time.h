// Dates and times: the field words that paths read from and write into date! and time!
// values, and the current date and time. Day numbers themselves are in core/calendar.h.
#pragma once

#include <string_view>

#include "core/value.h"

// Reads field `name` of a date! (year, month, day, date, time, zone, weekday, yearday;
// letter case ignored) into `out`. `time` is none for a date without a time part.
// Raises no-field with the name for any other word.
void date_field_get(Value& out, const Value& date, std::string_view name);

// Reads field `name` of a time! (hour, minute, second) into `out`; raises no-field otherwise.
void time_field_get(Value& out, const Value& time, std::string_view name);

// Writes field `name` of `date` in place. year, month and day take integers and roll over
// through the calendar (month 13 is January of the next year, day 0 the last day of the
// month before); date takes a date!; zone a time!, a date! or an integer count of hours;
// time a time!, date!, integer or decimal count of seconds, or none to drop the time part.
// Raises invalid-arg with the field name for a value of the wrong kind and no-field for
// an unknown word.
void date_field_set(Value& date, std::string_view name, const Value& value);

// The current date and time: local time with its zone, or UTC with zone 0. Without
// `precise` the time is in whole seconds.
void current_date(Value& out, bool utc, bool precise);
