// The playback sequencer: plays the list through the player, entry after
// entry, starting the player when it is not running.
#include "common/deferred.h"
#include "common/paths.h"
#include "common/protocol.h"
#include "filer/filer.h"
#include "filer/ids.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace zorv::filer {

namespace {

// The label of button 1003 shows the state.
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

// WinExec returns at once here, so the started player is waited for on the
// timer before the next attempt.
void StartPlayer(HWND dlg) {
    FilerState& f = Filer();
    WinExec(PlayerExecutable().c_str(), SW_SHOWNORMAL);
    ++f.launchAttempts;
    f.launchWaiting = true;
    f.launchWaitTicks = 0;
    SetTimer(dlg, LAUNCH_WAIT_TIMER, LAUNCH_WAIT_STEP_MS, nullptr);
}

void StopWaiting(HWND dlg) {
    KillTimer(dlg, LAUNCH_WAIT_TIMER);
    Filer().launchWaiting = false;
}

void HandOff(HWND dlg) {
    FilerState& f = Filer();
    // A started player is still being waited for: the wait hands over.
    if (f.launchWaiting) return;
    HWND player = FindPlayer();
    if (!player) {
        StartPlayer(dlg);
        return;
    }
    char entry[FILER_PATH_SIZE] = {};
    if (f.currentNumber <= 0 ||
        SendDlgItemMessageA(dlg, IDC_LIST, LB_GETTEXT, static_cast<WPARAM>(f.currentNumber - 1),
                            reinterpret_cast<LPARAM>(entry)) == LB_ERR)
        return;
    std::string name(EntryName(entry));
    std::string path =
        f.pathForm == PATH_FORM_FULL ? name : std::string(f.listDirectory) + "/" + name;
    // The mailbox is stored in the player before the request that reads it.
    SetDlgItemTextA(player, IDC_PLAYER_MAILBOX, path.c_str());
    PostMessageA(player, WM_REMOTE_CONTROL, RC_PLAY, dlg);
    if (IsDlgButtonChecked(dlg, IDC_ICON) == BST_CHECKED)
        CloseWindow(player);
    else
        OpenIcon(player);
}

void StopRequest(HWND dlg) {
    HWND player = FindPlayer();
    if (player)
        PostMessageA(player, WM_REMOTE_CONTROL, RC_STOP, dlg);
    else
        GoIdle(dlg);
}

void LoadFromMailbox(HWND dlg) {
    FilerState& f = Filer();
    GetDlgItemTextA(dlg, IDC_FILER_MAILBOX, f.listPath, sizeof f.listPath);
    std::string path(f.listPath);
    LoadListFile(path.c_str());
}

// After a finish (plain mark) or a failure (failed mark) the next entry is
// handed over; at the end of the list without LOOP the entry stays current.
void Advance(HWND dlg, const char* mark) {
    FilerState& f = Filer();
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
    SetState(dlg, SEQ_PLAYING);
    SendDlgItemMessageA(dlg, IDC_LIST, LB_SETCURSEL, static_cast<WPARAM>(Filer().currentNumber - 1),
                        0);
}

void OnFinished(HWND dlg) {
    if (Filer().seqState != SEQ_IDLE) Advance(dlg, MARK_PLAIN);
}

void OnFailed(HWND dlg) {
    if (Filer().seqState != SEQ_IDLE) Advance(dlg, MARK_FAILED);
}

struct RemoteRow {
    WPARAM code;
    void (*handler)(HWND dlg);
};
constexpr RemoteRow REMOTE_TABLE[] = {
    {RC_OPENED, OnOpened},     {RC_STOPPED, GoIdle},  {RC_CLOSED, GoIdle},
    {RC_FINISHED, OnFinished}, {RC_FAILED, OnFailed},
};

} // namespace

void OnPlayCommand(HWND dlg) {
    FilerState& f = Filer();
    switch (f.seqState) {
    case SEQ_IDLE:
        f.launchAttempts = 0;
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

void OnRemoteControl(HWND dlg, WPARAM code) {
    for (const RemoteRow& row : REMOTE_TABLE)
        if (row.code == code) row.handler(dlg);
}

void OnSequencerTimer(HWND dlg, UINT_PTR id) {
    FilerState& f = Filer();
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
    if (++f.launchWaitTicks < LAUNCH_WAIT_TICKS) return;
    StopWaiting(dlg);
    if (f.launchAttempts < LAUNCH_ATTEMPTS_MAX) {
        PostDeferredAction(dlg, ACT_PLAY_CURRENT);
        return;
    }
    MessageBoxA(dlg, LAUNCH_FAILED_TEXT, LAUNCH_FAILED_TITLE, MB_OK);
    GoIdle(dlg);
}

} // namespace zorv::filer
