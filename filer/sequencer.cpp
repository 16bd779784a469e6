// The playback sequencer: plays the list through the player, entry after
// entry, starting the player when it is not running.
#include "common/deferred.h"
#include "common/paths.h"
#include "common/protocol.h"
#include "filer/filer.h"
#include "filer/ids.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace zorv::filer {

namespace {

// The label of IDC_PLAY shows the state.
constexpr const char* STATE_LABEL[] = {"PLAY", "    ", "STOP", "    "};

constexpr const char* LAUNCH_FAILED_TEXT = "ZorvKPが起動できません。";
constexpr const char* LAUNCH_FAILED_TITLE = "ZorvQRT Error";

void SetState(HWND dlg, int state) {
    Filer().seqState = state;
    SetDlgItemTextA(dlg, IDC_PLAY, STATE_LABEL[state]);
}

void GoIdle(HWND dlg) {
    SetState(dlg, SEQ_IDLE);
}

HWND FindPlayer() {
    Filer().playerWindow = FindWindowA(nullptr, PLAYER_TITLE);
    return Filer().playerWindow;
}

bool CurrentEntryExists(HWND dlg) {
    int n = Filer().currentNumber;
    LRESULT count = SendDlgItemMessageA(dlg, IDC_LIST, LB_GETCOUNT, 0, 0);
    return n > 0 && n <= count;
}

std::string PlayerExecutable() {
    char self[FILER_PATH_SIZE] = {};
    GetModuleFileNameA(Filer().instance, self, sizeof self);
    return DirectoryPart(self) + "/" + PLAYER_EXE;
}

void StopWaiting(HWND dlg) {
    FilerState& f = Filer();
    KillTimer(dlg, LAUNCH_WAIT_TIMER);
    f.launchWaiting = false;
    if (f.launchProcess) CloseHandle(f.launchProcess);
    f.launchProcess = nullptr;
}

// A start that failed: the next attempt follows at once, the tenth failure
// gives the box.
void StartFailed(HWND dlg) {
    if (Filer().launchAttempts < LAUNCH_ATTEMPTS_MAX) {
        PostDeferredAction(dlg, ACT_PLAY_CURRENT);
        return;
    }
    MessageBoxA(dlg, LAUNCH_FAILED_TEXT, LAUNCH_FAILED_TITLE, MB_OK);
    GoIdle(dlg);
}

// The start returns at once here, so the started process is watched on
// the timer until its window shows, it ends, or the wait runs out.
void StartPlayer(HWND dlg) {
    FilerState& f = Filer();
    std::string exe = PlayerExecutable();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    ++f.launchAttempts;
    if (!CreateProcessA(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        StartFailed(dlg);
        return;
    }
    f.launchProcess = started.hProcess;
    f.launchWaiting = true;
    SetTimer(dlg, LAUNCH_WAIT_TIMER, LAUNCH_WAIT_STEP_MS, nullptr);
}

void ForgetPlayer(HWND dlg) {
    FilerState& f = Filer();
    KillTimer(dlg, PLAYER_WATCH_TIMER);
    if (f.playerProcess) CloseHandle(f.playerProcess);
    f.playerProcess = nullptr;
    f.playerPid = 0;
}

// The process behind the player window is watched from the hand-off on, so
// that a player that is killed or crashes does not leave "STOP" standing.
void WatchPlayer(HWND dlg, HWND player) {
    FilerState& f = Filer();
    DWORD pid = 0;
    GetWindowThreadProcessId(player, &pid);
    if (f.playerProcess && pid == f.playerPid) return;
    ForgetPlayer(dlg);
    f.playerProcess = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!f.playerProcess) return;
    f.playerPid = pid;
    SetTimer(dlg, PLAYER_WATCH_TIMER, PLAYER_WATCH_MS, nullptr);
}

void TellLoop(HWND dlg, HWND player) {
    const bool loop = IsDlgButtonChecked(dlg, IDC_LOOP) == BST_CHECKED;
    PostMessageA(player, WM_REMOTE_CONTROL, loop ? RC_LOOP_ON : RC_LOOP_OFF, dlg);
}

bool KnownPlayerRuns() {
    FilerState& f = Filer();
    return f.playerProcess && WaitForSingleObject(f.playerProcess, 0) == WAIT_TIMEOUT;
}

void HandOff(HWND dlg) {
    FilerState& f = Filer();
    // A started player is still being waited for: the wait hands over.
    if (f.launchWaiting) return;
    HWND player = FindPlayer();
    // A player that runs but did not answer the search (stopped, or busy
    // opening a file on a sleeping disk) is waited for, never doubled.
    if (!player && KnownPlayerRuns()) {
        f.launchWaiting = true;
        SetTimer(dlg, LAUNCH_WAIT_TIMER, KNOWN_PLAYER_WAIT_MS, nullptr);
        return;
    }
    if (!player) {
        ForgetPlayer(dlg);
        StartPlayer(dlg);
        return;
    }
    char entry[FILER_PATH_SIZE] = {};
    if (f.currentNumber <= 0 ||
        SendDlgItemMessageA(dlg, IDC_LIST, LB_GETTEXT, static_cast<WPARAM>(f.currentNumber - 1),
                            reinterpret_cast<LPARAM>(entry)) == LB_ERR)
        return;
    std::string path = PlayedPath(EntryName(entry));
    // The mailbox is stored in the player before the request that reads it.
    SetDlgItemTextA(player, IDC_PLAYER_MAILBOX, path.c_str());
    PostMessageA(player, WM_REMOTE_CONTROL, RC_PLAY, dlg);
    TellLoop(dlg, player);
    WatchPlayer(dlg, player);
    if (IsDlgButtonChecked(dlg, IDC_ICON) == BST_CHECKED)
        CloseWindow(player);
    else
        OpenIcon(player);
}

void StopRequest(HWND dlg) {
    HWND player = FindPlayer();
    if (player) {
        PostMessageA(player, WM_REMOTE_CONTROL, RC_STOP, dlg);
        return;
    }
    ForgetPlayer(dlg);
    GoIdle(dlg);
}

// A text too long for the list path is ignored, as on the command line: a
// cut path could name another file.
void LoadFromMailbox(HWND dlg) {
    FilerState& f = Filer();
    char text[FILER_PATH_SIZE + 1] = {};
    UINT len = GetDlgItemTextA(dlg, IDC_FILER_MAILBOX, text, sizeof text);
    if (len >= sizeof f.listPath) {
        std::fprintf(stderr, "ZorvQRT: a list path of more than %d bytes was ignored\n",
                     FILER_PATH_SIZE - 1);
        return;
    }
    CopyCut(f.listPath, sizeof f.listPath, text);
    std::string path(f.listPath);
    LoadListFile(path.c_str());
}

// After a finish (plain mark) or a failure (failed mark) the next entry is
// handed over; at the end of the list without LOOP the entry stays current.
void Advance(HWND dlg, const char* mark) {
    FilerState& f = Filer();
    // Every entry failed in a row, a whole pass: idle, as at the end of the
    // list without LOOP, rather than trying them all again and again.
    if (std::strcmp(mark, MARK_FAILED) == 0 && ++f.failedInARow >= f.entryCount) {
        f.failedInARow = 0;
        GoIdle(dlg);
        return;
    }
    if (f.currentNumber < f.entryCount) {
        MarkEntry(f.currentNumber, mark);
        ++f.currentNumber;
        MarkEntry(f.currentNumber, MARK_CURRENT);
    } else if (IsDlgButtonChecked(dlg, IDC_LOOP) == BST_CHECKED) {
        MarkEntry(f.currentNumber, mark);
        f.currentNumber = 1;
        MarkEntry(1, MARK_CURRENT);
    } else {
        GoIdle(dlg);
        return;
    }
    ShowCounter(dlg);
    f.launchAttempts = 0;
    PostDeferredAction(dlg, ACT_PLAY_CURRENT);
}

void OnOpened(HWND dlg) {
    Filer().failedInARow = 0;
    SetState(dlg, SEQ_PLAYING);
    SendDlgItemMessageA(dlg, IDC_LIST, LB_SETCURSEL, static_cast<WPARAM>(Filer().currentNumber - 1),
                        0);
}

// A player that said it closed is not waited for: the next hand-off
// starts one.
void OnClosed(HWND dlg) {
    ForgetPlayer(dlg);
    GoIdle(dlg);
}

void OnFinished(HWND dlg) {
    if (Filer().seqState != SEQ_IDLE) Advance(dlg, MARK_PLAIN);
}

void OnFailed(HWND dlg) {
    if (Filer().seqState != SEQ_IDLE) Advance(dlg, MARK_FAILED);
}

// "Previous" from the desktop's media remote, through the player: the
// entry before the current one is handed over; before the first comes the
// last with LOOP, else the first again.
void OnPrevious(HWND dlg) {
    FilerState& f = Filer();
    if (f.seqState == SEQ_IDLE || f.entryCount <= 0) return;
    const int from = std::min(std::max(f.currentNumber, 1), f.entryCount);
    MarkEntry(from, MARK_PLAIN);
    const bool loop = IsDlgButtonChecked(dlg, IDC_LOOP) == BST_CHECKED;
    f.currentNumber = from > 1 ? from - 1 : loop ? f.entryCount : 1;
    MarkEntry(f.currentNumber, MARK_CURRENT);
    ShowCounter(dlg);
    f.launchAttempts = 0;
    PostDeferredAction(dlg, ACT_PLAY_CURRENT);
}

struct RemoteRow {
    WPARAM code;
    void (*handler)(HWND dlg);
};
constexpr RemoteRow REMOTE_TABLE[] = {
    {RC_OPENED, OnOpened},     {RC_STOPPED, GoIdle},  {RC_CLOSED, OnClosed},
    {RC_FINISHED, OnFinished}, {RC_FAILED, OnFailed}, {RC_PREVIOUS, OnPrevious},
};

} // namespace

