#pragma once
// The rules for the names and texts users give themselves, shared by
// registration and profile editing. Each returns the cleaned text or throws
// a 400 with the reason.
#include <QString>

namespace localsvc {

constexpr int kNicknameMaxLength = 20;
constexpr int kBioMaxLength = 60;

QString checkedNickname(const QString& nickname);
QString checkedBio(const QString& bio);

// Rooms: a title of 1-40 characters; a category of at most 12, "综合" when empty.
constexpr int kRoomTitleMaxLength = 40;
constexpr int kRoomCategoryMaxLength = 12;
QString checkedRoomTitle(const QString& title);
QString checkedRoomCategory(const QString& category);

// Real-name submissions: a name of 2-30 characters, and a resident identity
// number of 17 digits and a digit or "X" (returned upper-cased; no checksum).
QString checkedRealName(const QString& name);
QString checkedIdNumber(const QString& number);

} // namespace localsvc
