#pragma once

#include "CorvaneUI/Presentation/MachineWording.h"

#include <QDialog>

namespace corvane::ui {

// The question before a computer is removed: the worded title and message, "Cancel" (Escape)
// and the removing button, which Return never presses.
class RemoveMachineDialog : public QDialog {
public:
    RemoveMachineDialog(const MachineWording::RemovalDialog &dialog, QWidget *parent = nullptr);
};

} // namespace corvane::ui
