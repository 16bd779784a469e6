// The settings (INI) file with the Windows conventions the programs rely
// on: section and key names match without regard to case and keep the
// spelling the file has; a missing key reads as the default; values are
// bytes. Every write replaces the file atomically under an advisory lock.
#pragma once

#include "platform/win32.h"

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, DWORD size,
                               LPCSTR file);
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int def, LPCSTR file);
// A null value deletes the key; a null key deletes the section.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
