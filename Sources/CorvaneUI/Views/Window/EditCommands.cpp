#include "CorvaneUI/Views/Window/EditCommands.h"

#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Terminal/TerminalWidget.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace corvane::ui {

namespace {

// The text widget at or above the focused one (a terminal's viewport has the focus proxy).
template <class Widget> Widget *enclosing(QWidget *widget) {
    for (; widget; widget = widget->parentWidget())
        if (auto *found = qobject_cast<Widget *>(widget))
            return found;
    return nullptr;
}

template <class Field> void runOn(Field &field, const std::string &id) {
    if (id == "cut")
        field.cut();
    else if (id == "copy")
        field.copy();
    else if (id == "paste")
        field.paste();
    else
        field.selectAll();
}

} // namespace

bool EditCommands::run(const std::string &id, QWidget *focused) {
    if (id != "cut" && id != "copy" && id != "paste" && id != "selectAll")
        return false;
    if (auto *terminal = enclosing<TerminalWidget>(focused)) {
        if (id == "copy")
            terminal->copySelection();
        else if (id == "paste")
            terminal->pasteClipboard();
        else if (id == "selectAll")
            terminal->selectAll();
        return true;
    }
    if (auto *line = qobject_cast<QLineEdit *>(focused))
        runOn(*line, id);
    else if (auto *plain = enclosing<QPlainTextEdit>(focused))
        runOn(*plain, id);
    else if (auto *rich = enclosing<QTextEdit>(focused))
        runOn(*rich, id);
    else if (auto *list = enclosing<QAbstractItemView>(focused); list && id == "selectAll")
        // As its own Ctrl+A does: every row where several may be selected, nothing new where one.
        list->selectAll();
    return true;
}

AlertSpec EditCommands::about(const std::string &version, const std::string &build) {
    // The project states no licence of its own, so its makers keep every right; the libraries
    // it is built on keep theirs.
    return {"About Corvane",
            "Corvane " + version + " (build " + build +
                ")\n\nRuns and follows conversations with command-line coding agents, on this "
                "computer or over ssh.\n\nLicence: © Corvane's makers, all rights reserved. "
                "Built with Qt (LGPL 3), libvterm (MIT), QCoro (MIT), cmark-gfm (BSD) and "
                "SQLite (public domain).",
            {"OK"}};
}

void EditCommands::showAbout(QWidget *window, const std::string &version,
                             const std::string &build) {
    const AlertSpec spec = about(version, build);
    auto *box = new QMessageBox(QMessageBox::Information, toQString(spec.title),
                                toQString(spec.body), QMessageBox::Ok, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

} // namespace corvane::ui
