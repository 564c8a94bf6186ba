/*
 * Takes a computer from a typed destination through a check to the add. test() opens the check on
 * a feed, readCheck() takes its events off the queue one by one, and receive() turns them into
 * lines, a suggested name, an icon and finally a phase. The phase decides what is allowed next:
 * add() goes ahead only from a finished check that permits it, and a new destination cancels the
 * check and discards its results. Name and icon follow the destination and the check until the
 * person sets them. Work that may block runs off the main thread, so each coroutine tests after
 * its wait whether it may still touch the model.
 */
#include "CorvaneUI/Machines/AddMachineModel.h"

#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Machines/MachinesModel.h"

#include <QPointer>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace corvane::ui {

namespace {

// Every character a number in the Unicode sense (an empty text counts).
bool isNumeric(const std::string &text) {
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t at = 0; at < length;) {
        // U8_NEXT moves `at` past the character and yields a negative value for ill-formed UTF-8,
        // so broken bytes make the text non-numeric. The N mask takes in digits of other scripts
        // as well as 0 to 9.
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        if (c < 0 || (U_GET_GC_MASK(c) & U_GC_N_MASK) == 0)
            return false;
    }
    return true;
}

} // namespace

// The first icon is picked from the member usedIcons_, because the parameter has already been
// moved from. This relies on usedIcons_ being declared before icon_.
AddMachineModel::AddMachineModel(
    MachineServicePort &service, Background &background, std::set<std::string> usedIcons,
    std::function<void(const MachineID &)> onAdded,
    std::function<std::optional<std::string>(const MachineID &)> addedName, QObject *parent)
    : ObservableObject(parent), service_(service), background_(background),
      usedIcons_(std::move(usedIcons)), onAdded_(std::move(onAdded)),
      addedName_(std::move(addedName)), icon_(MachinesModel::firstFreeIcon(false, usedIcons_)) {}

AddMachineModel::AddMachineModel(MachinesModel &machines, Background &background, QObject *parent)
    : AddMachineModel(
          machines.service(), background, machines.usedIcons(),
          [model = QPointer<MachinesModel>(&machines)](const MachineID &machine) {
              // The QPointer turns null when the machines model is destroyed, so a callback that
              // outlives it does nothing.
              if (model)
                  model->added(machine);
          },
          [model = QPointer<MachinesModel>(&machines)](const MachineID &machine) {
              return model ? model->name(machine) : std::nullopt;
          },
          parent) {}

AddMachineModel::~AddMachineModel() = default;

