/*
 * Keeps what this computer knows of remote machines in small files: an install id in the support
 * folder, and a connect record and a staging list in each machine's own folder. MachineFacts
 * become a ConnectRecord and then JSON on the way to disk, and come back through decode() and
 * facts(). Decoding throws on damaged text, and the public read methods turn that into an absent
 * or empty result. The staging list is read, changed and rewritten as a whole under one
 * process-wide lock, which the private staging helpers expect their caller to hold.
 */
#include "CorvaneCore/Remote/Connection/MachineFiles.h"

#include "CorvaneCore/System/AtomicFile.h"
#include "CorvaneCore/System/PrivateFolder.h"
#include "CorvaneCore/System/SecureRandom.h"
#include "CorvaneCore/System/SystemError.h"
#include "model/Json.h"
#include "model/Log.h"
#include "model/Unicode.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace corvane::core {

namespace {

using SortedJson = nlohmann::json;

// One mutex shared by every MachineFiles object in the process, since several can point at the
// same support folder. It is not recursive: code that holds it must use readStagingFiles and
// writeStagingFiles, because the public staging methods would lock it again. It does not keep
// other processes out.
std::mutex &stagingLock() {
    static std::mutex lock;
    return lock;
}

// The whole file, or absent when it cannot be read; `missing` tells a file that is not there.
std::optional<std::string> readWhole(const std::filesystem::path &path, bool *missing = nullptr) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // errno has to be read right after the failed open, before another call can overwrite it.
        // A file that exists but cannot be opened leaves `missing` false.
        if (missing)
            *missing = errno == ENOENT;
        return std::nullopt;
    }
    std::stringstream text;
    // For an empty file this insertion sets only the failbit of `text`, which is not checked, so
    // the result is an empty string and not an absent one.
    text << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    return text.str();
}

// An absent path or version is left out, not written as null. Both flags are written even when
// false, because decode() requires them.
SortedJson storedToolJson(const StoredTool &tool) {
    SortedJson object = SortedJson::object();
    if (tool.path)
        object["path"] = *tool.path;
    if (tool.version)
        object["version"] = *tool.version;
    object["isOverride"] = tool.isOverride;
    object["runsInBackgroundService"] = tool.runsInBackgroundService;
    return object;
}

// `losses` is written even when empty, because decode() requires the array. A machine without tmux
// is stored as {"kind":"missing","losses":[]}.
SortedJson storedTmuxJson(const StoredTmux &tmux) {
    SortedJson object = SortedJson::object();
    object["kind"] = tmux.kind;
    if (tmux.version)
        object["version"] = *tmux.version;
    if (tmux.path)
        object["path"] = *tmux.path;
    if (tmux.reason)
        object["reason"] = *tmux.reason;
    object["losses"] = tmux.losses;
    return object;
}

// A null value counts as an absent key. The returned reference points into `object`, so it must
// not outlive that JSON value.
const SortedJson &required(const SortedJson &object, const char *key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        throw DecodingError::keyNotFound(key);
    return *found;
}

// Absent and null both give nullopt, but a value of another type throws, so a damaged field is not
// mistaken for one that was left out.
std::optional<std::string> optionalText(const SortedJson &object, const char *key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw DecodingError::typeMismatch(std::string("Expected a string for ") + key);
    return found->get<std::string>();
}

std::string requiredText(const SortedJson &object, const char *key) {
    const auto &value = required(object, key);
    if (!value.is_string())
        throw DecodingError::typeMismatch(std::string("Expected a string for ") + key);
    return value.get<std::string>();
}

// Only JSON true and false pass; a 0, a 1 or a quoted "true" throws.
bool requiredFlag(const SortedJson &object, const char *key) {
    const auto &value = required(object, key);
    if (!value.is_boolean())
        throw DecodingError::typeMismatch(std::string("Expected a boolean for ") + key);
    return value.get<bool>();
}

// Integers and fractions both pass, so 3 reads as 3.0.
double requiredNumber(const SortedJson &object, const char *key) {
    const auto &value = required(object, key);
    if (!value.is_number())
        throw DecodingError::typeMismatch(std::string("Expected a number for ") + key);
    return value.get<double>();
}

const SortedJson &requiredObject(const SortedJson &object, const char *key) {
    const auto &value = required(object, key);
    if (!value.is_object())
        throw DecodingError::typeMismatch(std::string("Expected an object for ") + key);
    return value;
}

} // namespace

