// The floor of the pty figures: what the pseudo-terminal itself costs.
//   pty_peer line   writes one line, then waits for a key and ends
//   pty_peer echo   raw keyboard; each read is answered with one line
// Both wait in poll(2) like the programs do.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

void writeAll(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
        if (n <= 0) _exit(1);
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Blocks until input comes; false at its end.
bool readSome(std::string& bytes) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, -1) < 0) return true;
    char buffer[256];
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return false;
    bytes.assign(buffer, static_cast<std::size_t>(n));
    return true;
}

void rawKeyboard() {
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
    cfmakeraw(&modes);
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

}  // namespace

int main(int argc, char** argv) {
    bool echo = argc > 1 && std::strcmp(argv[1], "echo") == 0;
    rawKeyboard();
    writeAll("ZOLT 0.4 03/12/98 - Gestione semplice Biblioteca e utenti\r\n");
    std::string bytes;
    while (readSome(bytes)) {
        if (!echo) return 0;
        writeAll("\r" + bytes + "\r\n");
    }
    return 0;
}
