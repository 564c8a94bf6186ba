#pragma once

#include "CorvaneUI/Usage/LimitMood.h"

#include "model/Date.h"
#include "model/PlanUsage.h"
#include "model/ProviderID.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

class PlanUsageWatch;

// What the plan-usage card at the foot of the sidebar shows at one tick of its half-minute
// timeline: a header that folds the card, a short summary while folded, and one block per agent
// with a row per limit while unfolded. Worked out from the watch and the tick's moment; the
// widget only lays it out and picks, where the card offers alternatives, the first that fits.
namespace PlanUsageCard {

// How a mood is drawn: calm moods in the caller's own style.
enum class Tint { normal, orange, red, tertiary };
Tint tint(LimitMood mood);

struct SummaryLimit {
    std::string value;
    Tint tint = Tint::normal;
    bool operator==(const SummaryLimit &) const = default;
};

struct SummaryAgent {
    ProviderID provider = ProviderID::claudeCode;
    std::vector<SummaryLimit> limits;
    bool operator==(const SummaryAgent &) const = default;
};

struct Row {
    std::string id;
    std::string title;
    double fill = 0;
    std::optional<double> pace;
    std::string emoji;
    bool emojiFaded = false;
    Tint tint = Tint::normal;
    // The detail, tried in this order: one line, the compact lines, the split lines.
    std::string detailLine;
    std::vector<std::string> compactLines;
    std::vector<std::string> splitLines;
    std::string help;
    std::string accessibilityLabel;
    std::string accessibilityValue;
    bool operator==(const Row &) const = default;
};

struct Agent {
    ProviderID provider = ProviderID::claudeCode;
    std::string name;
    std::optional<std::string> plan;
    // "updated 25 min ago", or the age alone where that does not fit; none while fresh.
    std::optional<std::string> staleness;
    std::optional<std::string> stalenessShort;
    std::string help;
    std::vector<Row> rows;
    bool operator==(const Agent &) const = default;
};

struct Card {
    bool expanded = true;
    std::string title;
    std::string help;
    std::string accessibilityLabel;
    std::string accessibilityValue;
    // Folded: the first two limits of every agent.
    std::vector<SummaryAgent> summary;
    // Unfolded: every shown limit.
    std::vector<Agent> agents;
    bool operator==(const Card &) const = default;
};

// Nothing when no reading has a current limit at `now`. Asks the watch the moods it shows, which
// the watch remembers.
std::optional<Card> present(PlanUsageWatch &watch, Date now);

std::string agentName(ProviderID provider);
// The bar's filled part, from 0 to 1; empty once the limit's window has reset.
double fillFraction(const PlanUsage::Limit &limit, Date now);
// The line-by-line details of a limit.
std::vector<std::string> compactLines(const PlanUsage::Limit &limit, Date now);
std::vector<std::string> splitLines(const PlanUsage::Limit &limit, Date now);
// The filled part of a bar of `width` and `height`: at least as wide as tall, empty for nothing.
double fillWidth(double fraction, double width, double height);
// Where the one-point pace tick stands on a bar from `left` of `width`.
double paceX(double fraction, double left, double width);

} // namespace PlanUsageCard

} // namespace corvane::ui
