// The fixture's suite-wide state.
#include "support/program_fixture.h"

Xvfb *ProgramTest::xvfb = nullptr;
std::string *ProgramTest::expected = nullptr;
