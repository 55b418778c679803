// The text in the current interface language; every user-visible text of the
// core library passes through here.
#pragma once

#include "rtl/rtl_base.h"

const char* vyxTr(const char* text) RTL_FORMAT_ARG(1);
