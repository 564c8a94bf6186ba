#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// A web link, kept as the text it was parsed from. Links come from agents' transcripts and go
// out to a browser, so the parse is strict: a text that is not a well-formed URI reference
// (RFC 3986, ASCII only, every "%" followed by two hexadecimal digits) gives no link.
class Url {
public:
    static std::optional<Url> parse(std::string_view text);

    // The whole text; a link is never resolved against a base, so this is what was parsed.
    const std::string &absoluteString() const { return text_; }
    // The parts as written (the host in its percent-encoded form); absent when the text has
    // none. `user` is present whenever the authority has a user part, even an empty one.
    const std::optional<std::string> &scheme() const { return scheme_; }
    const std::optional<std::string> &host() const { return host_; }
    const std::optional<std::string> &user() const { return user_; }
    const std::optional<std::uint16_t> &port() const { return port_; }

    // Links are equal when their texts are; the text is ASCII, so bytes decide.
    bool operator==(const Url &other) const { return text_ == other.text_; }

private:
    explicit Url(std::string text) : text_(std::move(text)) {}

    std::string text_;
    std::optional<std::string> scheme_;
    std::optional<std::string> host_;
    std::optional<std::string> user_;
    std::optional<std::uint16_t> port_;
};

} // namespace corvane

template <> struct std::hash<corvane::Url> {
    std::size_t operator()(const corvane::Url &url) const noexcept {
        return std::hash<std::string>{}(url.absoluteString());
    }
};
