// What the player says for --help and --version.
#include "platform/win32.h"

namespace {

// A raw literal: quotes and backslashes need no escapes, and each space and line break is kept as
// typed. The text starts right behind the opening parenthesis, so no blank line comes first, and
// ends with a line feed. A closing parenthesis directly followed by a double quote would end it
// early, so such text needs a delimiter of its own.
constexpr const char kUsage[] = R"(Usage: ZorvKP [FILE]
       ZorvKP --help | --version

Plays one movie at a time by frame number, in a video window of its own.
FILE is a path or a file:// URI. When a player is running already, FILE is
handed to it and this start ends.

Keys on the panel and on the picture (not inside an edit):
  Space, K            play / stop
  Right, .            one frame forward
  Left, ,             one frame back
  Home                to the range start
  End                 near the end
  [ and ]             speed down / up one tick
  Backspace           normal speed (1000)
  Up, Down            volume up / down one step
  F, double-click     the picture full screen and back (Esc leaves it)
  I                   range start at the frame on screen
  Shift+O             range end at the frame on screen
  Alt+X               clear the range
  Alt+0 .. Alt+5      screen mode 1/2, x 1, x 2, x 3, Max, Fix
  Ctrl+H              the full panel and back (or double-click the panel)
  O, Ctrl+O           open a file (the recent ones offered, Alt+R)
  Q, Ctrl+Q           close the player
  Tab, Shift+Tab      every control of the panel in turn
  S, Ctrl+S           save the picture on screen as a PNG (stops playing)
  Ctrl+C              copy PATH frame N (hh:mm:ss.mmm) to the clipboard
  A                   the next sound track
  V                   the next subtitle track, then none
  Menu, Shift+F10     the picture's menu (or right-click the picture): save, copy,
                      sound, subtitles, open, open recent

Pictures are saved at the movie's own size, without subtitles, as
NAME-FRAME.png in $XDG_PICTURES_DIR (or the folder user-dirs.dirs names),
else beside the movie; an existing file is never replaced (NAME-FRAME-2.png).
The counter's tip tells the frame's time, the frame rate and where the last
picture went. A subtitle file beside the movie with its name (.srt, .ass,
.vtt) is offered too. A movie dropped on the panel or the picture opens.

The Open dialog offers the last 10 movies opened, newest first, in its
Recent list (Alt+R, the arrows, Enter), and their folders among its places;
the picture's menu has them under "Open recent".
Opens by the dialog, FILE, a drop and the media remote count; a filer's
entries do not.

Settings: section [Config] of ZorvKP.cfg, shared with ZorvQRT, in
$XDG_CONFIG_HOME/zorv/ (~/.config/zorv/ when unset); a portable copy keeps
it beside the executable. Read at start, written at close. The recent
movies and folders: section [Recent], written at each open.

Qt's own options (-style Fusion, -platform xcb, ...) are Qt's; "--" ends
them.

Exit status: 0 after the panel has closed, when FILE was handed to a
running player, or after --help or --version; 1 when the player could not
start (no X display, for one).

The window protocol that lets scripts drive the player, and MPRIS2 on the
session bus (org.mpris.MediaPlayer2.ZorvKP): see the ZorvKP(1) manual.
)";

// The fields are filled by position, and swapping two of the strings would still compile. It has
// to stand above the registrar: within one source file, objects with dynamic initialisation are
// built in the order they are defined.
const ProgramInfo kInfo{"ZorvKP", ZORV_VERSION, "org.zorv.zorvkp", kUsage};

struct Registrar {
    // Only the address is passed, so kInfo sits at namespace scope, where it lives as long as the
    // program's other static objects.
    Registrar() { RegisterProgramInfo(&kInfo); }
};
// It exists for its constructor alone, which runs during static initialisation; without this
// object the usage text would not be registered from here.
const Registrar registrar;

} // namespace
