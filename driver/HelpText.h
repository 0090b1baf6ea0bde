#pragma once

// What `zelkan --help` prints.
extern const char Zelkan_Help[];
