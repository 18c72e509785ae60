// A failed COM call as an InstallError: its HRESULT and the system's
// description of the failure, taken on the thread that made the call.
#pragma once

#include <windows.h>

#include <string>

#include "installer/errors.h"

namespace velmora::installer {

// The COM error information the failing call left on this thread (which is
// taken and cleared), else the system's message for the HRESULT; trailing
// white space removed; empty when there is neither.
std::string com_error_description(HRESULT hr);

// Call right after the failing call, before anything else that uses COM.
InstallError com_error(HRESULT hr);

}  // namespace velmora::installer
