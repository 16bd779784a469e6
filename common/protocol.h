// Messages, codes, mailboxes and names shared by the player and the filer.
#pragma once

#include <cstdint>

// Private message numbers, fixed in both programs.
constexpr unsigned WM_DEFERRED_ACTION = 0xC000;
constexpr unsigned WM_REMOTE_CONTROL = 0xC001;

// The player's deferred actions (wParam of WM_DEFERRED_ACTION).
constexpr uint64_t ACT_PLACE_VIDEO = 0;
constexpr uint64_t ACT_REOPEN = 1;
constexpr uint64_t ACT_OPEN_MAILBOX = 2;
constexpr uint64_t ACT_PLACE_AFTER_START = 9;

// The filer's deferred actions.
constexpr uint64_t ACT_PLAY_CURRENT = 0;
constexpr uint64_t ACT_STOP_PLAYER = 1;
constexpr uint64_t ACT_LOAD_MAILBOX = 9;

// Remote-control codes (wParam of WM_REMOTE_CONTROL).
constexpr uint64_t RC_UNLINK = 0;
constexpr uint64_t RC_PLAY = 1;
constexpr uint64_t RC_STOP = 2;
// The filer's LOOP, told to the player it feeds at each hand-off and at
// each change of the box (the player shows it on the media remote).
constexpr uint64_t RC_LOOP_OFF = 3;
constexpr uint64_t RC_LOOP_ON = 4;
constexpr uint64_t RC_CLOSED = 10;
constexpr uint64_t RC_OPENED = 11;
constexpr uint64_t RC_FINISHED = 12;
constexpr uint64_t RC_STOPPED = 13;
constexpr uint64_t RC_POSITIONED = 14; // a step or seek has shown its picture
constexpr uint64_t RC_PREVIOUS = 15;   // back to the entry before the current one
constexpr uint64_t RC_FAILED = 20;

// Mailboxes: hidden statics whose text carries one path between processes.
constexpr int IDC_PLAYER_MAILBOX = 3000;
constexpr int IDC_FILER_MAILBOX = 1018;
// The filer's LOOP box, which the player clicks for the media remote.
constexpr int IDC_FILER_LOOP = 1012;

constexpr const char* PLAYER_TITLE = "ZorvKP_player";
constexpr const char* FILER_CLASS = "ZorvQRT_class";
constexpr const char* FILER_TITLE = "ZorvQRT : ZorvKP Filer Module";
constexpr const char* PLAYER_EXE = "ZorvKP";
constexpr const char* SETTINGS_FILE = "ZorvKP.cfg";
