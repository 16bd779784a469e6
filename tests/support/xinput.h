// A person's input through the X server (xdotool), and what the desktop
// holds (the clipboard, the screen), for the tests under the display.
#pragma once

#include <string>

namespace zorv::test {

// A word for a shell command line: quoted, any quote inside escaped.
std::string ShellWord(const std::string& s);

// The X id of the visible window titled exactly title, waited for; "" when
// none comes within timeoutMs.
std::string VisibleXWindow(const std::string& title, int timeoutMs = 15000);

// Activates the window, then types keys (xdotool key names) as a keyboard.
void TypeKeys(const std::string& xwindow, const std::string& keys);

// Clicks button at (x, y) in the window's own coordinates.
void ClickAt(const std::string& xwindow, int x, int y, int button = 1);

// The desktop's clipboard (the CLIPBOARD selection) as text.
std::string ClipboardText();

// The average PSNR of the luma of two pictures of the same size (ffmpeg),
// 0 when they cannot be compared; identical pictures read as 100.
double LumaPsnr(const std::string& a, const std::string& b);

// Picture n (0 upwards, in presentation order) of a movie, as ffmpeg decodes
// it at full size, saved as a PNG at out.
bool ExtractPicture(const std::string& movie, int n, const std::string& out);

} // namespace zorv::test
