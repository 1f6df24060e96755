// The program's own output volume, the stand-in for the wave-out volume of device 0: one 32-bit
// value, low 16 bits left and high 16 bits right, 0..0xFFFF each. It changes this program's
// sound only; the player applies it to the running game.
#pragma once

#include <QObject>
#include <cstdint>

namespace gamebox {

class AudioVolume : public QObject {
  Q_OBJECT

 public:
  static AudioVolume& Instance();

  uint32_t Value() const { return value_; }
  void SetValue(uint32_t value);
  // The louder channel as a level from 0 to 1, for a player with one volume.
  double Level() const;

 signals:
  void Changed(uint32_t value);

 private:
  AudioVolume() = default;
  uint32_t value_ = 0xFFFFFFFF;
};

// The volume as one value (AudioVolume::Instance()), read and set.
void GetWaveVolume(uint32_t& volume);
void SetWaveVolume(uint32_t volume);

}  // namespace gamebox