// Fills only the fields that belong to the kind and leaves the others absent. The four kind names
// are part of the file format: support() compares against the same spellings, so changing one
// makes records already on disk read as missing.
StoredTmux::StoredTmux(const RemoteTmuxSupport &support) {
    switch (support.kind) {
    case RemoteTmuxSupport::Kind::holds:
        kind = "holds";
        version = support.version;
        path = support.path;
        for (auto loss : support.losses)
            losses.emplace_back(rawValue(loss));
        break;
    case RemoteTmuxSupport::Kind::tooOld:
        kind = "tooOld";
        version = support.version;
        break;
    case RemoteTmuxSupport::Kind::unusable:
        kind = "unusable";
        version = support.version;
        reason = support.reason;
        break;
    case RemoteTmuxSupport::Kind::missing:
        kind = "missing";
        break;
    }
}

// An absent version, path or reason becomes an empty string, so any record that decode() accepted
// can be converted. The way back is not exact: a loss dropped here is gone if the resulting facts
// are stored again.
RemoteTmuxSupport StoredTmux::support() const {
    if (kind == "holds") {
        std::vector<RemoteTmuxSupport::TmuxLoss> known;
        for (const auto &loss : losses)
            if (auto value = fromRawValue<RemoteTmuxSupport::TmuxLoss>(loss))
                known.push_back(*value);
        return RemoteTmuxSupport::holds(version.value_or(""), path.value_or(""), known);
    }
    if (kind == "tooOld")
        return RemoteTmuxSupport::tooOld(version.value_or(""));
    if (kind == "unusable")
        return RemoteTmuxSupport::unusable(version.value_or(""), reason.value_or(""));
    return RemoteTmuxSupport::missing();
}

// The constructor below filters by this set. decode() does not, so other names already present in
// a file are kept.
const std::set<std::string> &ConnectRecord::rootVariables() {
    static const std::set<std::string> names{"CLAUDE_CONFIG_DIR", "CODEX_HOME"};
    return names;
}

// `version` stays at its default of 1, the one value readConnectRecord accepts. Tools are keyed by
// the provider's raw string, so the record can also hold names this build does not know.
ConnectRecord::ConnectRecord(const MachineFacts &facts, std::string identity,
                             const std::map<std::string, std::string> &environment)
    : identity(std::move(identity)), system(facts.system), systemName(facts.systemName),
      user(facts.user), home(facts.home), tmux(facts.tmux), gitPath(facts.gitPath),
      clockSkew(facts.clockSkew), connectedAt(facts.connectedAt) {
    for (const auto &[provider, tool] : facts.tools)
        tools[std::string(rawValue(provider))] =
            StoredTool{tool.path, tool.version, tool.isOverride, tool.runsInBackgroundService};
    // With HOME and CODEX_HOME in the environment, only CODEX_HOME gets through, so the other
    // variables do not reach connect.json.
    for (const auto &[name, value] : environment)
        if (rootVariables().count(name))
            rootEnvironment[name] = value;
}

// The identity, the format version and the root environment are not carried over; callers that
// need them must read them from the record.
MachineFacts ConnectRecord::facts() const {
    MachineFacts facts;
    facts.system = system;
    facts.systemName = systemName;
    facts.user = user;
    facts.home = home;
    facts.tmux = tmux.support();
    // A tool stored under an unknown provider name is skipped here, but it stays in the record and
    // is written again by encoded().
    for (const auto &[key, tool] : tools)
        if (auto provider = fromRawValue<ProviderID>(key))
            facts.tools[*provider] =
                RemoteTool{tool.path, tool.version, tool.isOverride, tool.runsInBackgroundService};
    facts.gitPath = gitPath;
    facts.clockSkew = clockSkew;
    facts.connectedAt = connectedAt;
    return facts;
}

// The JSON object type keeps its keys in a sorted map, so equal records give equal text whatever
// the order of assignment below.
std::string ConnectRecord::encoded(bool pretty) const {
    SortedJson object = SortedJson::object();
    object["version"] = version;
    object["identity"] = identity;
    object["system"] = system;
    object["systemName"] = systemName;
    object["user"] = user;
    object["home"] = home;
    object["tmux"] = storedTmuxJson(tmux);
    SortedJson toolsObject = SortedJson::object();
    for (const auto &[key, tool] : tools)
        toolsObject[key] = storedToolJson(tool);
    object["tools"] = toolsObject;
    if (gitPath)
        object["gitPath"] = *gitPath;
    object["clockSkew"] = clockSkew;
    // decode() reads this number with the inverse function, so the two conversions must change
    // together.
    object["connectedAt"] = date::secondsSinceReferenceDate(connectedAt);
    object["rootEnvironment"] = rootEnvironment;
    // dump() throws when a string is not valid UTF-8. writeConnectRecord encodes before it starts
    // writing, so a connect.json from an earlier connect is then left as it was.
    return pretty ? object.dump(2) : object.dump();
}

