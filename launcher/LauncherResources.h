#pragma once

#include "resources/ResourceRegistry.h"

namespace kqrstart {

// The launcher's own resources (resources/launcher/*.rc): the logo dialog
// "OPEN_COMM" and the logo "ZOZeroZez". They are a set of their own because
// the main program has a different dialog of the same name. Loaded on first
// use; safe from any thread afterwards.
const resources::ResourceRegistry& LauncherResources();

}  // namespace kqrstart
