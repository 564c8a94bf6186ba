#pragma once

#include "model/Bytes.h"

#include <optional>

namespace corvane::core {

// The bytes a gzip stream (one or more members) holds; absent when the stream is damaged or
// ends early.
std::optional<Bytes> gunzip(const Bytes &data);

} // namespace corvane::core
