#pragma once

#include "model/JsonFwd.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace corvane {

// How a process ended.
class ExitStatus {
public:
    enum class Kind { exited, signalled, unknown, connectionDropped, supportFolderRemoved };

    static ExitStatus exited(std::int32_t code) { return ExitStatus(Kind::exited, code); }
    static ExitStatus signalled(std::int32_t signal) { return ExitStatus(Kind::signalled, signal); }
    // The process is gone and how it ended was not learned.
    static ExitStatus unknown() { return ExitStatus(Kind::unknown, 0); }
    // The connection holding the process on a machine was lost; it may still run there.
    static ExitStatus connectionDropped() { return ExitStatus(Kind::connectionDropped, 0); }
    // The process went with the application's support folder on its machine, which was
    // removed; how it ended was not learned.
    static ExitStatus supportFolderRemoved() { return ExitStatus(Kind::supportFolderRemoved, 0); }

    Kind kind() const { return kind_; }
    // The exit code of an `exited` status.
    std::optional<std::int32_t> code() const {
        return kind_ == Kind::exited ? std::optional(payload_) : std::nullopt;
    }
    // The signal of a `signalled` status.
    std::optional<std::int32_t> signal() const {
        return kind_ == Kind::signalled ? std::optional(payload_) : std::nullopt;
    }

    // A non-zero exit or any signal; a status that was never learned is not held against it.
    bool isUnexpected() const {
        return (kind_ == Kind::exited && payload_ != 0) || kind_ == Kind::signalled;
    }

    bool operator==(const ExitStatus &) const = default;

    // {"exited":{"code":N}}, {"signalled":{"signal":N}}, {"unknown":{}}, {"connectionDropped":{}},
    // {"supportFolderRemoved":{}}
    Json toJson() const;
    // Exactly one case key must be present; other keys are ignored.
    static ExitStatus fromJson(const Json &value);

private:
    ExitStatus(Kind kind, std::int32_t payload) : kind_(kind), payload_(payload) {}

    Kind kind_;
    // Always 0 for the cases without payload, so that equality can compare it blindly.
    std::int32_t payload_;
};

} // namespace corvane

template <> struct std::hash<corvane::ExitStatus> {
    std::size_t operator()(const corvane::ExitStatus &status) const noexcept;
};
