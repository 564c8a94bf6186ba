// Runs a fuzz harness over the files of its seed corpus, as a test: each file is one input,
// handed over exactly as stored. Whatever the harness would report under libFuzzer (a crash,
// an exception that escapes, a sanitizer's finding) fails the run here too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
// A harness that made something living to the end of the process (an application) lets go of it
// here, while the libraries it uses still stand: at exit they are gone first and the leak
// checker sees what they held.
extern "C" __attribute__((weak)) void corvaneFuzzTeardown();

int main(int argc, char **argv) {
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path given = argv[i];
        if (std::filesystem::is_directory(given)) {
            for (const auto &entry : std::filesystem::recursive_directory_iterator(given))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        } else {
            inputs.push_back(given);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs: give the corpus folder or files\n");
        return 2;
    }
    for (const auto &input : inputs) {
        std::ifstream file(input, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                      std::istreambuf_iterator<char>()};
        if (!file.good() && !file.eof()) {
            std::fprintf(stderr, "%s: could not be read\n", input.c_str());
            return 2;
        }
        // An empty vector's data() may be null; libFuzzer hands a valid pointer.
        const std::uint8_t empty = 0;
        LLVMFuzzerTestOneInput(bytes.empty() ? &empty
                                             : reinterpret_cast<const std::uint8_t *>(bytes.data()),
                               bytes.size());
    }
    std::printf("%zu inputs ran\n", inputs.size());
    if (corvaneFuzzTeardown)
        corvaneFuzzTeardown();
    return 0;
}
