/*
 * Keeps routes cut into path segments and picks one for a call by segment count, literal text and
 * method. match() writes the captured params into the call and hands back a pointer into m_routes,
 * so add() must not run while that pointer is in use.
 */
#include "router.h"

namespace localsvc {

QStringList Router::split(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

void Router::add(const QByteArray& method, const QString& pattern, Access access, Handler handler)
{
    m_routes.push_back(Route { method, split(pattern), access, std::move(handler) });
}

Router::Outcome Router::match(HttpCall& call, const Route*& route) const
{
    // Literal segments win over {param} ones, so "/rooms/categories" never
    // reads as a room id whatever the order the routes were added in.
    const QStringList segments = split(call.path);
    bool pathMatched = false;
    int bestScore = -1;
    for (const Route& candidate : m_routes) {
        if (candidate.segments.size() != segments.size())
            continue;
        QHash<QString, QString> params;
        int literals = 0;
        bool same = true;
        for (qsizetype i = 0; i < segments.size() && same; ++i) {
            const QString& want = candidate.segments[i];
            if (want.startsWith(QLatin1Char('{')) && want.endsWith(QLatin1Char('}'))) {
                params.insert(want.mid(1, want.size() - 2), segments[i]);
            } else {
                same = want == segments[i];
                ++literals;
            }
        }
        if (!same)
            continue;
        // Set before the method check, so a known path asked for with another method ends as
        // WrongMethod and not NotFound.
        pathMatched = true;
        // On a tie the route added first stays, because only a higher literal count replaces it.
        if (candidate.method != call.method || literals <= bestScore)
            continue;
        bestScore = literals;
        call.params = params;
        route = &candidate;
    }
    if (bestScore >= 0)
        return Outcome::Found;
    return pathMatched ? Outcome::WrongMethod : Outcome::NotFound;
}

} // namespace localsvc
