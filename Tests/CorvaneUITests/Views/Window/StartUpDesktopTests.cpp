// What the started application takes from the desktop: its dark or light, the application it
// would open a file with, and the settings the usage report and the session preview read.
#include "Views/Window/FrontSession.h"
#include "Views/Window/StartedApplication.h"

#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/App/Updates/AppUpdates.h"
#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Files/Workspace/EditorTabs.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ThemeColors.h"
#include "CorvaneUI/Platform/Appearance.h"
#include "CorvaneUI/Runner/ConsoleRuns.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/Terminal/ThemeModel.h"
#include "CorvaneUI/Views/Terminal/CorvaneTerminalView.h"
#include "CorvaneUI/Views/Workspace/SessionStandInView.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowPreview.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QLabel>
#include <QMimeDatabase>
#include <QProcess>

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace corvane::ui {
namespace {

using testing::frontSessionTerminal;
using testing::StartedApplication;

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");

// A session bus of the test's own, made the process's session bus before anything asks for one.
struct PrivateSessionBus {
    QProcess daemon;
    QString address;

    PrivateSessionBus() {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted(5000))
            return;
        while (!daemon.canReadLine() && daemon.waitForReadyRead(5000)) {
        }
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }
    ~PrivateSessionBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("corvane-test-portal"));
        daemon.kill();
        daemon.waitForFinished(5000);
    }
};

// The desktop's settings portal, answering the colour scheme it is told over the older Read (as
// the portals of many desktops in use still do) and, when it knows it, ReadOne, and telling of
// each change.
class SettingsPortal : public QDBusVirtualObject {
public:
    SettingsPortal(const QString &address, unsigned scheme, bool knowsReadOne)
        : connection_(
              QDBusConnection::connectToBus(address, QStringLiteral("corvane-test-portal"))),
          scheme_(scheme), knowsReadOne_(knowsReadOne) {
        registered = connection_.registerVirtualObject(portalPath, this) &&
                     connection_.registerService(portalService);
    }

    void change(unsigned scheme) {
        scheme_ = scheme;
        QDBusMessage changed = QDBusMessage::createSignal(portalPath, portalSettings,
                                                          QStringLiteral("SettingChanged"));
        changed << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
                << QVariant::fromValue(QDBusVariant(scheme));
        connection_.send(changed);
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.interface() != portalSettings)
            return false;
        const QVariant value = QVariant::fromValue(QDBusVariant(scheme_));
        if (message.member() == QStringLiteral("ReadOne") && knowsReadOne_)
            connection.send(message.createReply(value));
        else if (message.member() == QStringLiteral("Read"))
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        else
            return false;
        return true;
    }
    QString introspect(const QString &) const override {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.portal.Settings\">"
            "<method name=\"ReadOne\"><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"s\" direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>"
            "<method name=\"Read\"><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"s\" direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>"
            "<signal name=\"SettingChanged\"><arg type=\"s\"/><arg type=\"s\"/><arg type=\"v\"/>"
            "</signal></interface>");
    }

    bool registered = false;

private:
    QDBusConnection connection_;
    unsigned scheme_;
    bool knowsReadOne_;
};

bool hasTmux() {
    return ::access("/usr/bin/tmux", X_OK) == 0;
}

TerminalTheme systemTheme(bool dark) {
    return ThemeLibrary({}, ThemeChoice::systemDefault(), {}, {}, {})
        .resolve(ThemeChoice::systemDefault(), dark);
}

