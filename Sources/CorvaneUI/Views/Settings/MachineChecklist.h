#pragma once

#include "CorvaneUI/Presentation/MachineCheckWording.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QGridLayout;

namespace corvane::ui {

// The check's lines, one row each: the verdict's mark, the item's title and the worded text.
// The reachability row carries the sign-in sentence and "Sign In…" while one is asked for.
// While the check waits for the sign-in, the lines it has not reached read as waiting for it;
// once the check has ended, a line it never reached reads as not run.
class MachineChecklist : public QWidget {
public:
    explicit MachineChecklist(QWidget *parent = nullptr);

    struct Content {
        std::vector<core::MachineCheck> checks;
        std::string name;
        MachineWording::AddedAs addedAs;
        std::optional<std::string> home;
        std::optional<std::string> signInLine;
        std::function<void()> signIn;
        // While the check runs its pending lines show as busy, or as waiting while it waits
        // for the person to sign in.
        bool checking = false;
    };
    void present(const Content &content);

private:
    QGridLayout *grid_;
};

} // namespace corvane::ui
