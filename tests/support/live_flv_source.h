#pragma once
// A live HTTP-FLV source on loopback for tests and screenshots: every GET of
// a path ending in ".flv" gets a chunked, endless FLV stream that a fresh
// ffmpeg encodes in real time from a test picture. Other paths answer 404.
#include <QObject>
#include <QSize>
#include <QString>
#include <QTcpServer>

class LiveFlvSource : public QObject {
    Q_OBJECT
public:
    explicit LiveFlvSource(QSize size = QSize(320, 240), QObject* parent = nullptr);
    ~LiveFlvSource() override;

    static QString ffmpegPath();
    bool available() const { return !ffmpegPath().isEmpty() && m_server.isListening(); }
    QString url(const QString& name = QStringLiteral("room")) const;
    int viewers() const { return m_viewers; }

private:
    void accept();
    QTcpServer m_server;
    QSize m_size;
    int m_viewers = 0;
};
