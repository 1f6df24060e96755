// The data module: the one catalogue connection and the one query that start-up, list loading
// and game launch use in turn.
#pragma once

#include <QObject>

#include "jet/connection.h"

namespace gamebox {

class TDM : public QObject {
  Q_OBJECT

 public:
  explicit TDM(QObject* parent = nullptr);
  ~TDM() override;  // closes the connection

  // The connection is declared first because the query is bound to it.
  jet::Connection ADOConnection1;
  jet::Query ADOQuery1{ADOConnection1};
};

// Created by the program entry right after the main window; lives until the program ends.
extern TDM* DM;

}  // namespace gamebox
