/*
 * Answers several folder listings with a single remote run. runListings builds one request for
 * each ask, batch joins their scripts with a mark line before each, and parts cuts the output at
 * those marks again. Each piece then goes to its own request's answer callback. Asks, requests,
 * marks and pieces are matched by index, so their order must stay the same from start to end. A
 * failure of the link or the run reaches every folder concerned, while a failure in one folder's
 * script or answer stays with that folder.
 */
#include "CorvaneCore/Remote/Files/RemoteFileScripts.h"
#include "CorvaneCore/Remote/Files/RemoteProjectFileSystem.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "model/Log.h"
#include "model/ProjectFileError.h"

#include <algorithm>

namespace corvane::core {

namespace {

// Where `mark` and a line feed begin in `output` at or after `from`; npos when nowhere.
std::size_t findMarkLine(const Bytes &output, const std::string &mark, std::size_t from) {
    // The line feed is part of the search, so that the mark ending in "_1" is not found inside the
    // one ending in "_10".
    const std::string line = mark + "\n";
    const auto found = std::search(output.begin() + static_cast<std::ptrdiff_t>(from), output.end(),
                                   line.begin(), line.end());
    return found == output.end() ? std::string::npos
                                 : static_cast<std::size_t>(found - output.begin());
}

} // namespace

// Needs at least one request, which runListings ensures by returning early. A single request is
// passed on as it is, and its empty marks tell the caller that the whole output is one answer.
RemoteProjectFileSystem::ListingBatch
RemoteProjectFileSystem::batch(const std::vector<RemoteFileRequest<FolderListing>> &requests) {
    if (requests.size() == 1)
        return {requests[0].script, {}, requests[0].timeout, requests[0].outputLimit};

    const std::string prefix = RemoteToken::make("CORVANE_FOLDER_");
    ListingBatch joined{RemoteScript("", RemoteToken::make("CORVANE_")), {}, {}, 0};
    std::chrono::nanoseconds longest{};
    std::string body;
    for (std::size_t index = 0; index < requests.size(); ++index) {
        const auto &request = requests[index];
        std::string mark = prefix + "_" + std::to_string(index);
        // Each listing runs in a subshell of its own, so that one cannot end the others.
        body +=
            "printf '%s\\n' " + RemoteQuoting::singleQuoted(mark) + "\n(\n" + request.script.body;
        // The closing parenthesis has to start a line of its own, whatever the body ends with.
        if (!request.script.body.ends_with('\n'))
            body += '\n';
        // With its input taken from /dev/null, no command in a listing can read input meant for
        // the rest of the script.
        body += ") </dev/null\n";
        longest = std::max(longest, request.timeout);
        joined.marks.push_back(std::move(mark));
    }
    const std::int64_t markBytes = static_cast<std::int64_t>(joined.marks.front().size());
    // The first mark has the shortest number, so the 8 extra bytes make room for the line feed and
    // for the further digits of later marks.
    for (const auto &request : requests)
        joined.outputLimit += request.outputLimit + markBytes + 8;
    // Listings run one after another but are expected to overlap little with the full timeout:
    // three requests of 20 s get 20 + 2 * 2 = 24 s together.
    joined.timeout =
        longest + std::chrono::seconds(2) * static_cast<std::int64_t>(requests.size() - 1);
    joined.script.body = std::move(body);
    return joined;
}

// Gives one result for each mark, in the same order, and none for a mark that never arrived. The
// error text and elapsed time belong to the whole run and are copied into each part.
std::vector<std::optional<RemoteRunResult>>
RemoteProjectFileSystem::parts(const RemoteRunResult &result, const std::vector<std::string> &marks,
                               const std::vector<std::int64_t> &limits) {
    const Bytes &output = result.output;
    // Where each mark's part begins (just after its line); npos for marks that never came.
    std::vector<std::size_t> lineStarts(marks.size(), std::string::npos);
    // The part starts after the mark's line feed, while lineStarts keeps the mark's first byte,
    // where the part before it ends. A 20-byte mark found at 100 gives a part that starts at 121.
    std::vector<std::size_t> partStarts(marks.size(), std::string::npos);
    std::size_t position = 0;
    for (std::size_t index = 0; index < marks.size(); ++index) {
        const std::size_t found = findMarkLine(output, marks[index], position);
        // The script prints its marks in order, so once one is absent the later ones can't have
        // come either.
        if (found == std::string::npos)
            break;
        lineStarts[index] = found;
        partStarts[index] = found + marks[index].size() + 1;
        position = partStarts[index];
    }

    std::vector<std::optional<RemoteRunResult>> cut(marks.size());
    for (std::size_t index = 0; index < marks.size(); ++index) {
        if (partStarts[index] == std::string::npos)
            continue;
        // The last part to arrive runs to the end of the output, and it alone can have been
        // shortened by a truncated run.
        const bool isLast = index + 1 == marks.size() || lineStarts[index + 1] == std::string::npos;
        const std::size_t end = isLast ? output.size() : lineStarts[index + 1];
        Bytes bytes(output.begin() + static_cast<std::ptrdiff_t>(partStarts[index]),
                    output.begin() + static_cast<std::ptrdiff_t>(end));
        bool truncated = isLast && result.isTruncated;
        const std::int64_t limit = index < limits.size() ? limits[index] : 0;
        // Holds each part to the limit it would have had in a run of its own, so that one long
        // listing can't use the room of the others unnoticed. The max keeps a negative limit from
        // turning into a huge size.
        if (static_cast<std::int64_t>(bytes.size()) > limit) {
            bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(limit, 0)));
            truncated = true;
        }
        cut[index] = RemoteRunResult{0,         std::move(bytes), result.errorText,
                                     truncated, result.elapsed,   std::nullopt};
    }
    return cut;
}

