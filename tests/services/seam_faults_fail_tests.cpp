// A seam fault seen by a twin of the test rig fails the test that caused it.
#include <gtest/gtest.h>

#include <string>

#include "rig/rig.h"

namespace {

void FailTest(const std::string& what) { ADD_FAILURE() << what; }

const bool kInstalled = (aero::rig::SetSeamFault(FailTest), true);

}  // namespace
