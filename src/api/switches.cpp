/*
 * Keeps the numbered switches in a table inside the context. SwitchReset wipes every entry, so it
 * has to come before SwitchDefine; getting or setting an index that is out of range or undefined
 * yields 0 and changes nothing.
 */
#include "api/switches.h"

#include "api/context.h"

namespace qvpp {

namespace {
SwitchEntry* EntryAt(int index) {
  return (index >= 0 && index < SWITCH_COUNT) ? &Ctx().switches[index] : nullptr;
}
}  // namespace

void SwitchReset() {
  for (int i = 0; i < SWITCH_COUNT; ++i) Ctx().switches[i] = SwitchEntry{nullptr, i, 0, 0, 0, 0, nullptr};
}

void SwitchDefine(int index, const char* name, int defaultValue, int takesArgument) {
  if (SwitchEntry* e = EntryAt(index)) {
    auto value = static_cast<uint8_t>(defaultValue);
    *e = SwitchEntry{name, index, 1, value, value, static_cast<uint8_t>(takesArgument != 0), nullptr};
  }
}

int SwitchGet(int index) {
  const SwitchEntry* e = EntryAt(index);
  return (e && e->defined) ? e->value : 0;
}

int SwitchSet(int index, int value) {
  SwitchEntry* e = EntryAt(index);
  if (!e || !e->defined) return 0;
  int previous = e->value;
  // Only the low eight bits are kept: 256 would read back as 0.
  e->value = static_cast<uint8_t>(value);
  return previous;
}

}  // namespace qvpp
