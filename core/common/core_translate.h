// The text in the current interface language; every user-visible text of the
// core library passes through here.
#pragma once

const char* vyxTr(const char* text);
