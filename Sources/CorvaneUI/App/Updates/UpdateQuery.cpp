/*
 * Builds the address of an update check: query() turns the parameters into encoded text, and
 * withQuery() attaches that text to the feed URL.
 */
#include "CorvaneUI/App/Updates/UpdateQuery.h"
#include "model/Bytes.h"

#include <QUrl>

namespace corvane::ui {

namespace {

// The characters a URL query may hold as they are: unreserved, sub-delimiters, ":", "@", "/"
// and "?".
bool allowedInQuery(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("-._~!$&'()*+,;=:@/?").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

// Works byte by byte, so a UTF-8 "é" becomes "%C3%A9". The three separators are tested first
// because allowedInQuery() would let them through; "%" is not in its set and becomes "%25".
std::string encodeSide(const std::string &text) {
    std::string encoded;
    for (const unsigned char c : text) {
        if (c == '=')
            encoded += "%3d";
        else if (c == '&')
            encoded += "%26";
        else if (c == '+')
            encoded += "%2b";
        else if (allowedInQuery(c))
            encoded += static_cast<char>(c);
        else {
            encoded += '%' + bytes::hex(std::span(&c, 1), bytes::HexCase::upper);
        }
    }
    return encoded;
}

} // namespace

std::string UpdateQuery::query(const std::vector<UsageReport::Parameter> &parameters) {
    std::string text;
    for (const auto &parameter : parameters) {
        // Each pair adds at least its "=", so the text is empty only before the first one.
        if (!text.empty())
            text += "&";
        text += encodeSide(parameter.key) + "=" + encodeSide(parameter.value);
    }
    return text;
}

std::string UpdateQuery::withQuery(const std::string &feedURL, const std::string &query) {
    const bool hasQuery = QUrl(QString::fromStdString(feedURL)).hasQuery();
    return feedURL + (hasQuery ? "&" : "?") + query;
}

} // namespace corvane::ui
