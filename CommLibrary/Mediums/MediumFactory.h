#pragma once

#include <cstdint>
#include <memory>

#include "CommLibrary/LinkSettings.h"
#include "CommLibrary/Mediums/PhysicalMedium.h"

// Creates the medium of a link by its medium kind (0 serial, 1 file, 3
// socket, 4 USB), handing it the medium part of the settings; creating a
// medium opens it, and a failure to open stays in the medium's own error
// record. Returns nullptr for a kind that has no medium here.
std::unique_ptr<PhysicalMedium> CreateMedium(std::uint8_t kind, const LinkSettings& settings);
