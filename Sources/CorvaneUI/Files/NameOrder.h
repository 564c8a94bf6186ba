#pragma once

#include "CorvaneCore/Files/ProjectDirectory.h"

#include <QCollator>
#include <QString>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::ui {

// The order in which the file panel lists names and the workspace's questions name files: the
// order of the system's file browser, case aside, runs of digits by their value ("apple.md"
// before "Banana.md", "file2" before "file10"). Any thread.
namespace NameOrder {

// This thread's collator of that order: a collator is not safe to share between threads.
inline const QCollator &collator() {
    thread_local const QCollator made = [] {
        QCollator c;
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return made;
}

// Whether the collator compares digit runs by value; without its locale library Qt's collator
// compares them as text, and the listings' own order, which does, stands in then.
inline bool collatorIsNumeric() {
    static const bool numeric =
        collator().compare(QStringLiteral("file9"), QStringLiteral("file10")) < 0;
    return numeric;
}

inline bool before(std::string_view a, std::string_view b) {
    if (!collatorIsNumeric())
        return core::ProjectDirectory::compareNames(a, b) < 0;
    return collator().compare(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())),
                              QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size()))) < 0;
}

// Names that compare equal keep their order.
inline void sort(std::vector<std::string> &names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string &a, const std::string &b) { return before(a, b); });
}

} // namespace NameOrder
} // namespace corvane::ui
