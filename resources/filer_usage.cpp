// What the filer says for --help and --version.
#include "platform/win32.h"

namespace {

// Holds the filer's help text and program record, and registers the record during static
// initialisation through the registrar at the end. The raw string keeps line breaks and
// indentation as typed, and starts right after the opening bracket so that no blank line comes
// first. A closing bracket directly followed by a double quote would end it early.
constexpr const char kUsage[] = R"(Usage: ZorvQRT [LIST]
       ZorvQRT --help | --version

Keeps a list of movies, loads and saves .QRT list files, starts ZorvKP and
feeds it one entry after another. LIST is a list file's path or a file://
URI. When a filer is running already, LIST is handed to it and this start
ends.

Keys:
  Enter               make the selected entry current (as a double-click)
  Delete              DELETE the selected entry
  Insert              INSERT
  Ctrl+Up, Ctrl+Down  move the entry up / down
  Ctrl+O, Ctrl+S      LOAD, SAVE
  Ctrl+P, F5          PLAY / STOP
  Shift+F10, Menu,    the window menu (record or clear the position);
  Alt+Space           a right click opens it too

Settings: section [ZorvQRT] of ZorvKP.cfg, shared with ZorvKP, in
$XDG_CONFIG_HOME/zorv/ (~/.config/zorv/ when unset); a portable copy keeps
it beside the executable. Read at start, written at close.

Qt's own options (-style Fusion, -platform xcb, ...) are Qt's; "--" ends
them.

Exit status: 0 after the window has closed, when LIST was handed to a
running filer, or after --help or --version; 1 when the filer could not
start (no X display, for one).

See the ZorvQRT(1) manual for the list format and the window protocol.
)";

// Defined above the registrar because objects in one file are initialised in order, so the record
// is ready when its address is passed on.
const ProgramInfo kInfo{"ZorvQRT", ZORV_VERSION, "org.zorv.zorvqrt", kUsage};

struct Registrar {
    Registrar() { RegisterProgramInfo(&kInfo); }
};
const Registrar registrar;

} // namespace
