#pragma once

#include "model/UsageReport.h"

#include <string>
#include <vector>

namespace corvane::ui::UpdateQuery {

// The query text of an update check: "key=value" pairs joined with "&", each side
// percent-encoded for a URL query and then with "=", "&" and "+" escaped as "%3d", "%26" and
// "%2b" (lower-case), so that a value can hold them.
std::string query(const std::vector<UsageReport::Parameter> &parameters);

// The feed URL with the query appended after "?", or after "&" when it has a query already.
std::string withQuery(const std::string &feedURL, const std::string &query);

} // namespace corvane::ui::UpdateQuery