std::map<ListingAsk, ListingQueue::Result>
RemoteProjectFileSystem::runListings(const std::vector<ListingAsk> &asks) {
    std::map<ListingAsk, ListingQueue::Result> answers;
    // The asks a script lists; a folder no script can list fails on its own, and the others of
    // its batch are listed all the same.
    std::vector<ListingAsk> listed;
    // Reads listed at the time of the call, so asks that already failed on their own keep their
    // own error. When no link is admitted, listed is first set to all asks.
    const auto failAll = [&](std::exception_ptr error) {
        for (const auto &ask : listed)
            answers.insert_or_assign(ask, error);
    };
    std::optional<Link> link;
    std::vector<RemoteFileRequest<FolderListing>> requests;
    try {
        link = admitted();
    } catch (...) {
        listed = asks;
        failAll(std::current_exception());
        return answers;
    }
    for (const auto &ask : asks) {
        // If list throws, neither vector has grown, so listed[i] still belongs to requests[i].
        try {
            requests.push_back(
                RemoteFileScripts::list(ask.folder, ask.showingHidden, dialectOf(*link)));
            listed.push_back(ask);
        } catch (...) {
            answers.insert_or_assign(ask, std::current_exception());
        }
    }
    if (requests.empty())
        return answers;

    const ListingBatch joined = batch(requests);
    RemoteRunResult result;
    // The inner handler gives the exception from run to throwMapped, and the outer one catches
    // what comes out, so the log line and the answers carry the same error.
    try {
        try {
            result = link->remote->run(joined.script, joined.timeout, joined.outputLimit, nullptr,
                                       nullptr);
        } catch (...) {
            throwMapped(std::current_exception());
        }
    } catch (...) {
        const auto error = std::current_exception();
        Log::files().notice("files on {}: a listing of {} folders got no answer: {}",
                            Log::pub(id_.rawValue()), Log::pub(listed.size()),
                            Log::pub(kindOf(error)));
        failAll(error);
        return answers;
    }

    std::vector<std::optional<RemoteRunResult>> pieces;
    if (joined.marks.empty()) {
        pieces.push_back(result);
    } else {
        std::vector<std::int64_t> limits;
        for (const auto &request : requests)
            limits.push_back(request.outputLimit);
        pieces = parts(result, joined.marks, limits);
    }
    // The callback throws for a folder that is missing or denied, and catching inside the loop
    // lets the remaining folders still get their answers.
    for (std::size_t index = 0; index < listed.size(); ++index) {
        try {
            if (!pieces[index])
                throw ProjectFileError::failed("the folder's listing did not come back");
            answers.insert_or_assign(listed[index], requests[index].answer(*pieces[index]));
        } catch (...) {
            answers.insert_or_assign(listed[index], std::current_exception());
        }
    }
    return answers;
}

} // namespace corvane::core
