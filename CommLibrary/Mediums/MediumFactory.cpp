/*
 * Maps a medium kind from 0 to 4 onto a newly constructed medium that is given the settings'
 * medium part; any other kind yields nullptr.
 */
#include "CommLibrary/Mediums/MediumFactory.h"

#include "CommLibrary/Mediums/FileMedium.h"
#include "CommLibrary/Mediums/IPCMedium.h"
#include "CommLibrary/Mediums/SerialMedium.h"
#include "CommLibrary/Mediums/SocketMedium.h"
#include "CommLibrary/Mediums/USBMedium.h"

std::unique_ptr<PhysicalMedium> CreateMedium(std::uint8_t kind, const LinkSettings& settings) {
  const auto medium_part = settings.MediumPart();
  switch (kind) {
    case 0:
      return std::make_unique<SerialMedium>(medium_part);
    case 1:
      return std::make_unique<FileMedium>(medium_part);
    case 2:
      return std::make_unique<IPCMedium>(medium_part);
    case 3:
      return std::make_unique<SocketMedium>(medium_part);
    case 4:
      return std::make_unique<USBMedium>(medium_part);
    // Kinds above 4 have no medium and yield nullptr, which the test checks with 5 and 255.
    default:
      return nullptr;
  }
}
