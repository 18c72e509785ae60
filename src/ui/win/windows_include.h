// <windows.h> for the Win32 half of the UI layer. windows.h defines DrawText
// as a macro (DrawTextW), which would rename the draw list's DrawText
// command: include this instead of <windows.h>, before any ui header.
#pragma once

#include <windows.h>

#undef DrawText
