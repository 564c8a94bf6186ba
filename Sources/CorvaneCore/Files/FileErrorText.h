#pragma once

#include "CorvaneCore/System/SystemError.h"
#include "model/ProjectFileError.h"

#include <exception>
#include <string>

namespace corvane::core {

// The words a file error shows for a caught failure: the technical detail of an application
// error when it has one, the system's own text of a failed call, else what() says.
std::string errorText(const std::exception &error);

// `denied` with the C library's text for the error number.
ProjectFileError deniedByErrorNumber(int code);

} // namespace corvane::core
