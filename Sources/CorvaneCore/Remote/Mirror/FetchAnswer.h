#pragma once

#include "CorvaneCore/Remote/Mirror/FetchScript.h"
#include "CorvaneCore/Remote/Mirror/RemoteFetchRequest.h"

#include <string>
#include <vector>

namespace corvane::core {

// The chunks of a fetch run's output, in the order they ended. An answer that breaks off gives
// the chunks finished before the break, and a log line; a frame still open is dropped.
std::vector<RemoteFetchChunk> fetchedChunks(const Bytes &output, const FetchScript &fetch,
                                            const std::string &machine);

} // namespace corvane::core
