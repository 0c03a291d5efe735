#pragma once
// A list box's rows as a Qt item model over the run-time's own rows: the view
// asks only for the rows it shows, so a list of a hundred thousand coloured rows
// costs no more to draw than one screenful.

#include "runtime/runtime.h"

#include <QAbstractListModel>

namespace wirak {

class RuntimeListModel : public QAbstractListModel {
  public:
    RuntimeListModel(Runtime& rt, int panel, int control, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Brings the rows the view knows up to the run-time's (Qt thread): appended
    // rows are inserted, any other change of rows resets the model.
    void sync();

  private:
    Runtime& rt_;
    int panel_;
    int control_;
    int count_ = 0;  // the rows the view knows
    uint64_t structure_ = 0;
    uint64_t content_ = 0;
};

}  // namespace wirak
