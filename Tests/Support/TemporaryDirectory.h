#pragma once

#include "includes/includes.h"

// A new directory of the test's own under the temporary folder, made by
// mkdtemp: two test programs running at once can never share one (a name
// picked first and created afterwards can be picked twice).  The caller
// deletes it.
namespace TemporaryDirectory
{
juce::File create(const char* prefix);
}
