#pragma once
// The search and discovery page: the watch and search histories kept on this
// machine, hot keywords and hot rooms; with a search, the rooms that match.
#include "gadget_list_model.h"
#include "json.h"
#include "load_state.h"
#include "models.h"
#include "screen_base.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

struct WatchedRoom;

// One card of the watch-history row, with its texts worked out.
struct WatchedCard {
    Q_GADGET
    // The room's id (a QML property cannot be called id).
    Q_PROPERTY(QString roomId MEMBER roomId CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    // The host's nickname, or the category when the entry names no host.
    Q_PROPERTY(QString subtitle MEMBER subtitle CONSTANT)
    Q_PROPERTY(QString watchedAgo MEMBER watchedAgo CONSTANT)
public:
    QString roomId;
    QString title;
    QString subtitle;
    QString watchedAgo;

    static WatchedCard of(const WatchedRoom& room);
};

class DiscoverScreen : public ScreenBase {
    Q_OBJECT
    QML_ELEMENT
    // The text in the title bar's field; the view writes it back through editField.
    Q_PROPERTY(QString fieldText READ fieldText NOTIFY fieldTextChanged)
    // The keyword of the last search; "" shows the discovery view.
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    // The hot rooms: a spinner until the discovery load ends, then the grid
    // or "暂无直播".
    Q_PROPERTY(LoadState* load READ load CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // Whether the field takes the keyboard focus when the page opens.
    Q_PROPERTY(bool focusSearch READ focusSearch NOTIFY focusSearchChanged)
    Q_PROPERTY(GadgetListModelBase* results READ resultModel CONSTANT)
    Q_PROPERTY(GadgetListModelBase* hotRooms READ hotRoomModel CONSTANT)
    Q_PROPERTY(GadgetListModelBase* watchHistory READ watchModel CONSTANT)
    Q_PROPERTY(QStringList searchHistory READ searchHistory NOTIFY searchHistoryChanged)
    Q_PROPERTY(QStringList hotKeywords READ hotKeywords NOTIFY hotKeywordsChanged)

public:
    static constexpr int hotRoomLimit = 12;
    static constexpr int searchLimit = 50;
    static constexpr int categoryKeywords = 6;
    static constexpr int maxKeywords = 8;

    explicit DiscoverScreen(QObject* parent = nullptr);

    // How its page starts it: {forHistory: bool}.
    void start(const QVariant& args) override;

    // The hot keywords: category names first (repeats kept), then the hot
    // rooms' categories not listed yet.
    static QStringList hotKeywordsOf(const Json& categories, const QList<Room>& hotRooms);
    // Grid columns for the window width.
    Q_INVOKABLE static int columnsFor(qreal windowWidth) { return windowWidth > 900 ? 4 : 2; }

    QString fieldText() const { return m_fieldText; }
    QString query() const { return m_query; }
    bool searching() const { return m_searching; }
    LoadState* load() const { return m_load; }
    bool loading() const { return m_load->loading(); }
    bool focusSearch() const { return m_focusSearch; }
    GadgetListModel<Room>* results() const { return m_results; }
    GadgetListModelBase* resultModel() const { return m_results; }
    GadgetListModel<Room>* hotRooms() const { return m_hotRooms; }
    GadgetListModelBase* hotRoomModel() const { return m_hotRooms; }
    GadgetListModel<WatchedCard>* watchHistory() const { return m_watched; }
    GadgetListModelBase* watchModel() const { return m_watched; }
    QStringList searchHistory() const { return m_searchHistory; }
    QStringList hotKeywords() const { return m_hotKeywords; }

    // The flows, awaitable for tests.
    QCoro::Task<> _loadDiscovery();
    QCoro::Task<> _search(QString keyword);
    QCoro::Task<> _openRoom(Room room);
    QCoro::Task<> _openRoomById(QString roomId);
    void _loadLocal();

    // From the view.
    Q_INVOKABLE void search(const QString& keyword) { _search(keyword); }
    // The field's text as the user edits it; an emptied field leaves the results.
    Q_INVOKABLE void editField(const QString& text);
    Q_INVOKABLE void clearSearch() { _search(QString()); }
    Q_INVOKABLE void openResult(int row);
    Q_INVOKABLE void openHotRoom(int row);
    Q_INVOKABLE void openWatched(int row);
    Q_INVOKABLE void clearWatchHistory();
    Q_INVOKABLE void clearSearchHistory();

signals:
    void fieldTextChanged();
    void queryChanged();
    void searchingChanged();
    void loadingChanged();
    void focusSearchChanged();
    void searchHistoryChanged();
    void hotKeywordsChanged();

private:
    enum Load { Search, Discovery };
    void setFieldText(const QString& text);
    void setQuery(const QString& query);
    void setSearching(bool on);

    QString m_fieldText;
    QString m_query;
    bool m_searching = false;
    bool m_focusSearch = true;
    Json m_categories = Json::array();
    GadgetListModel<Room>* m_results;
    GadgetListModel<Room>* m_hotRooms;
    GadgetListModel<WatchedCard>* m_watched;
    LoadState* m_load;
    QStringList m_searchHistory;
    QStringList m_hotKeywords;
};
