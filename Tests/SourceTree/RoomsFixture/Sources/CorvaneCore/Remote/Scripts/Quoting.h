#pragma once

namespace corvane::core {
struct Quoting {};
} // namespace corvane::core
