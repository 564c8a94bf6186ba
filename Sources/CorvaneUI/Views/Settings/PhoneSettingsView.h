#pragma once

class QWidget;

namespace corvane::ui {

class AppSettings;
class PhoneConsole;

// The settings window's Claude App tab. The console, once start-up has made it, may be absent.
namespace PhoneSettingsView {

QWidget *make(AppSettings &settings, PhoneConsole *phone, QWidget *parent);

} // namespace PhoneSettingsView

} // namespace corvane::ui
