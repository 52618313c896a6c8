// The preprocessor's numbered option switches.
#pragma once
#include <cstdint>

namespace qvpp {

constexpr int SWITCH_COUNT = 64;
enum : int {
  SW_M = 9,         // "#procreq" does nothing while on
  SW_P = 11,        // set by PreProcessFile with an output name
  SW_Q = 12,        // quiet
  SW_U = 16,
  SW_ERR = 24,
  SW_NOERROR = 31,  // errors end the run silently; warnings dropped
};

struct SwitchEntry {
  const char* name;      // null when not defined
  int32_t index;         // own position
  uint8_t defined;
  uint8_t defaultValue;
  uint8_t value;
  uint8_t takesArgument;
  char* argument;        // never stored in this library
};

void SwitchReset();
void SwitchDefine(int index, const char* name, int defaultValue, int takesArgument);
int SwitchGet(int index);
int SwitchSet(int index, int value);

}  // namespace qvpp
