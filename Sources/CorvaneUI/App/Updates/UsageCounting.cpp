/*
 * Reads the kernel release and machine type through uname(); if that fails, the struct's defaults
 * stand.
 */
#include "CorvaneUI/App/Updates/UsageCounting.h"

#include <sys/utsname.h>

namespace corvane::ui {

UsageSystem UsageSystem::current() {
    UsageSystem system;
    struct utsname name {};
    if (::uname(&name) == 0) {
        system.osMajor = UsageReport::osMajor(name.release);
        // An unrecognized machine is reported as x86_64.
        system.architecture =
            UsageReport::architecture(name.machine).value_or(UsageReport::Architecture::x86_64);
    }
    return system;
}

} // namespace corvane::ui
