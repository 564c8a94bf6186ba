#pragma once

#include <QFrame>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace corvane::ui {

// The grid of every computer icon to choose from, five columns, the icons other computers have
// marked with the first owner's name. Nothing is hidden or disabled: two computers may share an
// icon. Clicking a cell calls `choose` with its symbol; the picker keeps no state of its own.
class MachineIconPicker : public QFrame {
public:
    using Owners = std::map<std::string, std::vector<std::string>>;

    static constexpr int columns = 5;
    static constexpr int columnWidth = 64;
    static constexpr int spacing = 6;
    static constexpr int width = 370;

    MachineIconPicker(const std::string &selection, const Owners &owners,
                      std::function<void(const std::string &)> choose, QWidget *parent = nullptr);

    // The picker as a pop-up above `anchor` (its arrow edge at the bottom), kept on the anchor's
    // screen; it closes when a cell is clicked, on Escape and on a click outside it. `choose`
    // runs after it closed.
    static MachineIconPicker *popUp(QWidget *anchor, const std::string &selection,
                                    const Owners &owners,
                                    std::function<void(const std::string &)> choose);
};

} // namespace corvane::ui
