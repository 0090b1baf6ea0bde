#pragma once

// The release of the programs, printed by --version.
#define Zelkan_Version "1.1.0"
