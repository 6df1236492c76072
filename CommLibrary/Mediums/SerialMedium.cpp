#include "CommLibrary/Mediums/SerialMedium.h"

// The port itself is closed by WindowsSerialPort's destructor.
SerialMedium::~SerialMedium() = default;
