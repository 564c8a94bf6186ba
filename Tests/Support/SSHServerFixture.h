#pragma once

#include "CorvaneCore/Remote/Connection/SSHTransport.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "Support/Eventually.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <pwd.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace corvane::core::testing {

// OpenSSH's sshd on 127.0.0.1 on a free port, with a host key and a user key made here in a
// private temporary folder; ssh reaches it through a wrapper that gives ssh this folder's
// configuration, so nothing of the person's own ssh set-up takes part and nothing reaches
// another address. Works as root (sshd then needs its privilege-separation folder) and as a
// normal user (sshd runs unprivileged and admits only that user).
class SSHServer {
public:
    // A loopback port nothing listens on at the moment of asking.
    static int freePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }

    static constexpr const char *alias = "corvane-test";

    // A running server, or one that says in skipReason() why sshd cannot run here. Another
    // account than this process's own is admitted only when running as root; the test's home
    // and cache folders then belong to that account.
    static std::unique_ptr<SSHServer> start(std::string user = userName(),
                                            bool withStandIns = false) {
        auto server = std::unique_ptr<SSHServer>(new SSHServer());
        server->user_ = std::move(user);
        server->withStandIns_ = withStandIns;
        if (server->prepare())
            server->launch();
        return server;
    }

    bool isRunning() const { return pid_ > 0; }

    ~SSHServer() { stop(); }

    const std::filesystem::path &folder() const { return folder_; }
    // A short private folder for the control sockets.
    std::filesystem::path controlDirectory() const { return folder_ / "c"; }
    // The ssh program to give a transport: ssh with this folder's configuration.
    std::filesystem::path ssh() const { return folder_ / "ssh"; }
    // The same at ssh's own default log level, which prints its notices ("Shared connection
    // to … closed.") where the quiet configuration above hides them.
    std::filesystem::path sshAtDefaultLogLevel() const { return folder_ / "ssh-default-log"; }
    int port() const { return port_; }
    const std::string &skipReason() const { return skipReason_; }
    // Where a server started with stand-ins has the programs its sessions find first on their
    // PATH, before the system's own: a test puts a stand-in for a program there.
    std::filesystem::path standIns() const { return folder_ / "bin"; }

    SSHTransport transport(std::string destination = alias) const {
        SSHTransport transport;
        transport.executable = ssh();
        transport.destination = std::move(destination);
        transport.controlDirectory = controlDirectory();
        return transport;
    }

    // Forgets the server's host key, so that ssh meets it as unknown.
    void forgetHostKey() { std::ofstream(folder_ / "known_hosts", std::ios::trunc); }
    void trustHostKey() {
        std::ofstream(folder_ / "known_hosts", std::ios::trunc)
            << "[127.0.0.1]:" << port_ << " " << read(folder_ / "host_key.pub");
    }

    // Ends the server and every connection it serves, as when the computer goes away.
    void stop() {
        if (pid_ <= 0)
            return;
        killTree(pid_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    // The same server again, on the same port.
    bool restart() {
        stop();
        return launch();
    }

    static std::string userName() {
        if (const passwd *entry = ::getpwuid(::getuid()))
            return entry->pw_name;
        return "root";
    }

private:
    SSHServer() = default;

    static std::string read(const std::filesystem::path &path) {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    static bool run(std::vector<std::string> words) {
        std::vector<char *> argv;
        for (auto &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int failed = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0)
            return false;
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    bool listening() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool connected =
            ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }

    static std::vector<pid_t> childrenOf(pid_t parent) {
        std::vector<pid_t> children;
        for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const std::string stat = read(entry.path() / "stat");
            const auto close = stat.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream fields(stat.substr(close + 2));
            char state = 0;
            pid_t ppid = 0;
            fields >> state >> ppid;
            if (ppid == parent)
                children.push_back(std::stoi(name));
        }
        return children;
    }

    static void killTree(pid_t pid) {
        ::kill(pid, SIGSTOP);
        for (pid_t child : childrenOf(pid))
            killTree(child);
        ::kill(pid, SIGKILL);
    }

    bool prepare() {
        if (::access("/usr/sbin/sshd", X_OK) != 0 || ::access("/usr/bin/ssh-keygen", X_OK) != 0) {
            skipReason_ = "OpenSSH's sshd is not installed (scripts/setup installs it)";
            return false;
        }
        folder_ = temporary_.path();
        std::filesystem::create_directory(folder_ / "c");
        ::chmod((folder_ / "c").c_str(), 0700);
        std::filesystem::create_directory(folder_ / "home");
        ::chmod((folder_ / "home").c_str(), 0700);
        if (withStandIns_)
            std::filesystem::create_directory(standIns());
        if (user_ != userName()) {
            const passwd *entry = ::getpwnam(user_.c_str());
            if (::getuid() != 0 || !entry) {
                skipReason_ = "the account " + user_ + " cannot be served here";
                return false;
            }
            std::filesystem::create_directory(folder_ / "cache");
            for (const char *owned : {"home", "cache"})
                if (::chown((folder_ / owned).c_str(), entry->pw_uid, entry->pw_gid) != 0) {
                    skipReason_ = "the test's folders cannot be handed to " + user_;
                    return false;
                }
            ::chmod(folder_.c_str(), 0711);
        }
        if (::getuid() == 0) {
            // sshd refuses to start as root without its privilege-separation folder.
            ::mkdir("/run/sshd", 0755);
        }
        for (const char *key : {"host_key", "user_key"}) {
            if (!run({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f",
                      (folder_ / key).string()})) {
                skipReason_ = "ssh-keygen could not make a key";
                return false;
            }
        }
        std::filesystem::copy_file(folder_ / "user_key.pub", folder_ / "authorized_keys");
        ::chmod((folder_ / "authorized_keys").c_str(), 0600);
        // sshd reads the keys as the account it admits.
        if (const passwd *entry = ::getpwnam(user_.c_str()); entry && user_ != userName())
            ::chown((folder_ / "authorized_keys").c_str(), entry->pw_uid, entry->pw_gid);
        port_ = freePort();
        std::ofstream(folder_ / "sshd_config")
            << "ListenAddress 127.0.0.1\n"
            << "Port " << port_ << "\n"
            << "HostKey " << (folder_ / "host_key").string() << "\n"
            << "PidFile none\n"
            << "AuthorizedKeysFile " << (folder_ / "authorized_keys").string() << "\n"
            << "StrictModes no\n"
            << "UsePAM no\n"
            << "PasswordAuthentication no\n"
            << "KbdInteractiveAuthentication no\n"
            << "PubkeyAuthentication yes\n"
            << "PermitRootLogin prohibit-password\n"
            << "AllowUsers " << user_ << "\n"
            << "MaxSessions 10\n"
            // The "machine" is this account with a home of the test's own, so that what the
            // tests write there (agents' transcripts) never lands in the account's real home;
            // the application's runtime folder stays inside the test's folder too.
            << "SetEnv HOME=" << (folder_ / "home").string()
            << " XDG_CACHE_HOME=" << (folder_ / "cache").string()
            << (withStandIns_ ? " PATH=" + standIns().string() + ":/usr/local/bin:/usr/bin:/bin"
                              : std::string())
            << "\n"
            << "LogLevel ERROR\n";
        trustHostKey();
        std::ostringstream host;
        host << "Host " << alias << "\n"
             << "  HostName 127.0.0.1\n"
             << "  Port " << port_ << "\n"
             << "  User " << user_ << "\n"
             << "  IdentityFile " << (folder_ / "user_key").string() << "\n"
             << "  IdentitiesOnly yes\n"
             << "  UserKnownHostsFile " << (folder_ / "known_hosts").string() << "\n"
             << "  GlobalKnownHostsFile /dev/null\n"
             << "  StrictHostKeyChecking yes\n"
             << "  PasswordAuthentication no\n"
             << "  KbdInteractiveAuthentication no\n";
        std::ofstream(folder_ / "ssh_config") << host.str() << "  LogLevel ERROR\n";
        std::ofstream(folder_ / "ssh_config_default") << host.str();
        for (const auto &[wrapper, config] :
             {std::pair{ssh(), "ssh_config"},
              std::pair{sshAtDefaultLogLevel(), "ssh_config_default"}}) {
            std::ofstream(wrapper) << "#!/bin/sh\nexec /usr/bin/ssh -F '"
                                   << (folder_ / config).string() << "' \"$@\"\n";
            ::chmod(wrapper.c_str(), 0755);
        }
        return true;
    }

    bool launch() {
        std::vector<std::string> words{"/usr/sbin/sshd", "-D", "-e", "-f",
                                       (folder_ / "sshd_config").string()};
        std::vector<char *> argv;
        for (auto &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder_ / "sshd.log").c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int failed = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            pid_ = -1;
            skipReason_ = "sshd could not be started";
            return false;
        }
        // Wait for the listener (not a timing assertion: a start that never listens skips).
        bool stopped = false;
        const bool settled = corvane::testing::eventually(
            [&] {
                if (listening())
                    return true;
                int status = 0;
                stopped = ::waitpid(pid_, &status, WNOHANG) == pid_;
                return stopped;
            },
            std::chrono::seconds(5), std::chrono::milliseconds(25));
        if (stopped) {
            pid_ = -1;
            skipReason_ = "sshd stopped at once: " + read(folder_ / "sshd.log");
            return false;
        }
        if (settled)
            return true;
        skipReason_ = "sshd did not listen";
        stop();
        return false;
    }

    std::string user_;
    bool withStandIns_ = false;
    TemporaryFolder temporary_{TemporaryFolder::shortBase()};
    std::filesystem::path folder_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::string skipReason_;
};

// Starts a server for the test or skips it with the reason.
#define CORVANE_START_SSH_SERVER(server)                                                           \
    auto server = ::corvane::core::testing::SSHServer::start();                                    \
    if (!server->isRunning())                                                                      \
    GTEST_SKIP() << server->skipReason()

// The same for a server whose sessions find the test's stand-ins first.
#define CORVANE_START_SSH_SERVER_WITH_STAND_INS(server)                                            \
    auto server = ::corvane::core::testing::SSHServer::start(                                      \
        ::corvane::core::testing::SSHServer::userName(), true);                                    \
    if (!server->isRunning())                                                                      \
    GTEST_SKIP() << server->skipReason()

// The same for a server that admits another account.
#define CORVANE_START_SSH_SERVER_FOR(server, user)                                                 \
    auto server = ::corvane::core::testing::SSHServer::start(user);                                \
    if (!server->isRunning())                                                                      \
    GTEST_SKIP() << server->skipReason()

} // namespace corvane::core::testing
