#pragma once
// A list model over records that are gadgets: one role per Q_PROPERTY of the
// record, named as the property, so a delegate declares
// `required property string nickname` and gets the record's own value.
// Replaced as a whole after each load; rows are never edited in place.
#include <QAbstractListModel>
#include <QList>
#include <QMetaProperty>
#include <QtQml/qqmlregistration.h>

class GadgetListModelBase : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return m_roles; }
    virtual int count() const = 0;

    // The role of the record's property `name`, or -1.
    int roleOf(const QByteArray& name) const { return m_roles.key(name, -1); }

signals:
    void countChanged();

protected:
    GadgetListModelBase(const QMetaObject& record, QObject* parent);
    virtual QVariant read(int row, const QMetaProperty& property) const = 0;

private:
    const QMetaObject& m_record;
    QHash<int, QByteArray> m_roles;
};

template <class T> class GadgetListModel : public GadgetListModelBase {
public:
    explicit GadgetListModel(QObject* parent = nullptr) : GadgetListModelBase(T::staticMetaObject, parent) { }

    int count() const override { return int(m_items.size()); }
    const QList<T>& items() const { return m_items; }
    const T& at(int row) const { return m_items.at(row); }
    bool isEmpty() const { return m_items.isEmpty(); }

    void setItems(QList<T> items)
    {
        const bool countChanges = items.size() != m_items.size();
        beginResetModel();
        m_items = std::move(items);
        endResetModel();
        if (countChanges)
            emit countChanged();
    }

protected:
    QVariant read(int row, const QMetaProperty& property) const override
    {
        return property.readOnGadget(&m_items.at(row));
    }

private:
    QList<T> m_items;
};
