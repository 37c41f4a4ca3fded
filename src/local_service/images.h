#pragma once
// The pictures the service serves under /static: room covers, avatars and
// gift icons, drawn here on first request (nothing is downloaded).
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace localsvc {

class Images {
public:
    // PNG bytes for a path such as "/static/covers/c03.png"; none when no
    // such picture exists.
    std::optional<QByteArray> png(const QString& path);

    static constexpr int kCoverCount = 8;
    static constexpr int kAvatarCount = 12;
    static constexpr int kGiftIconCount = 12;

    // The avatars users may pick for themselves, as served here.
    static QStringList avatarUrls();

private:
    std::optional<QByteArray> render(const QString& folder, int index);
    QHash<QString, QByteArray> m_memory;
};

} // namespace localsvc
