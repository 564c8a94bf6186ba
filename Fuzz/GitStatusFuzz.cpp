// git status: a whole `git status --porcelain=v2 --branch -z` answer, whole and as if cut off.
// Reading never fails.
#include "CorvaneCore/Git/GitPorcelain.h"
#include "FuzzInput.h"

using namespace corvane;
using namespace corvane::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    const Bytes answer = input.bytes();
    for (bool truncated : {false, true})
        GitPorcelain::parse(answer, truncated);
    return 0;
}
