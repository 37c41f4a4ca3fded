#pragma once
// What the tests know about processes: whether a pid still exists, and the
// children of this test process (read from /proc).
#include <QDir>
#include <QFile>
#include <QList>
#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <unistd.h>
#include <utility>

inline bool processExists(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}

// Children of this process whose command name starts with `name`. Zombies
// count: a child nobody has waited for has not been dealt with.
inline QList<qint64> childProcesses(const QByteArray& name)
{
    QList<qint64> children;
    const QString self = QString::number(::getpid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": comm may hold blanks, so read after ')'.
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('(');
        if (open < 0 || !text.mid(open + 1).startsWith(name))
            continue;
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1) == self.toLatin1())
            children.append(pid);
    }
    return children;
}

// Sets the ffmpeg stand-in's instructions (see ffmpeg_stand_in.cpp) for the
// children spawned while it lives.
class StandInScript {
public:
    StandInScript(std::initializer_list<std::pair<const char*, QByteArray>> values)
    {
        for (const auto& [name, value] : values) {
            qputenv(name, value);
            m_names.append(name);
        }
    }
    ~StandInScript()
    {
        for (const char* name : m_names)
            qunsetenv(name);
    }
    StandInScript(const StandInScript&) = delete;
    StandInScript& operator=(const StandInScript&) = delete;

private:
    QList<const char*> m_names;
};
