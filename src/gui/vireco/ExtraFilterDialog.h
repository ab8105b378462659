#pragma once

#include "ExtraFilters.h"

#include <QDialog>

class TCaptureEngine;

// An extra filter's settings page: one list per setting its element offers, written at once (also
// into the running video path).
class ExtraFilterDialog : public QDialog {
    Q_OBJECT
public:
    ExtraFilterDialog(TCaptureEngine *engine, TThirdPartyFilterList place, int index, QWidget *parent);
};
