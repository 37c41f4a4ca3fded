/*
 * Sends one GET through the API client to a fake service and checks that the JSON parameters
 * arrive as a query in written order.
 */
#include "app_fixture.h"

#include <QTest>

class TestApi : public QObject {
    Q_OBJECT
private slots:
    void smoke()
    {
        AppFixture f;
        f.service.onJson("GET", "/api/v1/rooms", Json{{"items", Json::array()}});
        Json r = await(f.api().get("/api/v1/rooms", Json{{"sort", "hot"}, {"limit", 12}}));
        QVERIFY(r.is_object());
        QCOMPARE(f.service.requests().last().rawQuery, QByteArray("sort=hot&limit=12"));
    }
};

QTEST_MAIN(TestApi)
#include "test_api.moc"