void OnPlayCommand(HWND dlg) {
    FilerState& f = Filer();
    switch (f.seqState) {
    case SEQ_IDLE:
        f.launchAttempts = 0;
        f.failedInARow = 0;
        // With no entry to play the button does nothing.
        if (!CurrentEntryExists(dlg)) return;
        SetState(dlg, SEQ_START_REQUESTED);
        PostDeferredAction(dlg, ACT_PLAY_CURRENT);
        return;
    case SEQ_START_REQUESTED: GoIdle(dlg); return;
    case SEQ_PLAYING:
        SetState(dlg, SEQ_STOP_REQUESTED);
        PostDeferredAction(dlg, ACT_STOP_PLAYER);
        return;
    default: return;
    }
}

void OnDeferredAction(HWND dlg, WPARAM code) {
    if (code == ACT_PLAY_CURRENT) HandOff(dlg);
    if (code == ACT_STOP_PLAYER) StopRequest(dlg);
    if (code == ACT_LOAD_MAILBOX) LoadFromMailbox(dlg);
}

void OnLoopCommand(HWND dlg) {
    if (HWND player = FindPlayer()) TellLoop(dlg, player);
}

void OnRemoteControl(HWND dlg, WPARAM code) {
    for (const RemoteRow& row : REMOTE_TABLE)
        if (row.code == code) row.handler(dlg);
}