// With the theme that matches the system, a terminal takes the desktop's dark or light: from
// the settings portal at start, though the palette is light, and at every change the portal
// tells of; and from the palette once the portal has no preference.
TEST(StartUpDesktop, TerminalsFollowTheDesktopsDarkOrLightFromThePortalAndThePalette) {
    if (!hasTmux())
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    PrivateSessionBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon (scripts/setup installs it)";
    SettingsPortal portal(bus.address, 1, false);
    ASSERT_TRUE(portal.registered);
    if (!QDBusConnection::sessionBus().interface()->isServiceRegistered(portalService))
        GTEST_SKIP() << "this process opened its session bus before the test: run it alone";
    ASSERT_FALSE(Appearance::isDark(std::nullopt, QGuiApplication::palette()))
        << "the palette is light";
    ASSERT_NE(systemTheme(true).background, systemTheme(false).background);

    StartedApplication app;
    app.useStandInAgent();
    ASSERT_TRUE(app.start());
    ThemeModel *themes = app.scenes->runner()->views().themes();
    ASSERT_NE(themes, nullptr);
    EXPECT_TRUE(app.waitFor([&] { return themes->systemIsDark(); }, 10'000))
        << "the portal's dark is seen at start";
    CorvaneTerminalView *terminal = frontSessionTerminal(app, app.root / "work" / "lit");
    ASSERT_NE(terminal, nullptr);
    auto shows = [&](bool dark) {
        return app.waitFor(
            [&] { return terminal->terminalPalette().background == systemTheme(dark).background; },
            10'000);
    };
    EXPECT_TRUE(shows(true)) << "dark at start";

    portal.change(2);
    EXPECT_TRUE(shows(false)) << "the desktop turned light";
    portal.change(1);
    EXPECT_TRUE(shows(true)) << "and dark again";
    portal.change(0);
    EXPECT_TRUE(shows(false)) << "no preference: the light palette decides";
    const QPalette light = QGuiApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    EXPECT_TRUE(shows(true)) << "the palette turned dark";
    QApplication::setPalette(light);
    EXPECT_TRUE(shows(false));
}

// Where a link clicked in a session's terminal leads, for files outside the session's folder,
// by the application the person's desktop opens each with: a terminal or an installer only
// reveals the file, a text editor's file opens in our editor, a viewer gets its file.
TEST(StartUpDesktop, AClickedFileLinkThatWouldRunIsRevealedInsteadOfOpened) {
    if (!hasTmux())
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    StartedApplication app;
    app.useStandInAgent();
    const auto downloads = app.home / "Downloads";
    std::filesystem::create_directories(downloads);
    std::ofstream(downloads / "setup.py") << "print('installing')\n";
    std::ofstream(downloads / "build") << "#!/bin/sh\necho building\n";
    std::filesystem::permissions(downloads / "build", std::filesystem::perms::owner_all);
    std::ofstream(downloads / "notes.txt") << "notes\n";
    std::ofstream(downloads / "photos.zip", std::ios::binary)
        << std::string("PK\x03\x04\x14\0\0\0\0\0", 10);
    std::ofstream(downloads / "tool.deb", std::ios::binary) << std::string("!<arch>\n\0\1", 10);
    const QMimeDatabase types;
    auto typeOf = [&](const char *name) {
        return types.mimeTypeForFile(QString::fromStdString((downloads / name).string()))
            .name()
            .toStdString();
    };
    const auto applications = app.home / ".local" / "share" / "applications";
    std::filesystem::create_directories(applications);
    for (const char *id : {"org.gnome.Terminal.desktop", "org.gnome.TextEditor.desktop",
                           "org.gnome.FileRoller.desktop", "gdebi.desktop"})
        std::ofstream(applications / id) << "[Desktop Entry]\nType=Application\nExec=true\n";
    std::filesystem::create_directories(app.home / ".config");
    std::ofstream(app.home / ".config" / "mimeapps.list")
        << "[Default Applications]\n"
        << typeOf("setup.py") << "=org.gnome.Terminal.desktop\n"
        << typeOf("build") << "=org.gnome.TextEditor.desktop\n"
        << typeOf("notes.txt") << "=org.gnome.TextEditor.desktop\n"
        << typeOf("photos.zip") << "=org.gnome.FileRoller.desktop\n"
        << typeOf("tool.deb") << "=gdebi.desktop\n";
    std::vector<core::FileLink::Destination> outside;
    app.carryOutside = [&](const core::FileLink::Destination &destination) {
        outside.push_back(destination);
        return true;
    };
    ASSERT_TRUE(app.start());
    CorvaneTerminalView *terminal = frontSessionTerminal(app, app.root / "work" / "proj");
    ASSERT_NE(terminal, nullptr);
    WorkspaceFiles &files = app.primary().files();
    using D = core::FileLink::Destination;
    struct Case {
        const char *name;
        D expected;
    };
    for (const Case &c : {
             Case{"setup.py", D{D::Reveal{downloads / "setup.py"}}},
             Case{"tool.deb", D{D::Reveal{downloads / "tool.deb"}}},
             Case{"photos.zip", D{D::DefaultApp{downloads / "photos.zip"}}},
             Case{"build", D{D::Editor{downloads / "build", std::nullopt}}},
             Case{"notes.txt", D{D::Editor{downloads / "notes.txt", std::nullopt}}},
         }) {
        outside.clear();
        const std::string path = (downloads / c.name).string();
        EXPECT_TRUE(terminal->openLink(path)) << c.name;
        const auto &request = files.editorTabs().openRequest();
        const bool edited = request && request->file.path == path;
        if (std::holds_alternative<D::Editor>(c.expected.value)) {
            EXPECT_TRUE(edited) << c.name << " opens in the editor";
            EXPECT_TRUE(outside.empty()) << c.name;
        } else {
            EXPECT_FALSE(edited) << c.name;
            EXPECT_EQ(outside, std::vector<D>{c.expected}) << c.name;
        }
    }
}

// The report that goes with update checks says whether the phone console is on, as the setting
// is at the time it is made.
TEST(StartUpDesktop, TheUsageReportSaysWhetherThePhoneConsoleIsOn) {
    StartedApplication app;
    ASSERT_TRUE(app.start());
    auto phone = [&]() -> std::string {
        const UsageReport report = app.appUpdates().preview();
        for (const auto &parameter : report.details.value_or(std::vector<UsageReport::Parameter>{}))
            if (parameter.key == "phone")
                return parameter.displayValue;
        return "(none)";
    };
    ASSERT_TRUE(app.settings().phoneConsole()) << "on in a new installation";
    EXPECT_EQ(phone(), "On");
    app.settings().setPhoneConsole(false);
    EXPECT_EQ(phone(), "Off");
}

// The preview of a conversation without a terminal draws the person's turns in the terminal's
// foreground brought towards white or black, and the agent's in the foreground itself.
TEST(StartUpDesktop, ThePreviewDrawsThePersonsTurnsInTheEmphasisedColour) {
    StartedApplication app;
    const auto folder = app.root / "work" / "read";
    app.writeConversation(folder, "0000000b-2222-4222-8222-222222222222",
                          std::chrono::system_clock::now() - std::chrono::hours(2));
    ASSERT_TRUE(app.start());
    AppModel &model = app.primary();
    model.context().welcome->finish();
    ASSERT_TRUE(app.waitFor([&] { return model.browser().rows().size() == 1; }));
    const SessionSummary session = model.browser().rows().front();
    model.opening().open(session, true);
    // The workspace shows the stand-in once the session is in front.
    SessionStandInView *standIn = nullptr;
    ASSERT_TRUE(app.waitFor([&] {
        for (QWidget *widget : app.primaryWindow()->findChildren<QWidget *>())
            if (auto *found = dynamic_cast<SessionStandInView *>(widget))
                standIn = found;
        return standIn && standIn->turnLabels().size() == 2;
    })) << (standIn ? standIn->turnLabels().size() : 0)
        << " turns shown";
    const TerminalAppearance appearance = app.scenes->runner()->views().terminalAppearance(session);
    ASSERT_NE(appearance.emphasisedForeground(), appearance.foreground);
    const auto labels = standIn->turnLabels();
    auto ink = [](const QLabel *label) { return label->palette().color(QPalette::WindowText); };
    EXPECT_EQ(ink(labels[0]), colorOf(appearance.emphasisedForeground())) << "the person's turn";
    EXPECT_EQ(ink(labels[1]), colorOf(appearance.foreground)) << "the agent's turn";
}

// Long replies in a wide window, more than it shows at once: each turn is as tall as its text
// wrapped to the width it is drawn at, which its greatest width keeps below the pane's, so that no
// last line is cut off.
TEST(StartUpDesktop, ThePreviewsTurnsAreTallEnoughForTheirWrappedText) {
    StartedApplication app;
    const auto folder = app.root / "work" / "read";
    std::string reply;
    for (int word = 0; word < 160; ++word)
        reply += (word % 7 == 0 ? "refactor " : "login ");
    app.writeConversation(folder, "0000000c-2222-4222-8222-222222222222",
                          std::chrono::system_clock::now() - std::chrono::hours(2), reply, 12);
    ASSERT_TRUE(app.start());
    AppModel &model = app.primary();
    model.context().welcome->finish();
    ASSERT_TRUE(app.waitFor([&] { return model.browser().rows().size() == 1; }));
    app.primaryWindow()->resize(1600, 1000);
    model.opening().open(model.browser().rows().front(), true);
    SessionStandInView *standIn = nullptr;
    ASSERT_TRUE(app.waitFor([&] {
        for (QWidget *widget : app.primaryWindow()->findChildren<QWidget *>())
            if (auto *found = dynamic_cast<SessionStandInView *>(widget))
                standIn = found;
        return standIn && standIn->turnLabels().size() >= 2;
    }));
    QApplication::processEvents();
    for (const QLabel *label : standIn->turnLabels()) {
        ASSERT_LT(label->width(), label->parentWidget()->width()) << "drawn narrower than the pane";
        EXPECT_GE(label->height(), label->heightForWidth(label->width()))
            << label->text().left(40).toStdString();
    }
}

// The welcome pane's count of found sessions stands on one line while the pane has the room,
// and wraps only in a pane narrower than it.
TEST(StartUpDesktop, TheWelcomeCountTakesOneLineWhereItFits) {
    StartedApplication app;
    // "10 sessions in 10 folders": long enough for a wrapped label's own hint to break it.
    for (int n = 0; n < 10; ++n)
        app.writeConversation(app.root / "work" / ("read" + std::to_string(n)),
                              "0000000d-2222-4222-8222-2222222222" + std::to_string(10 + n),
                              std::chrono::system_clock::now() - std::chrono::hours(2 + n));
    ASSERT_TRUE(app.start());
    app.primaryWindow()->resize(1400, 900);
    QLabel *count = nullptr;
    ASSERT_TRUE(app.waitFor([&] {
        count = app.primaryWindow()->findChild<QLabel *>(QStringLiteral("welcomeSubtitle"));
        return count && count->isVisible() &&
               count->text() == QStringLiteral("10 sessions in 10 folders");
    }));
    QApplication::processEvents();
    const int line = count->fontMetrics().lineSpacing();
    EXPECT_GE(count->width(), count->fontMetrics().horizontalAdvance(count->text()))
        << count->text().toStdString();
    EXPECT_LT(count->height(), 2 * line) << count->text().toStdString();
}

} // namespace
} // namespace corvane::ui
