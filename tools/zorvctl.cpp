// zorvctl: drives a running ZorvKP or ZorvQRT from a shell, through the
// same window calls the programs use on each other.
//
//   zorvctl click  (player|filer) ID     click control ID as a person would
//   zorvctl text   (player|filer) ID     print the text of control ID
//   zorvctl wait   (player|filer) [MS]   wait until the program's window exists
//   zorvctl close  (player|filer)        ask the program to close
#include "common/protocol.h"
#include "platform/win32.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The dialog that holds a program's controls: the player's panel itself,
// the filer's dialog inside its host window.
HWND FindDialog(const std::string& program) {
    if (program == "player") return FindWindowA(nullptr, PLAYER_TITLE);
    if (program == "filer") {
        HWND host = FindWindowA(FILER_CLASS, nullptr);
        return host ? GetWindow(host, GW_CHILD) : 0;
    }
    return 0;
}

// The layer makes relative arguments that name existing files absolute, so
// a word that happens to name a file here ("filer") comes back as a path.
std::string Word(const char* arg) {
    const char* slash = std::strrchr(arg, '/');
    return slash ? slash + 1 : arg;
}

int Usage() {
    std::fprintf(stderr, "usage: zorvctl click|text|wait|close player|filer [ID|MS]\n");
    return 2;
}

} // namespace

int WinMain(HINSTANCE, HINSTANCE, LPSTR cmdLine, int) {
    std::vector<std::string> args;
    for (char* tok = std::strtok(cmdLine, " "); tok; tok = std::strtok(nullptr, " "))
        args.push_back(Word(tok));
    if (args.size() < 2) return Usage();
    const std::string& verb = args[0];
    const std::string& program = args[1];
    int number = args.size() > 2 ? std::atoi(args[2].c_str()) : 0;

    if (verb == "wait") {
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(number ? number : 5000);
        while (!FindDialog(program)) {
            if (std::chrono::steady_clock::now() > deadline) return 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }
    HWND dlg = FindDialog(program);
    if (!dlg) {
        std::fprintf(stderr, "zorvctl: no running %s\n", program.c_str());
        return 1;
    }
    if (verb == "close") {
        HWND top = program == "filer" ? FindWindowA(FILER_CLASS, nullptr) : dlg;
        return PostMessageA(top, WM_CLOSE, 0, 0) ? 0 : 1;
    }
    if (args.size() < 3) return Usage();
    HWND control = GetDlgItem(dlg, number);
    if (!control) {
        std::fprintf(stderr, "zorvctl: no control %d\n", number);
        return 1;
    }
    if (verb == "click") return PostMessageA(control, BM_CLICK, 0, 0) ? 0 : 1;
    if (verb == "text") {
        char text[1024] = {};
        GetDlgItemTextA(dlg, number, text, sizeof text);
        std::printf("%s\n", text);
        return 0;
    }
    return Usage();
}
