/*
 * Holds a Link and a Paths by value, so includes both headers.
 */
#pragma once

#include "CorvaneCore/Paths.h"
#include "CorvaneCore/Remote/Connection/Link.h"

namespace corvane::core {
struct Indexer {
    Link link;
    Paths paths;
};
} // namespace corvane::core