std::string AddMachineModel::trimmed(const std::string &text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string AddMachineModel::alias(const std::string &destination) {
    std::string text = trimmed(destination);
    if (const auto at = text.rfind('@'); at != std::string::npos)
        text = text.substr(at + 1);
    if (!text.empty() && text.front() == '[')
        if (const auto close = text.find(']'); close != std::string::npos)
            return text.substr(1, close - 1);
    const auto colon = text.rfind(':');
    if (colon == std::string::npos)
        return text;
    // More than one colon means a bare IPv6 address, whose last group must not be cut off as a
    // port: "fe80::1" stays whole. With a single colon, "box:22" and "box:" both give "box", since
    // an empty text counts as numeric, while "box:dev" is kept.
    const bool oneColon = text.find(':') == colon;
    if (oneColon && isNumeric(text.substr(colon + 1)))
        return text.substr(0, colon);
    return text;
}

void AddMachineModel::setDestination(const std::string &destination) {
    if (destination == destination_)
        return;
    set(destination_, destination);
    // The running check belongs to the old destination; left alive, it could write its lines and
    // verdict into the state reset below.
    cancel();
    set(phase_, Phase{});
    set(lines_, Lines{});
    set(signInLine_, std::optional<std::string>());
    set(home_, std::optional<std::string>());
    set(addError_, std::optional<std::string>());
    // That the computer is a Mac was learned from the old destination's check, so the suggested
    // icon goes back to the general choice. An icon the person chose stays.
    if (isMac_) {
        isMac_ = false;
        if (!iconChosen_)
            set(icon_, MachinesModel::firstFreeIcon(false, usedIcons_));
    }
    if (!nameEdited_)
        set(name_, alias(destination));
}

void AddMachineModel::editName(const std::string &name) {
    // Set for good, even when the name is emptied: later destinations and suggestions leave name_
    // alone, and displayName() falls back to the alias.
    nameEdited_ = true;
    set(name_, name);
}

void AddMachineModel::chooseIcon(const std::string &icon) {
    iconChosen_ = true;
    set(icon_, icon);
}

std::optional<std::string> AddMachineModel::machineName(const MachineID &machine) const {
    return addedName_ ? addedName_(machine) : std::nullopt;
}

std::string AddMachineModel::displayName() const {
    // Reads through the tracked getters, so an observer of the result is told when either the name
    // or the destination changes.
    const std::string typed = trimmed(name());
    return typed.empty() ? alias(destination()) : typed;
}

AddMachineModel::Action AddMachineModel::action() const {
    const Phase &now = phase();
    // Stays on add while the add runs, so the offered action does not flip back to test midway. A
    // finished check that refused the computer offers test again.
    if (now.kind == Phase::Kind::adding || (now.kind == Phase::Kind::finished && now.canAdd))
        return Action::add;
    return Action::test;
}

bool AddMachineModel::canTest() const {
    const Phase &now = phase();
    return !trimmed(destination()).empty() && now.kind != Phase::Kind::checking &&
           now.kind != Phase::Kind::adding;
}

bool AddMachineModel::canAdd() const {
    const Phase &now = phase();
    // The name can be empty even after a check: "user@" is enough for canTest(), but its alias is
    // empty, so a typed name is needed.
    return now.kind == Phase::Kind::finished && now.canAdd && !displayName().empty();
}

std::vector<core::MachineCheck> AddMachineModel::orderedLines() const {
    std::vector<core::MachineCheck> ordered;
    const Lines &now = lines();
    for (auto item : core::MachineCheck::allItems()) {
        const auto found = now.find(item);
        ordered.push_back(found != now.end()
                              ? found->second
                              : core::MachineCheck(core::MachineCheck::Pending{item}));
    }
    return ordered;
}

QCoro::Task<> AddMachineModel::loadHosts() {
    // The model may be destroyed during the wait. The work therefore captures the service pointer
    // rather than `this`, and the result is stored only if the QPointer still holds.
    QPointer<AddMachineModel> self(this);
    MachineServicePort *service = &service_;
    // Named rather than a temporary of the co_await: GCC 12 destroys such temporaries twice.
    auto reading = [service] { return service->sshConfigHosts(); };
    auto hosts = co_await offMain(background_, std::move(reading));
    if (self)
        self->set(self->hosts_, std::move(hosts));
}

void AddMachineModel::test() {
    const std::string destination = trimmed(destination_);
    if (destination.empty())
        return;
    // Ends any earlier check before its results are cleared, so a repeated test starts afresh and
    // two checks never write to the same lines.
    cancel();
    set(phase_, Phase{Phase::Kind::checking});
    set(addError_, std::optional<std::string>());
    set(signInLine_, std::optional<std::string>());
    set(home_, std::optional<std::string>());
    Lines pending;
    for (auto item : core::MachineCheck::allItems())
        pending.emplace(item, core::MachineCheck(core::MachineCheck::Pending{item}));
    set(lines_, std::move(pending));
    MachineServicePort *service = &service_;
    // The check is opened and read on a thread of its own: ssh may take its time.
    feed_ = std::make_unique<StreamFeed<core::MachineCheckEvent>>(
        [service, destination] { return service->check(destination); });
    // The reading ends when the feed goes: dropping it closes the queue.
    detach(readCheck(feed_->queue(), checking_.begin()), "computer check");
}

QCoro::Task<> AddMachineModel::readCheck(AsyncQueue<core::MachineCheckEvent> queue, Token token) {
    while (true) {
        auto event = co_await queue.next();
        // Tested before any member is touched: a dead token means the check was cancelled during
        // the wait, and its event must not reach the current state.
        if (!token.alive())
            co_return;
        if (!event)
            break;
        receive(*event);
    }
    // A stream that ends without a verdict would leave the phase at checking, where canTest() is
    // false. It counts as a refusal instead; a verdict already received is left as it is.
    if (phase_.kind == Phase::Kind::checking)
        set(phase_, Phase{Phase::Kind::finished, false});
}

void AddMachineModel::receive(const core::MachineCheckEvent &event) {
    using core::MachineCheckEvent;
    if (const auto *line = std::get_if<MachineCheckEvent::Line>(&event.value)) {
        // A later report on the same item replaces the earlier one, so the map holds at most one
        // line per item.
        mutate(
            lines_, [&](Lines &lines) { lines.insert_or_assign(line->check.item(), line->check); },
            &AddMachineModel::changed);
        // Reaching the computer settles any sign-in request. The home folder is kept only when it
        // is an absolute path: "/home/user" passes, "~" becomes absent.
        if (const auto *reached =
                std::get_if<core::MachineCheck::Reachable>(&line->check.value())) {
            set(signInLine_, std::optional<std::string>());
            set(home_,
                reached->home && reached->home->rfind('/', 0) == 0 ? reached->home : std::nullopt);
        } else if (const auto *system =
                       std::get_if<core::MachineCheck::System>(&line->check.value())) {
            // The isMac_ test lets a repeated report pass without picking the icon again;
            // setDestination() clears the flag for the next computer.
            if (system->system == "darwin" && !isMac_) {
                isMac_ = true;
                if (!iconChosen_)
                    set(icon_, MachinesModel::firstFreeIcon(true, usedIcons_));
            }
        }
    } else if (const auto *signIn = std::get_if<MachineCheckEvent::NeedsSignIn>(&event.value)) {
        set(signInLine_, std::optional(signIn->lastLine));
    } else if (const auto *finished = std::get_if<MachineCheckEvent::Finished>(&event.value)) {
        set(signInLine_, std::optional<std::string>());
        // The suggestion replaces the alias but not a name the person typed; an empty suggestion
        // leaves the alias standing.
        if (!nameEdited_ && !finished->suggestedName.empty())
            set(name_, finished->suggestedName);
        set(phase_, Phase{Phase::Kind::finished, finished->canAdd});
    }
}

QCoro::Task<bool> AddMachineModel::add() {
    // Also turns away a second call while an add is running, because the phase set next makes
    // canAdd() false before the first wait.
    if (!canAdd())
        co_return false;
    set(phase_, Phase{Phase::Kind::adding});
    QPointer<AddMachineModel> self(this);
    MachineServicePort *service = &service_;
    // Copied before the wait, so the add uses the values as they were when it was requested,
    // whatever is edited meanwhile.
    const std::string destination = trimmed(destination_);
    const std::string name = displayName();
    const std::string icon = icon_;
    std::optional<MachineID> added;
    std::string failure;
    try {
        auto adding = [service, destination, name, icon] {
            return service->add(destination, name, icon);
        };
        added = co_await offMain(background_, std::move(adding));
    } catch (const std::exception &error) {
        failure = error.what();
    }
    // With the model gone, the caller still learns the outcome, but no member is touched and
    // neither callback runs.
    if (!self)
        co_return added.has_value();
    // On failure the phase returns to finished with canAdd true, so the add can be retried without
    // another check. On success it stays at adding, which keeps canTest() and canAdd() false.
    if (!added) {
        set(addError_, std::optional(failure));
        set(phase_, Phase{Phase::Kind::finished, true});
        co_return false;
    }
    if (onAdded_)
        onAdded_(*added);
    if (onAddedHere)
        onAddedHere(*added);
    co_return true;
}

// Leaves the phase and the lines as they are; setDestination() and test() set both right after
// calling it.
void AddMachineModel::cancel() {
    checking_.cancel();
    feed_.reset();
}

} // namespace corvane::ui