// Unknown keys are ignored, while a required key that is absent, null or of the wrong type throws.
// The version only has to be an integer here; whether its value is supported is decided in
// readConnectRecord.
ConnectRecord ConnectRecord::decode(std::string_view text) {
    // The last argument turns the parser's exceptions off. Malformed text comes back as a
    // discarded value, which the next check turns into a DecodingError.
    const SortedJson object = SortedJson::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object())
        throw DecodingError::corrupted("connect.json is not a JSON object");
    ConnectRecord record;
    const auto &version = required(object, "version");
    // 1 passes, while 1.0 is a floating-point number to the parser and throws.
    if (!version.is_number_integer())
        throw DecodingError::typeMismatch("Expected an integer for version");
    record.version = version.get<int>();
    record.identity = requiredText(object, "identity");
    record.system = requiredText(object, "system");
    record.systemName = requiredText(object, "systemName");
    record.user = requiredText(object, "user");
    record.home = requiredText(object, "home");
    const auto &tmux = requiredObject(object, "tmux");
    record.tmux.kind = requiredText(tmux, "kind");
    record.tmux.version = optionalText(tmux, "version");
    record.tmux.path = optionalText(tmux, "path");
    record.tmux.reason = optionalText(tmux, "reason");
    const auto &losses = required(tmux, "losses");
    if (!losses.is_array())
        throw DecodingError::typeMismatch("Expected an array for losses");
    // Loss names are kept as plain strings even when unknown; they are sorted out only in
    // support().
    for (const auto &loss : losses) {
        if (!loss.is_string())
            throw DecodingError::typeMismatch("Expected a string among losses");
        record.tmux.losses.push_back(loss.get<std::string>());
    }
    for (const auto &[key, tool] : requiredObject(object, "tools").items()) {
        if (!tool.is_object())
            throw DecodingError::typeMismatch("Expected an object for a tool");
        record.tools[key] = StoredTool{optionalText(tool, "path"), optionalText(tool, "version"),
                                       requiredFlag(tool, "isOverride"),
                                       requiredFlag(tool, "runsInBackgroundService")};
    }
    record.gitPath = optionalText(object, "gitPath");
    record.clockSkew = requiredNumber(object, "clockSkew");
    record.connectedAt = date::fromSecondsSinceReferenceDate(requiredNumber(object, "connectedAt"));
    for (const auto &[name, value] : requiredObject(object, "rootEnvironment").items()) {
        if (!value.is_string())
            throw DecodingError::typeMismatch("Expected a string in rootEnvironment");
        record.rootEnvironment[name] = value.get<std::string>();
    }
    return record;
}

MachineFiles::MachineFiles(std::filesystem::path supportDirectory)
    : supportDirectory_(std::move(supportDirectory)) {}

// Only builds the path. The folder is created by the methods that write into it.
std::filesystem::path MachineFiles::folder(const MachineID &machine) const {
    return supportDirectory_ / "machines" / machine.rawValue();
}

