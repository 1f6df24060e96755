#include "data/unit_dm.h"

namespace gamebox {

TDM* DM = nullptr;

TDM::TDM(QObject* parent) : QObject(parent) {}

TDM::~TDM() {
  ADOQuery1.Close();
  ADOConnection1.Close();
  // Nothing may reach the catalogue through a module that is gone.
  if (DM == this) DM = nullptr;
}

}  // namespace gamebox
