#include "CorvaneProviders/Support/OwnFolders.h"

#include "model/Unicode.h"

#include <vector>

namespace corvane::providers {

std::string comparablePath(const std::filesystem::path &url) {
    const std::string path = url.string();
    std::vector<std::string> kept;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        std::string piece = path.substr(start, slash - start);
        start = slash + 1;
        if (piece.empty() || piece == ".")
            continue;
        if (piece == "..") {
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(std::move(piece));
    }

    // Case-sensitive on purpose: this mirrors the system's own aliases, which are lower case.
    if (kept.size() >= 2 && kept[0] == "private" &&
        (kept[1] == "var" || kept[1] == "tmp" || kept[1] == "etc"))
        kept.erase(kept.begin());

    std::string joined;
    for (const std::string &piece : kept)
        joined += "/" + piece;
    if (joined.empty())
        joined = "/";
    return unicode::lowercased(joined);
}

bool isOwnFolder(const ProviderContext &context,
                 const std::optional<std::filesystem::path> &folder) {
    if (!folder || context.ownFolders.empty())
        return false;
    std::string form = comparablePath(*folder);
    for (const std::filesystem::path &own : context.ownFolders) {
        std::string ownForm = comparablePath(own);
        if (form == ownForm)
            return true;
        if (form.size() > ownForm.size() && form.compare(0, ownForm.size(), ownForm) == 0 &&
            form[ownForm.size()] == '/')
            return true;
    }
    return false;
}

} // namespace corvane::providers
