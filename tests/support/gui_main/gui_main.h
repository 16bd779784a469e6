// The main() of test programs that drive windows in their own process.
#pragma once

#include <string>

namespace zorv::test {
// The private runtime folder of this test program, made before the socket
// server starts, so that no window search meets a person's running programs.
const std::string& TestRuntimeDir();
} // namespace zorv::test
