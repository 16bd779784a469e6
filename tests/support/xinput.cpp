/*
 * Drives and inspects a desktop by building shell command lines for xdotool, xclip and ffmpeg and
 * reading back what they print. The window id that VisibleXWindow returns is what TypeKeys and
 * ClickAt take.
 */
#include "tests/support/xinput.h"

#include "tests/support/support.h"

#include <cstdlib>
#include <string>

namespace zorv::test {

std::string ShellWord(const std::string& s) {
    std::string q = "'";
    // Inside single quotes only a quote is special, so each one closes, escapes and reopens: a'b
    // becomes 'a'\''b'.
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string VisibleXWindow(const std::string& title, int timeoutMs) {
    const std::string search =
        "xdotool search --onlyvisible --name " + ShellWord("^" + title + "$") + " 2>/dev/null";
    std::string ids;
    // The last poll's output stays in ids; after a timeout it is empty, and so is the result.
    WaitFor([&] { return !(ids = CommandOutput(search)).empty(); }, timeoutMs, 50);
    return ids.substr(0, ids.find('\n'));
}

void TypeKeys(const std::string& xwindow, const std::string& keys) {
    // Without --sync the keys could reach the window that was active before.
    CommandOutput("xdotool windowactivate --sync " + xwindow + " >/dev/null 2>&1; xdotool key " +
                  "--delay 60 " + keys);
}

void ClickAt(const std::string& xwindow, int x, int y, int button) {
    CommandOutput("xdotool mousemove --sync --window " + xwindow + " " + std::to_string(x) + " " +
                  std::to_string(y) + " click " + std::to_string(button));
}

std::string ClipboardText() {
    return CommandOutput("xclip -o -selection clipboard 2>/dev/null");
}

double LumaPsnr(const std::string& a, const std::string& b) {
    const std::string out =
        CommandOutput("ffmpeg -nostdin -hide_banner -i " + ShellWord(a) + " -i " + ShellWord(b) +
                      " -lavfi '[0]format=gray[a];[1]format=gray[b];[a][b]psnr' -f null - 2>&1");
    // The 8 below is the length of "average:"; atof stops at the space after the number.
    const size_t at = out.find("average:");
    if (at == std::string::npos) return 0;
    if (out.compare(at + 8, 3, "inf") == 0) return 100;
    return std::atof(out.c_str() + at + 8);
}

bool ExtractPicture(const std::string& movie, int n, const std::string& out) {
    // The backslash keeps the comma from ending the select filter.
    const std::string cmd = "ffmpeg -nostdin -loglevel error -y -i " + ShellWord(movie) +
                            " -vf 'select=eq(n\\," + std::to_string(n) + ")' -frames:v 1 " +
                            ShellWord(out);
    return std::system(cmd.c_str()) == 0;
}

} // namespace zorv::test
