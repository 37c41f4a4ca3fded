/*
 * Derives item roles from a record's own meta-object, so roles and property indexes convert into
 * each other by a fixed offset.
 */
#include "gadget_list_model.h"

GadgetListModelBase::GadgetListModelBase(const QMetaObject& record, QObject* parent)
    : QAbstractListModel(parent), m_record(record)
{
    for (int i = record.propertyOffset(); i < record.propertyCount(); ++i)
        m_roles.insert(Qt::UserRole + 1 + i, record.property(i).name());
}

QVariant GadgetListModelBase::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Undoes the constructor's numbering: property 2 got role Qt::UserRole + 3, which comes back
    // as 2.
    const int property = role - Qt::UserRole - 1;
    if (property < m_record.propertyOffset() || property >= m_record.propertyCount())
        return {};
    return read(index.row(), m_record.property(property));
}
