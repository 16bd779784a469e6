// The filer's state record and the operations its parts share.
#pragma once

#include "filer/entry.h"
#include "platform/win32.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace zorv::filer {

constexpr int FILER_PATH_SIZE = 1024;

enum SeqState : int {
    SEQ_IDLE = 0,
    SEQ_START_REQUESTED = 1,
    SEQ_PLAYING = 2,
    SEQ_STOP_REQUESTED = 3,
};

constexpr int PATH_FORM_BARE = 0;
constexpr int PATH_FORM_FULL = 1;

// An entry holds a path of the list whole.
static_assert(ENTRY_SIZE == FILER_PATH_SIZE);

// What a drop still has to add (playlist.cpp).
struct DropWork;

// One per process; every filer part reaches it through Filer().
struct FilerState {
    HINSTANCE instance = nullptr;
    HWND host = 0;
    HWND dlg = 0;

    char listPath[FILER_PATH_SIZE] = {};
    char listDirectory[FILER_PATH_SIZE] = {};
    char listName[FILER_PATH_SIZE] = {};

    // Playlist model.
    int entryCount = 0;
    int currentNumber = 0; // 1-based, 0 for none
    int pathForm = PATH_FORM_BARE;
    // How the list last loaded was written (ListEncoding), for SAVE.
    int listEncoding = 0;
    // What the lists an entry came from said of it (titles, lengths, the
    // bytes its name was read as), by its name: entries that share a name
    // share it. Only entries from other players' lists or other encodings
    // have any.
    std::map<std::string, EntryInfo, std::less<>> entryInfo;
    // Counts loads, so that a dialog open across one knows the list is another.
    unsigned listGeneration = 0;
    // A drop of folders being walked, a step at each DROP_TIMER tick.
    std::shared_ptr<DropWork> drop;

    // Sequencer.
    int seqState = SEQ_IDLE;
    int launchAttempts = 0;
    HWND playerWindow = 0;
    // A started player is waited for with LAUNCH_WAIT_TIMER while its
    // process runs, before any next attempt.
    bool launchWaiting = false;
    int launchWaitTicks = 0;
    HANDLE launchProcess = nullptr;
    // The process of the player last handed an entry, watched with
    // PLAYER_WATCH_TIMER so that its end is noticed.
    HANDLE playerProcess = nullptr;
    DWORD playerPid = 0;
    // Entries that failed one after another since the last open: a whole
    // pass of them ends the playing.
    int failedInARow = 0;

    // Settings.
    char settingsPath[FILER_PATH_SIZE] = {};
    int savedPositionFlag = 0;
    LONG savedLeft = 0, savedTop = 0;

    // The one record for every file dialog of the filer.
    OPENFILENAMEA ofn = {};
};

FilerState& Filer();
void ResetFiler(); // back to the values at process start (tests)

// Shell (shell.cpp).
LRESULT HostWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR FilerDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
bool RegisterHostClass(HINSTANCE inst);
HWND CreateHostWindow(HINSTANCE inst); // runs the window creation steps

// Keys (keys.cpp): WM_VKEYTOITEM of the list (-2 used, -1 the list's) and
// WM_KEYDOWN of the dialog (TRUE used).
INT_PTR OnListKey(HWND dlg, WPARAM vk);
BOOL OnFilerKey(HWND dlg, WPARAM vk);
// The list's tip, which also names it for a screen reader.
void NameTheList(HWND dlg);

// Settings (settings.cpp).
void LoadFilerSettings(HWND dlg);
void SaveFilerSettings(HWND dlg);
void RecordPosition(HWND host); // IDM_POSITION_RECORD
void ClearPosition();           // IDM_POSITION_CLEAR

// Playlist model and editing (playlist.cpp).
void MarkEntry(int n, const char* mark);
void RecountEntries();
bool MakeEntry(const char* path, char* entry, int size); // false: does not fit
void ShowCounter(HWND dlg);                              // "current / count" of the state record
void OnListCommand(HWND dlg, int id, int code);          // IDC_LIST, IDC_ADD to IDC_DOWN
void OnDropFiles(HWND dlg, HDROP drop);
// The path an entry's name is played from: a full path or a stream as it
// stands, a bare name or a sub-path below the list directory.
std::string PlayedPath(std::string_view name);
// A dropped folder is walked a step at a time, so that a long walk shows
// its progress in the counter and Esc stops it (what it added stays).
constexpr UINT_PTR DROP_TIMER = 3;
constexpr UINT DROP_STEP_MS = 10; // between steps, for input and other processes
constexpr int DROP_FOLDER_DEPTH = 16;
void OnDropTimer(HWND dlg);
bool StopDropWalk(HWND dlg); // false when no walk was going on

// List files (listfile.cpp).
bool LoadListFile(const char* path);
bool SaveListFile(const char* path);
void OnLoadCommand(HWND dlg);
void OnSaveCommand(HWND dlg);

// Sequencer (sequencer.cpp).
constexpr UINT_PTR LAUNCH_WAIT_TIMER = 1; // WM_TIMER of the filer dialog
constexpr UINT LAUNCH_WAIT_STEP_MS = 50;
// A started player is waited for while its process runs, however slow it
// is to show its window; one that ends without a window is a failed start
// at once.
constexpr int LAUNCH_ATTEMPTS_MAX = 10;
// A running player that does not answer is asked again this often.
constexpr UINT KNOWN_PLAYER_WAIT_MS = 250;
constexpr UINT_PTR PLAYER_WATCH_TIMER = 2;
constexpr UINT PLAYER_WATCH_MS = 500;
void OnPlayCommand(HWND dlg);
void OnLoopCommand(HWND dlg); // the LOOP box changed: the player hears of it
void OnDeferredAction(HWND dlg, WPARAM code);
void OnRemoteControl(HWND dlg, WPARAM code);
void OnSequencerTimer(HWND dlg, UINT_PTR id); // the wait for a started player, the watch
void OnFilerTimer(HWND dlg, UINT_PTR id);     // shell.cpp: each timer to its part

} // namespace zorv::filer
