#include "qt/list_model.h"

#include <QColor>

#include "runtime/text.h"

namespace wirak {

RuntimeListModel::RuntimeListModel(Runtime& rt, int panel, int control, QObject* parent)
    : QAbstractListModel(parent), rt_(rt), panel_(panel), control_(control) {
    ListShape shape = rt_.listShape(panel_, control_);
    count_ = shape.count;
    structure_ = shape.structureSerial;
    content_ = shape.contentSerial;
}

int RuntimeListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count_;
}

QVariant RuntimeListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count_) return {};
    if (role != Qt::DisplayRole && role != Qt::ForegroundRole) return {};
    // A row may have gone since the last sync; it then reads as empty until the
    // next sync resets the view.
    ListRow row = rt_.listRow(panel_, control_, index.row());
    if (role == Qt::DisplayRole) return QString::fromStdString(shownText(row.text));
    if (row.colour < 0) return {};
    return QColor(QRgb(0xFF000000u | unsigned(row.colour)));
}

void RuntimeListModel::sync() {
    ListShape shape = rt_.listShape(panel_, control_);
    if (shape.structureSerial != structure_ || shape.count < count_) {
        beginResetModel();
        count_ = shape.count;
        structure_ = shape.structureSerial;
        content_ = shape.contentSerial;
        endResetModel();
        return;
    }
    if (shape.count > count_) {
        beginInsertRows(QModelIndex(), count_, shape.count - 1);
        count_ = shape.count;
        endInsertRows();
    }
    if (shape.contentSerial != content_) {
        content_ = shape.contentSerial;
        if (count_ > 0) emit dataChanged(index(0), index(count_ - 1));
    }
}

}  // namespace wirak
