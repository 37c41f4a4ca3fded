#pragma once
// A cheap test-picture broadcast that feeds the seeded demo room through the
// local ingest, so that watching shows real video out of the box.
#include "service_config.h"

#include <QObject>
#include <QProcess>
#include <QTimer>

namespace localsvc {

class Store;

class DemoBroadcast : public QObject {
    Q_OBJECT
public:
    DemoBroadcast(const ServiceConfig& config, Store& store, QObject* parent = nullptr);
    ~DemoBroadcast() override;

    void start();
    // The ffmpeg argument vector for a push address.
    static QStringList arguments(const QString& pushUrl);

private:
    void launch();
    void onFinished();

    const ServiceConfig& m_config;
    Store& m_store;
    QProcess m_process;
    QTimer m_retry;
    bool m_stopping = false;
    int m_failures = 0;
};

} // namespace localsvc
