#pragma once
// The "首页" tab: the rooms that are live now, by category and sort, as a grid.
#include "gadget_list_model.h"
#include "json.h"
#include "load_state.h"
#include "models.h"
#include "screen_base.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class HomeFeed : public ScreenBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString sort READ sort NOTIFY sortChanged)
    // The selected category's name; `categorySelected` false means all categories.
    Q_PROPERTY(QString category READ categoryText NOTIFY categoryChanged)
    Q_PROPERTY(bool categorySelected READ categorySelected NOTIFY categoryChanged)
    // One entry per category chip after "全部": {name, label}.
    Q_PROPERTY(QVariantList categoryChips READ categoryChips NOTIFY categoriesChanged)
    Q_PROPERTY(GadgetListModelBase* rooms READ roomModel CONSTANT)
    // The room area: the skeleton while a room load runs, the empty state, or the grid.
    Q_PROPERTY(LoadState* load READ load CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)

public:
    static constexpr int roomLimit = 50;

    explicit HomeFeed(QObject* parent = nullptr);

    QString sort() const { return m_sort; }
    const std::optional<QString>& category() const { return m_category; }
    QString categoryText() const { return m_category.value_or(QString()); }
    bool categorySelected() const { return m_category.has_value(); }
    const Json& categories() const { return m_categories; }
    QVariantList categoryChips() const;
    GadgetListModel<Room>* rooms() const { return m_rooms; }
    GadgetListModelBase* roomModel() const { return m_rooms; }
    LoadState* load() const { return m_load; }
    bool loading() const { return m_load->loading(); }
    QString subtitle() const;
    bool showEmpty() const { return m_load->empty(); }

    // Grid columns for the width available to the grid.
    Q_INVOKABLE static int columnsFor(qreal availableWidth);
    // The chip label of one category entry ("" when the entry gets no chip).
    static QString chipLabel(const Json& entry);

    // Loads; failures of the room load with ApiException become a notice, an
    // answer of the wrong shape none. Only the latest room load is applied.
    QCoro::Task<> _loadCategories();
    QCoro::Task<> _loadRooms();
    QCoro::Task<> _openRoom(Room room);
    QCoro::Task<> _openSearch();

    // From the view.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void setSort(const QString& key);
    // A category chip (its name) or the "全部" chip; either way a room load follows.
    Q_INVOKABLE void selectCategory(const QString& name);
    Q_INVOKABLE void selectAllCategories();
    Q_INVOKABLE void openRoom(int row);
    Q_INVOKABLE void openSearch();

signals:
    // The shell's onRefreshUnread: asks the home shell to re-count its unread badge.
    void refreshUnread();

    void sortChanged();
    void categoryChanged();
    void categoriesChanged();
    void loadingChanged();
    void subtitleChanged();

protected:
    QCoro::Task<> refreshLoad() override { return _loadRooms(); }

private:
    enum Load { Rooms, Categories };

    QString m_sort = QStringLiteral("hot");
    std::optional<QString> m_category;
    Json m_categories = Json::array();
    GadgetListModel<Room>* m_rooms;
    LoadState* m_load;
};
