#pragma once
// The gifts area of the service: paths and reply shapes in one place. Calls
// throw ApiException for a service failure, JsonKindError for a wrong shape.
#include "api.h"
#include "models.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <optional>

namespace gifts {

// GET /api/v1/gift-categories: the category names, each value as text.
QCoro::Task<QStringList> categories(ApiClient api);
// GET /api/v1/gifts: the gifts of a category; none or "全部" means all.
QCoro::Task<QList<Gift>> list(ApiClient api, std::optional<QString> category);
// POST /api/v1/gifts/precheck: the compliance check of an amount; the answer
// as received (the reminder reads several of its keys).
QCoro::Task<Json> precheck(ApiClient api, qint64 amountCents);
// POST /api/v1/gifts/send: the answer as received (its `compliance` is read).
QCoro::Task<Json> send(ApiClient api, QString roomId, QString giftId, int count, bool remindAck);

} // namespace gifts
