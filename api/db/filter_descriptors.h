// The named flag sets filter editors show as choices (flags, profiles,
// revocation reasons, status sets, algorithms, CRL kinds, issuing modes),
// and filters that find rows sharing a row's unique-key fields.
#pragma once

#include <memory>
#include <vector>

#include "api/db/db_filter.h"

// Registers the API library's flag sets and their aliases; call it after
// the core library's profile list is loaded, so that the profiles appear.
void initFBDescriptors();

// definition: field names of the "VyXDBFields" set joined with '+'. The
// filter takes those fields from the row; whether the row had every one.
bool initUniqueFilter(const TVyXDBDescriptor& row, const char* definition, TVyXDBFilter& filter);
// definitions: a ',' list of definitions; a certificate filter for each one
// the row fills is added. Answers the collection's count.
int initUniqueFilterList(const TVyXDBDescriptor& row, const char* definitions,
                         std::vector<std::unique_ptr<TVyXDBFilter>>& filters);
