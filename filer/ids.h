// Control ids of the filer dialog and its resources.
#pragma once

#include "common/protocol.h"

// The filer's code and its resources name these unqualified; a file that
// also sees the player's ids (IDC_PLAY, IDC_COUNTER are in both) qualifies
// them: filer::ids::IDC_PLAY.
namespace zorv::filer::ids {

constexpr int IDC_LIST = 1000;
constexpr int IDC_LOAD = 1001;
constexpr int IDC_SAVE = 1002;
constexpr int IDC_PLAY = 1003;
constexpr int IDC_ADD = 1004;
constexpr int IDC_INSERT = 1005;
constexpr int IDC_UPDATE = 1006;
constexpr int IDC_DELETE = 1007;
constexpr int IDC_CLEAR = 1008;
constexpr int IDC_UP = 1009;
constexpr int IDC_DOWN = 1010;
constexpr int IDC_COUNTER = 1011;
constexpr int IDC_LOOP = IDC_FILER_LOOP; // the player clicks it for the media remote
constexpr int IDC_ICON = 1013;
constexpr int IDC_EXIT = 1014;
constexpr int IDC_FIX = 1015;
constexpr int IDM_POSITION_RECORD = 1016; // "配置記録" in the window menu
constexpr int IDM_POSITION_CLEAR = 1017;  // "配置消去"
// The filer mailbox is IDC_FILER_MAILBOX in common/protocol.h.

constexpr int IDI_FILER = 400;
constexpr const char* FILER_TEMPLATE = "ZorvQRT_filer";

} // namespace zorv::filer::ids

using namespace zorv::filer::ids;