void OnSequencerTimer(HWND dlg, UINT_PTR id) {
    FilerState& f = Filer();
    if (id == PLAYER_WATCH_TIMER) {
        if (f.playerProcess && WaitForSingleObject(f.playerProcess, 0) == WAIT_TIMEOUT) return;
        // The player is gone without a word: idle as after a stop, marks kept.
        ForgetPlayer(dlg);
        GoIdle(dlg);
        return;
    }
    if (id != LAUNCH_WAIT_TIMER) return;
    if (!f.launchWaiting) {
        KillTimer(dlg, LAUNCH_WAIT_TIMER);
        return;
    }
    if (FindWindowA(nullptr, PLAYER_TITLE)) {
        StopWaiting(dlg);
        PostDeferredAction(dlg, ACT_PLAY_CURRENT);
        return;
    }
    // A running player that did not answer: waited for while it lives; once
    // it has gone, the hand-off starts another.
    if (!f.launchProcess) {
        if (KnownPlayerRuns()) return;
        StopWaiting(dlg);
        if (f.seqState != SEQ_IDLE) PostDeferredAction(dlg, ACT_PLAY_CURRENT);
        return;
    }
    // While the started process runs it is waited for, not started again.
    bool ended = WaitForSingleObject(f.launchProcess, 0) != WAIT_TIMEOUT;
    if (!ended) return;
    StopWaiting(dlg);
    StartFailed(dlg);
}

} // namespace zorv::filer
