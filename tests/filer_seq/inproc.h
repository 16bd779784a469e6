// The filer dialog in this process, driven by the list-file and sequencer
// handlers directly (no shell around it).
#pragma once

#include "filer/filer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorv::test {

class FilerDialogTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The list box entries as shown, marks included.
    std::vector<std::string> Entries() const;
    void SetEntries(const std::vector<std::string>& texts, int pathForm);
    std::string Counter() const;
    std::string Title() const;
    std::string Label() const;
    bool Checked(int id) const;
    void Check(int id, bool on);

    HWND host_ = 0;
    HWND dlg_ = 0;
};

} // namespace zorv::test
