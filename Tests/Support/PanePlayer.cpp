// The program in a tmux pane that the pane-against-tmux checks drive: it prints what it is handed
// and, whenever its terminal's size changes, redraws the way the agents' screens do.
//
//   pane-player <commands>
//
// `commands` is a FIFO of records: a kind byte, a payload length (four bytes, little-endian) and
// the payload.
//   'p'  print the payload as it is
//   'f'  the lines (payload, split at line feeds) a redraw puts above its input box
//   'd'  how a size change redraws (payload's first byte): 0 not at all; 1 as Claude Code does,
//        the screen's rows erased from the top and everything drawn again, ending in a line
//        feed that may scroll; 2 as a log-update renderer does, the last frame's rows erased
//        upwards from the cursor and the frame drawn again in their place
//   'm'  a mark (payload: its number): the pane's title becomes "mark-N-CxR", where CxR is the
//        size the program last drew for, and again after every later redraw, so that whoever
//        reads the title knows the program has printed everything before the mark and redrawn
//        for that size. A CAN goes first, so that a sequence left open does not swallow it.
//   'r'  replaying: from now on what is printed reaches the terminal byte for byte (no line feed
//        becomes a carriage return and line feed), and a mark comes without the CAN, so that it
//        cancels nothing of what is replayed
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

int wakePipe[2] = {-1, -1};

void noteResize(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!write(wakePipe[1], &byte, 1);
    errno = saved;
}

void writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            _exit(3);
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

struct Size {
    int columns = 0;
    int rows = 0;
    bool operator==(const Size &) const = default;
};

Size terminalSize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0)
        return {};
    return {size.ws_col, size.ws_row};
}

std::string rule(int columns) {
    std::string out;
    for (int i = 0; i < columns; ++i)
        out += "\u2500";
    return out;
}

class Player {
public:
    void print(std::string_view bytes) { writeAll(bytes); }

    void setLines(std::string_view text) {
        lines_.clear();
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            lines_.emplace_back(text.substr(start, end - start));
            start = end + 1;
        }
    }

    void setMode(int mode) { mode_ = mode; }

    void replay() {
        replaying_ = true;
        termios modes{};
        if (tcgetattr(STDOUT_FILENO, &modes) == 0) {
            modes.c_oflag &= static_cast<tcflag_t>(~OPOST);
            tcsetattr(STDOUT_FILENO, TCSANOW, &modes);
        }
    }

    void mark(std::string_view number) {
        mark_ = number;
        title();
    }

    // The terminal may have changed size: redraw for the new one.
    void resized() {
        const Size now = terminalSize();
        if (now == drawn_)
            return;
        if (mode_ == 1)
            redrawWhole(now);
        else if (mode_ == 2)
            redrawFrame(now);
        drawn_ = now;
        if (!mark_.empty())
            title();
    }

    void start() { drawn_ = terminalSize(); }

private:
    // The input box under the lines, as the agents draw it.
    std::vector<std::string> frame(const Size &size) const {
        std::vector<std::string> rows = lines_;
        rows.push_back("\x1b[38;5;244m" + rule(size.columns) + "\x1b[39m");
        rows.push_back("\u276f\u00a0\x1b[7m \x1b[27m");
        rows.push_back("\x1b[38;5;244m" + rule(size.columns) + "\x1b[39m");
        rows.push_back(
            "\x1b[3G\x1b[38;5;220m\u23f5\u23f5\x1b[6Gauto\x1b[11Gmode\x1b[16Gon\x1b[39m");
        return rows;
    }

    void redrawWhole(const Size &size) {
        std::string out = "\x1b[H";
        for (int row = 0; row < size.rows; ++row)
            out += "\x1b[2K\x1b[1B";
        out += "\x1b[H";
        for (const std::string &row : frame(size))
            out += row + "\r\n";
        // Back onto the input line, after its prompt.
        out += "\x1b[2C\x1b[3A";
        writeAll(out);
        frameRows_ = 0;
    }

    void redrawFrame(const Size &size) {
        std::string out;
        for (int row = 1; row < frameRows_; ++row)
            out += "\x1b[2K\x1b[1A";
        if (frameRows_ > 0)
            out += "\x1b[2K\x1b[G";
        const std::vector<std::string> rows = frame(size);
        for (std::size_t row = 0; row < rows.size(); ++row)
            out += rows[row] + (row + 1 < rows.size() ? "\r\n" : "");
        writeAll(out);
        frameRows_ = static_cast<int>(rows.size());
    }

    void title() {
        writeAll(std::string(replaying_ ? "" : "\x18") + "\x1b]2;mark-" + mark_ + "-" +
                 std::to_string(drawn_.columns) + "x" + std::to_string(drawn_.rows) + "\x07");
    }

    std::vector<std::string> lines_;
    int mode_ = 0;
    bool replaying_ = false;
    std::string mark_;
    Size drawn_;
    int frameRows_ = 0;
};

// Reads exactly `length` bytes; false at the end of the commands.
bool readExactly(int fd, char *into, std::size_t length) {
    while (length > 0) {
        const ssize_t got = read(fd, into, length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pane-player <commands>\n");
        return 2;
    }
    // Read and write, so that the FIFO never reads as ended while the driver reopens it.
    const int commands = open(argv[1], O_RDWR | O_CLOEXEC);
    if (commands < 0 || pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return 2;
    // What is typed into the pane is not echoed onto it.
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) == 0) {
        modes.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
        tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    }
    struct sigaction action {};
    action.sa_handler = noteResize;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, nullptr);

    Player player;
    player.start();
    for (;;) {
        pollfd watched[2] = {{commands, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 3;
        }
        if (watched[1].revents & POLLIN) {
            char drained[64];
            while (read(wakePipe[0], drained, sizeof drained) > 0) {
            }
            player.resized();
        }
        if (!(watched[0].revents & (POLLIN | POLLHUP)))
            continue;
        char header[5];
        if (!readExactly(commands, header, sizeof header))
            return 0;
        std::uint32_t length = 0;
        for (int i = 4; i >= 1; --i)
            length = (length << 8) | static_cast<unsigned char>(header[i]);
        std::string payload(length, '\0');
        if (!readExactly(commands, payload.data(), length))
            return 0;
        switch (header[0]) {
        case 'p':
            player.print(payload);
            break;
        case 'f':
            player.setLines(payload);
            break;
        case 'd':
            player.setMode(payload.empty() ? 0 : static_cast<unsigned char>(payload[0]) % 3);
            break;
        case 'r':
            player.replay();
            break;
        case 'm':
            // A size change that came before the mark is drawn before it.
            player.resized();
            player.mark(payload);
            break;
        default:
            break;
        }
    }
}
