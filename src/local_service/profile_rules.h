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

} // namespace localsvc
