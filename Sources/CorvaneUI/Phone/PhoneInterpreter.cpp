/*
 * Turns one relayed prompt into one reply. respond first reviews a launch that waits at a startup
 * screen, then either hands it the message or parses the message as a command for answer to
 * dispatch. The kept lastListing_ links one command to the next: more pages through it, pick looks
 * numbers up in it, and redo runs its query again once it is stale. The interpreter can be
 * destroyed during a co_await, so respond, rows and render hold a copy of life_ and test it before
 * they go on.
 */
#include "CorvaneUI/Phone/PhoneInterpreter.h"

#include "CorvaneUI/App/AppSettings.h"

namespace corvane::ui {

using core::ConsoleCommand;
using core::ConsoleListing;
namespace Replies = core::ConsoleReplies;

// The pointer leads into this listing's own places, so it is good only until the listing is
// replaced or destroyed. Null when no place has the scope.
const core::ConsolePlace *
PhoneInterpreter::LastListing::place(const core::ConsoleScope &scope) const {
    for (const auto &place : places)
        if (place.scope == scope)
            return &place;
    return nullptr;
}

// life_ is taken from lifeSlot_, so the slot must stay declared before it in the class: members
// are initialized in that order.
PhoneInterpreter::PhoneInterpreter(Services services, QObject *parent)
    : QObject(parent), services_(std::move(services)), lifeSlot_(this), life_(lifeSlot_.begin()) {}

PhoneInterpreter::~PhoneInterpreter() {
    letGoOfLaunches();
}

Date PhoneInterpreter::now() const {
    return services_.clock->now();
}

QCoro::Task<bool> PhoneInterpreter::pause(Duration duration, Token token) {
    co_return co_await services_.sleeper->sleep(duration, token);
}

void PhoneInterpreter::note(std::string line) {
    // Calling an empty std::function throws, so a console without a log is passed over here.
    if (services_.note)
        services_.note(std::move(line));
}

QCoro::Task<std::string> PhoneInterpreter::respond(std::string prompt) {
    // A local copy, since life_ itself can't be read once the object is gone.
    const Token life = life_;
    isAnswering_ = true;
    answerStartedAt_ = now();
    std::optional<WaitingLaunch> stillWaiting;
    if (waiting_) {
        // The review can find that the launch no longer waits; the message is then read as an
        // ordinary command.
        stillWaiting = co_await review(*waiting_, false);
        if (!life.alive())
            co_return std::string();
    }
    std::string reply;
    if (stillWaiting)
        reply = co_await answerWhileWaiting(std::move(prompt), *stillWaiting);
    else
        reply = co_await answer(ConsoleCommand::parse(prompt));
    if (!life.alive())
        co_return std::string();
    // Looked at only after the answer is made, so leads queued while it was being made go out with
    // this reply too. They are joined by spaces, put ahead of it and then cleared, so each is told
    // once.
    if (!nextReplyLeads_.empty()) {
        std::string leads;
        for (const auto &lead : nextReplyLeads_)
            leads += (leads.empty() ? "" : " ") + lead;
        nextReplyLeads_.clear();
        reply = Replies::joined(leads, reply);
    }
    isAnswering_ = false;
    answerStartedAt_.reset();
    ++commandsSinceClear_;
    co_return reply;
}

QCoro::Task<std::string> PhoneInterpreter::answer(ConsoleCommand command) {
    using Kind = ConsoleCommand::Kind;
    switch (command.kind()) {
    case Kind::list:
        co_return co_await listRecent();
    case Kind::pick:
        co_return co_await pick(command.number());
    case Kind::resume:
        if (command.target()->kind == ConsoleCommand::Target::Kind::number)
            co_return co_await pick(command.target()->number);
        co_return co_await resumeMatching(command.target()->words);
    case Kind::search:
        co_return co_await search(command.text());
    case Kind::more:
        co_return co_await more();
    case Kind::help:
        co_return Replies::help(parentFolderShown());
    case Kind::cancel:
        // respond comes to answer only when no launch is waiting, so a cancel that arrives this
        // way has nothing to stop.
        co_return std::string(Replies::nothingToCancel);
    case Kind::listIn:
        co_return co_await listMatching(command.text());
    case Kind::newList:
        co_return co_await newList(std::nullopt);
    case Kind::newIn:
        if (command.target()->kind == ConsoleCommand::Target::Kind::number)
            co_return co_await newNumber(command.target()->number, command.prompt());
        co_return co_await newMatching(command.target()->words, command.prompt());
    case Kind::newFolder:
        co_return co_await newFolder(command.text(), command.prompt());
    }
    co_return Replies::help(parentFolderShown());
}

QCoro::Task<std::string> PhoneInterpreter::more() {
    if (!lastListing_)
        co_return co_await listRecent();
    if (!lastListing_->listing.isFresh(now()))
        co_return Replies::listingIsOld(co_await redo(*lastListing_, std::nullopt));
    // The page is turned on a copy, which is kept only if there was a next page. It is stored
    // before render can suspend, and render works on its own copy.
    LastListing copy = *lastListing_;
    auto range = copy.listing.nextPage();
    if (!range)
        co_return std::string(Replies::nothingMore);
    lastListing_ = copy;
    co_return co_await render(std::move(copy), *range);
}

QCoro::Task<std::string> PhoneInterpreter::pick(long long number) {
    std::optional<ConsoleListing> listing;
    if (lastListing_)
        listing = lastListing_->listing;
    const auto found = ConsoleListing::lookup(number, listing, now());
    switch (found.kind) {
    case ConsoleListing::Lookup::Kind::item: {
        const auto &item = *found.item;
        switch (item.kind) {
        case ConsoleListing::Item::Kind::session:
            co_return co_await resume(std::get<SessionKey>(item.subject));
        case ConsoleListing::Item::Kind::startIn: {
            // Taken out before the start, so the prompt goes to one session only; picking another
            // number from the same list starts without it.
            auto prompt = takeListingPrompt();
            co_return co_await start(std::get<core::ConsoleScope>(item.subject), prompt);
        }
        case ConsoleListing::Item::Kind::show: {
            const auto &scope = std::get<core::ConsoleScope>(item.subject);
            const core::ConsolePlace *place = lastListing_ ? lastListing_->place(scope) : nullptr;
            if (!place)
                co_return std::string(Replies::projectGone);
            // listSessions takes the place by value, so it doesn't depend on the pointer if
            // lastListing_ is replaced while it runs.
            co_return co_await listSessions(*place);
        }
        }
        break;
    }
    case ConsoleListing::Lookup::Kind::outOfRange:
        co_return Replies::noSuchNumber(number, found.shown);
    case ConsoleListing::Lookup::Kind::stale:
        break;
    }
    // The number is not applied to the new list, where it could mean another item; the user sees
    // the fresh list and picks again.
    if (lastListing_)
        co_return Replies::listingIsOld(co_await redo(*lastListing_, std::nullopt));
    co_return Replies::listingIsOld(co_await listRecent());
}

// The range is zero-based and leaves out its end, and is also cut at the item count: 10 to 20 over
// 13 items makes three rows. The list comes by value, so a change to lastListing_ during a wait
// doesn't reach it.
QCoro::Task<std::vector<core::ConsoleRow>>
PhoneInterpreter::rows(std::pair<std::size_t, std::size_t> range, LastListing list) {
    const Token life = life_;
    std::vector<core::ConsoleRow> made;
    for (std::size_t at = range.first; at < range.second && at < list.listing.items.size(); ++at) {
        const auto &item = list.listing.items[at];
        const auto section = at < list.sections.size() ? list.sections[at] : std::nullopt;
        if (item.kind == ConsoleListing::Item::Kind::session) {
            auto sessionRow = co_await row(std::get<SessionKey>(item.subject), section);
            if (!life.alive())
                co_return {};
            made.push_back(std::move(sessionRow));
            continue;
        }
        // A place that can't be found still gets a row. Leaving it out would shift the rows after
        // it away from the numbers that pick looks up.
        const core::ConsolePlace *place = list.place(std::get<core::ConsoleScope>(item.subject));
        made.push_back(
            place ? core::ConsoleRow::place(*place, section)
                  : core::ConsoleRow{section, "A place that isn't there any more", std::nullopt});
    }
    co_return made;
}

std::string PhoneInterpreter::parentFolderShown() const {
    std::string parent = services_.settings->newFoldersParent().string();
    // Drops one trailing slash, so "/work/dev/" becomes "/work/dev", while the root "/" is too
    // short to match and stays.
    if (parent.size() >= 2 && parent.back() == '/')
        parent.pop_back();
    return Replies::displayPath(parent, services_.home.string());
}

std::optional<std::string> PhoneInterpreter::takeListingPrompt() {
    if (!lastListing_)
        return std::nullopt;
    return std::exchange(lastListing_->prompt, std::nullopt);
}

// Repeats the query behind a listing instead of reusing its items. Only the place listings and the
// new list take the prompt, and it is the one passed in, not list.prompt.
QCoro::Task<std::string> PhoneInterpreter::redo(LastListing list,
                                                std::optional<std::string> prompt) {
    switch (list.kind) {
    case LastListing::Kind::search:
        co_return co_await search(list.words);
    case LastListing::Kind::places:
        co_return co_await placeListing(list.words, list.starting, prompt, std::nullopt);
    case LastListing::Kind::sessions:
        // A listing of this kind must have its place set, as it is read here without a test.
        co_return co_await listSessions(*list.in);
    case LastListing::Kind::recent:
        co_return co_await listRecent();
    case LastListing::Kind::startPlaces:
        co_return co_await newList(prompt);
    }
    co_return co_await listRecent();
}

QCoro::Task<std::string> PhoneInterpreter::render(LastListing list,
                                                  std::pair<std::size_t, std::size_t> range) {
    const Token life = life_;
    const auto made = co_await rows(range, list);
    if (!life.alive())
        co_return std::string();
    // Turns the zero-based start into the number the user sees: a page from index 10 is numbered
    // from 11.
    const int from = static_cast<int>(range.first) + 1;
    const bool hasMore = list.listing.hasMore();
    switch (list.kind) {
    case LastListing::Kind::search:
        co_return Replies::search(Replies::literal(list.words), made, from, hasMore);
    case LastListing::Kind::places: {
        const auto footer = list.starting ? Replies::Footer::startPlaces(parentFolderShown(),
                                                                         list.prompt.has_value())
                                          : Replies::Footer::listPlaces();
        co_return Replies::places(Replies::literal(list.words), list.isNear, made, from, hasMore,
                                  footer);
    }
    case LastListing::Kind::sessions:
        co_return Replies::listIn(Replies::literal(list.in ? list.in->label() : std::string()),
                                  made, from, hasMore);
    // Leaves the switch for the plain list at the end.
    case LastListing::Kind::recent:
        break;
    case LastListing::Kind::startPlaces:
        co_return Replies::newList(made, from, hasMore, parentFolderShown(),
                                   list.prompt.has_value());
    }
    co_return Replies::list(made, from, hasMore);
}

} // namespace corvane::ui
