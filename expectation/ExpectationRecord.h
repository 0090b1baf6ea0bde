#pragma once

// The thirteen posterior values of one step: frames +1 +2 +3 -1 -2 -3,
// intergenic, insertion, deletion, forward start, reverse start, forward stop,
// reverse stop.
struct ExpectationRecord {
  double Value[13];
};
