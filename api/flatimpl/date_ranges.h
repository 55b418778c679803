// The bounds of TVyXDBDateRanges by the filter bound each one sets.
#pragma once

#include "api/db/db_filter.h"
#include "api/flatapi/VyX509API.h"

// Pairs each date bound code of a database filter with the TVyXDBDateRanges member that holds its
// value. Code that walks the table can then read or set a bound through the member pointer,
// without naming the eight members one by one.
struct TVyXDateRangeField {
  int bound;
  uint32_t TVyXDBDateRanges::*field;
};

// In the record's order.
inline constexpr TVyXDateRangeField kVyXDateRangeFields[] = {
    {TVyXDBFilter::kRegistrationDateFrom, &TVyXDBDateRanges::RegistrationFrom},
    {TVyXDBFilter::kRegistrationDateTo, &TVyXDBDateRanges::RegistrationTo},
    {TVyXDBFilter::kNotBeforeDateFrom, &TVyXDBDateRanges::NotBeforeFrom},
    {TVyXDBFilter::kNotBeforeDateTo, &TVyXDBDateRanges::NotBeforeTo},
    {TVyXDBFilter::kNotAfterDateFrom, &TVyXDBDateRanges::NotAfterFrom},
    {TVyXDBFilter::kNotAfterDateTo, &TVyXDBDateRanges::NotAfterTo},
    {TVyXDBFilter::kRevokationDateFrom, &TVyXDBDateRanges::RevokationFrom},
    {TVyXDBFilter::kRevokationDateTo, &TVyXDBDateRanges::RevokationTo}};
