#pragma once

#include <QDialog>

namespace corvane::ui {

class AppUpdates;
class UsageCounters;

// The sheet that shows what every update check sends and what the weekly details hold, from a
// live preview of the report; it sends nothing. Return and Escape close it.
class WhatIsSentView : public QDialog {
public:
    WhatIsSentView(AppUpdates &updates, UsageCounters &usage, QWidget *parent = nullptr);

    // Opens the sheet over `parent`'s window; it deletes itself when closed.
    static WhatIsSentView *open(AppUpdates &updates, UsageCounters &usage, QWidget *parent);
};

} // namespace corvane::ui