// Accepts exactly the form installID() makes: twelve lowercase hex digits. 0123456789ab passes;
// 0123456789AB and anything shorter or longer do not.
bool MachineFiles::isInstallID(std::string_view text) {
    if (text.size() != 12)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::string MachineFiles::installID() const {
    const auto file = supportDirectory_ / "install-id";
    // The bytes are checked as UTF-8 before the text function trims them. Trimming takes off the
    // newline written below. Content that fails either test is treated like an absent file, and a
    // new id replaces it.
    if (const auto text = readWhole(file); text && unicode::isValidUtf8(*text)) {
        const std::string trimmed = unicode::trimmingWhitespace(*text);
        if (isInstallID(trimmed))
            return trimmed;
    }
    // The mask keeps the low 48 bits, which are twelve hex digits, and the format pads with zeros:
    // 0xab becomes 0000000000ab. Without the padding a small number would fail isInstallID on the
    // next read.
    const std::string id = fmt::format("{:012x}", secureRandom64() & 0xFFFFFFFFFFFFULL);
    try {
        makePrivateFolders(supportDirectory_);
        writeFileAtomically(file, id + "\n", 0600);
    } catch (const std::exception &error) {
        // The new id is still returned when it could not be stored, but a later call that finds no
        // valid file makes a different one.
        Log::remote().error("the install's id could not be kept: {}", Log::priv(error));
    }
    return id;
}

// An unreadable file, a damaged one and one of another version all give nullopt, so callers cannot
// tell them from a machine never connected to. Only the damaged one is logged.
std::optional<ConnectRecord> MachineFiles::readConnectRecord(const MachineID &machine) const {
    const auto text = readWhole(folder(machine) / "connect.json");
    if (!text)
        return std::nullopt;
    try {
        auto record = ConnectRecord::decode(*text);
        // Checked after decoding, so a record of another version that lacks a required key is
        // logged as unreadable instead of being passed over here.
        if (record.version != 1)
            return std::nullopt;
        return record;
    } catch (const std::exception &) {
        Log::remote().error("{}'s connect.json could not be read", Log::pub(machine.rawValue()));
        return std::nullopt;
    }
}

// The folder comes first because the file is written into it. The pretty form is used, with a
// newline at the end.
void MachineFiles::writeConnectRecord(const ConnectRecord &record, const MachineID &machine) const {
    makePrivateFolders(folder(machine));
    writeFileAtomically(folder(machine) / "connect.json", record.encoded(true) + "\n", 0600);
}

// Takes the connect record and the staging list together. An absent folder is no error, and a
// failed removal is not reported, so parts of the folder may remain.
void MachineFiles::deleteFolder(const MachineID &machine) const {
    std::error_code ignored;
    std::filesystem::remove_all(folder(machine), ignored);
}

// The caller must hold stagingLock(). Throws on bad JSON, on a value that is not an array and on
// an entry that fromJson rejects.
std::vector<RemoteStagingFile> MachineFiles::readStagingFiles(const MachineID &machine) const {
    const auto path = folder(machine) / "staging-files.json";
    bool missing = false;
    const auto text = readWhole(path, &missing);
    if (!text) {
        // Only a file that is not there counts as an empty list. If an unreadable one did too,
        // recordStagingFile would overwrite it with just the new entry and lose the rest.
        if (missing)
            return {};
        throw SystemError::fromErrno("read", path);
    }
    const Json list = json::parse(*text);
    if (!list.is_array())
        throw DecodingError::typeMismatch("Expected an array of staging files");
    std::vector<RemoteStagingFile> files;
    for (const auto &entry : list)
        files.push_back(RemoteStagingFile::fromJson(entry));
    return files;
}

// The caller must hold stagingLock(). The given list replaces the stored one completely.
void MachineFiles::writeStagingFiles(const std::vector<RemoteStagingFile> &files,
                                     const MachineID &machine) const {
    const auto path = folder(machine) / "staging-files.json";
    // An empty list is stored as no file at all. Returning before makePrivateFolders also means
    // that emptying the list of a deleted machine does not bring its folder back.
    if (files.empty()) {
        // ENOENT means the file is already gone, which is the state wanted.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            throw SystemError::fromErrno("unlink", path);
        return;
    }
    makePrivateFolders(folder(machine));
    Json list = Json::array();
    for (const auto &file : files)
        list.push_back(file.toJson());
    writeFileAtomically(path, list.dump(), 0600);
}

std::vector<RemoteStagingFile> MachineFiles::stagingFiles(const MachineID &machine) const {
    std::lock_guard guard(stagingLock());
    try {
        return readStagingFiles(machine);
    } catch (const std::exception &) {
        Log::remote().error("{}'s staging list could not be read", Log::pub(machine.rawValue()));
        return {};
    }
}

// Reading, adding and writing happen under one lock; otherwise two threads could start from the
// same list, and the later write would drop the other's entry. Errors reach the caller, who
// thereby learns that the entry is not recorded.
void MachineFiles::recordStagingFile(const RemoteStagingFile &file,
                                     const MachineID &machine) const {
    std::lock_guard guard(stagingLock());
    auto files = readStagingFiles(machine);
    // A repeated entry leaves the file untouched.
    if (std::find(files.begin(), files.end(), file) != files.end())
        return;
    files.push_back(file);
    writeStagingFiles(files, machine);
}

void MachineFiles::forgetStagingFiles(const std::vector<RemoteStagingFile> &forgotten,
                                      const MachineID &machine) const {
    // Nothing to remove, so neither the lock nor the disk is needed.
    if (forgotten.empty())
        return;
    std::lock_guard guard(stagingLock());
    try {
        auto files = readStagingFiles(machine);
        // Entries that are not in the list are passed over. When the last one goes,
        // writeStagingFiles removes the file.
        std::erase_if(files, [&](const RemoteStagingFile &file) {
            return std::find(forgotten.begin(), forgotten.end(), file) != forgotten.end();
        });
        writeStagingFiles(files, machine);
    } catch (const std::exception &) {
        Log::remote().error("{}'s staging list could not be read or written",
                            Log::pub(machine.rawValue()));
    }
}

} // namespace corvane::core
