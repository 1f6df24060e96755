/*
 * Keeps one process-wide volume value, emits Changed only when a set value differs, and routes
 * GetWaveVolume and SetWaveVolume through that same instance.
 */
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
  // For 0x4000FFFF, left is 0xFFFF and right is 0x4000, so the level is 1.0.
  const uint32_t left = value_ & 0xFFFFU;
  const uint32_t right = value_ >> 16;
  return static_cast<double>(std::max(left, right)) / 0xFFFF;
}

void GetWaveVolume(uint32_t& volume) { volume = AudioVolume::Instance().Value(); }

void SetWaveVolume(uint32_t volume) { AudioVolume::Instance().SetValue(volume); }

}  // namespace gamebox
