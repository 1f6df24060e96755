#include "platform/audio_volume.h"

#include <algorithm>

namespace gamebox {

AudioVolume& AudioVolume::Instance() {
  static AudioVolume volume;
  return volume;
}

void AudioVolume::SetValue(uint32_t value) {
  if (value == value_) return;
  value_ = value;
  emit Changed(value_);
}

double AudioVolume::Level() const {
  const uint32_t left = value_ & 0xFFFFU;
  const uint32_t right = value_ >> 16;
  return static_cast<double>(std::max(left, right)) / 0xFFFF;
}

}  // namespace gamebox
