/*
 * Declares a runner whose lookup() returns a RunLookup by reference.
 */
#pragma once

namespace corvane::ui {
class RunLookup {};
class SessionRunner {
public:
    RunLookup &lookup();
};
} // namespace corvane::ui
