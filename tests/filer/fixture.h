// A filer host window and dialog in the test process, with its own
// settings file and runtime folder.
#pragma once

#include "common/paths.h"
#include "common/profile.h"
#include "filer/filer.h"
#include "filer/ids.h"
#include "platform/testing.h"
#include "tests/support/support.h"

#include "tests/support/gui_main/gui_main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorv::test {

class FilerFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the host window as a start of the filer would; settings
    // from cfg (nothing written when empty).
    void Start(const std::string& cfg = "");
    void Stop();

    std::string Setting(const char* section, const char* key);
    std::vector<std::string> Entries();
    void SetEntries(const std::vector<std::string>& texts, int selection = -1);
    int Selection();
    std::string Counter();
    std::string Title();
    RECT HostRect();
    void Command(int id, int code = 0);
    // The folder the LOAD dialog opens in; the dialog is cancelled.
    std::string LoadDialogFolder();

    TempDir dir_;
    std::string cfg_;
    HWND host_ = 0;
    HWND dlg_ = 0;
};

} // namespace zorv::test
