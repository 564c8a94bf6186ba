/*
 * Declares an empty type in a header that includes Quoting.h.
 */
#pragma once

#include "CorvaneCore/Remote/Scripts/Quoting.h"

namespace corvane::core {
struct Paths {};
} // namespace corvane::core
