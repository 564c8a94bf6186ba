/*
 * Holds a Quoting by value, which needs its full definition.
 */
#pragma once

#include "CorvaneCore/Remote/Scripts/Quoting.h"

namespace corvane::core {
struct Link {
    Quoting quoting;
};
} // namespace corvane::core
