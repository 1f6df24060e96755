// The skin engine: "skin.skn" is a Qt style sheet applied to the whole application. A missing or
// unreadable file is ignored.
#pragma once

#include <QString>

namespace gamebox {

class SkinData {
 public:
  void SetSkinFile(const QString& path) { skin_file_ = path; }
  QString SkinFile() const { return skin_file_; }
  bool Active() const { return active_; }
  // Activating applies the skin file's style sheet; deactivating removes it.
  void SetActive(bool active);

 private:
  QString skin_file_;
  bool active_ = false;
};

}  // namespace gamebox
