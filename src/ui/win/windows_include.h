// <windows.h> for the Win32 half of the UI layer: the one place it is
// included from, so any macro of it that clashes with a ui name is handled
// here (none does today; the build defines WIN32_LEAN_AND_MEAN and NOMINMAX).
#pragma once

#include <windows.h>
