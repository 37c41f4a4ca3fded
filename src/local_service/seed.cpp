/*
 * Fills an empty database from constant tables, with all times counted back from one moment. Users
 * and their opening money go in first, then rooms, gifts and guilds, because the chat and gift
 * lines that follow read those rows back to find nicknames, prices, hosts and guild membership.
 * Gift lines also spend the senders' star coins, so each starts from the balance the one before it
 * left. Follows, messages and notices close the run. The tables refer to each other by id, so an
 * id changed in one has to be changed in the others.
 */
#include "seed.h"

#include "credentials.h"
#include "ledger.h"
#include "store.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace localsvc {

namespace {

struct SeedUser {
    qint64 id;
    const char* username;
    const char* phone;
    const char* email;
    const char* nickname;
    const char* role;
    // Number in the picture's file name, padded to two digits: 3 gives a03.png.
    int avatar;
    const char* bio;
    qint64 balanceCents;
    // Balance before the seeded gifts are taken off. For user 10001 the 532 on top of 8800 pays
    // for two g05 at 188 coins and three g04 at 52, so 8800 remain once the gift lines have run.
    qint64 starCoins;
    qint64 withdrawableCents;
    // Goes into real_name_status, so it holds a state such as verified and not a person's name.
    const char* realName;
};

// The three accounts the README lists first, then the other hosts and a
// few regular viewers who fill the chat and the rankings.
const SeedUser kUsers[] = {
    { 10001, "viewer", "13800000001", "viewer@velmora.local", "小鹿爱看播", "user", 3, "喜欢深夜电台和美食直播", 20000,
        8800 + 532, 0, "unverified" },
    { 10002, "host", "13800000002", "host@velmora.local", "晚风电台·林溪", "streamer", 1, "每晚十点，陪你聊聊天", 5000,
        1200 + 297, 36800, "verified" },
    { 10003, "admin", "13800000003", "admin@velmora.local", "运营小助手", "admin", 12, "Velmora文化官方运营", 0, 0, 0,
        "verified" },
    { 10004, "ajie", "13800000004", nullptr, "阿杰的游戏间", "streamer", 5, "国服打野，周末通宵", 0, 300, 51200,
        "verified" },
    { 10005, "susu", "13800000005", nullptr, "苏苏爱唱歌", "streamer", 2, "民谣 / 流行 / 点歌", 0, 0, 28600,
        "verified" },
    { 10006, "laozhou", "13800000006", nullptr, "大厨老周", "streamer", 7, "二十年川菜师傅，教你做家常菜", 0, 0, 9400,
        "verified" },
    { 10007, "xiaoman", "13800000007", nullptr, "旅行者小满", "streamer", 4, "背包走过 30 座城市", 0, 0, 4200,
        "verified" },
    { 10008, "aze", "13800000008", nullptr, "程序员阿泽", "streamer", 6, "白天写代码，晚上直播写代码", 0, 0, 1800,
        "verified" },
    { 10009, "qiqi", "13800000009", nullptr, "画师七七", "streamer", 8, "国风插画，接稿中", 0, 0, 3300, "verified" },
    { 10010, "yemaozi", "13800000010", nullptr, "夜猫子", "user", 9, "凌晨两点还在线", 88000, 30000 + 13140, 0,
        "verified" },
    { 10011, "naicha", "13800000011", nullptr, "奶茶三分糖", "user", 10, nullptr, 1200, 5600, 0, "unverified" },
    { 10012, "feng", "13800000012", nullptr, "路过的风", "user", 11, "随便看看", 0, 2400, 0, "unverified" },
    { 10013, "youzi", "13800000013", nullptr, "柚子不酸", "user", 4, nullptr, 600, 1800, 0, "unverified" },
};

struct SeedRoom {
    qint64 id;
    qint64 hostId;
    const char* title;
    const char* category;
    int cover; // 0: none
    bool live;
    // Stored as audience_base, which Store::viewerCount adds to the connected viewers only while
    // the room is live.
    int audience;
    // Store::roomJson gives out a play address only if this is set, the room is live and an HLS
    // folder is configured.
    bool hasStream;
    // For an offline room this is the start of its last show, so started_at is filled either way.
    int startedMinutesAgo;
    int likes;
};

// Room 1002 is the one the demo broadcast feeds; the other live rooms have
// no stream behind them and show their waiting picture.
const SeedRoom kRooms[] = {
    { 1001, 10002, "深夜电台｜陪你聊聊天", "聊天", 1, false, 0, true, 26 * 60, 3412 },
    { 1002, 10004, "王者上分局，带水友冲星耀", "游戏", 2, true, 5321, true, 48, 18762 },
    { 1003, 10005, "周末点歌台，你点我唱", "音乐", 0, true, 2310, false, 95, 9021 },
    { 1004, 10006, "川菜家常：回锅肉的正确打开方式", "美食", 3, true, 876, false, 31, 2210 },
    { 1005, 10007, "徒步武功山，看云海日出", "户外", 4, false, 0, true, 3 * 24 * 60, 5120 },
    { 1006, 10008, "从零写一个小游戏（C++）", "知识", 0, true, 342, false, 17, 640 },
    { 1007, 10009, "板绘练习：国风少女", "才艺", 5, false, 0, true, 5 * 24 * 60, 1380 },
    { 1008, 10006, "深夜食堂：一碗担担面", "美食", 6, false, 0, true, 2 * 24 * 60, 870 },
};

struct SeedGift {
    const char* id;
    const char* name;
    const char* category;
    // Kept a multiple of 10, as the coin price is this divided by 10 in whole numbers: 520 cents
    // make 52 coins, and 525 would lose its remainder and make 52 too.
    qint64 priceCents;
    const char* animation;
};

// The order here becomes the position column, and the id also names the icon, so g04 points to
// /static/gifts/g04.png.
const SeedGift kGifts[] = {
    { "g01", "小心心", "热门", 100, nullptr },
    { "g02", "点赞牌", "热门", 50, nullptr },
    { "g03", "荧光棒", "热门", 100, nullptr },
    { "g04", "玫瑰", "浪漫", 520, "float" },
    { "g05", "告白气球", "浪漫", 1880, "float" },
    { "g06", "爱心飞机", "浪漫", 5200, "fly" },
    { "g07", "棒棒糖", "趣味", 200, nullptr },
    { "g08", "奶茶", "趣味", 990, nullptr },
    { "g09", "666", "趣味", 660, "bounce" },
    { "g10", "跑车", "豪华", 18800, "drive" },
    { "g11", "游艇", "豪华", 52000, "sail" },
    { "g12", "梦幻城堡", "豪华", 131400, "castle" },
};

// The category texts in kGifts repeat names from this list; no gift carries the first entry.
const char* const kGiftCategories[] = { "全部", "热门", "浪漫", "趣味", "豪华" };

struct SeedChat {
    qint64 roomId;
    qint64 userId;
    const char* content;
    int minutesAgo;
};

// Grouped by room for reading. seedDemoContent sorts the lines by age, so the order here matters
// only between lines of equal age.
const SeedChat kChat[] = {
    { 1002, 10011, "主播晚上好！今天冲到星耀了吗", 40 },
    { 1002, 10012, "这波打野节奏可以的", 33 },
    { 1002, 10010, "带我一个，我辅助贼稳", 27 },
    { 1002, 10001, "刚下班就赶来了", 12 },
    { 1002, 10013, "哈哈哈哈这个走位", 6 },
    { 1002, 10011, "下一把玩什么英雄？", 2 },
    { 1003, 10010, "想听《成都》", 80 },
    { 1003, 10012, "苏苏的声音太治愈了", 52 },
    { 1003, 10013, "点一首《晴天》可以吗", 20 },
    { 1003, 10011, "循环中～", 4 },
    { 1004, 10001, "看饿了……", 25 },
    { 1004, 10012, "豆瓣酱用哪个牌子的？", 18 },
    { 1004, 10013, "师傅刀工好稳", 9 },
    { 1006, 10012, "原来碰撞检测这么写", 12 },
    { 1006, 10010, "代码能分享一下吗", 5 },
};

// Holds no price: cents, coins and the receiving host are worked out from the gifts and rooms rows
// when the line is written.
struct SeedGiftSent {
    qint64 roomId;
    qint64 senderId;
    const char* giftId;
    int count;
    int minutesAgo;
};

// The first ones are from earlier shows (before each room last went live),
// so they fill the global ranking without touching today's room rankings;
// the seeded coin balances above include them.
const SeedGiftSent kGiftsSent[] = {
    { 1001, 10001, "g05", 2, 3 * 24 * 60 },
    { 1005, 10001, "g04", 3, 4 * 24 * 60 },
    { 1007, 10002, "g08", 3, 6 * 24 * 60 },
    { 1005, 10010, "g12", 1, 4 * 24 * 60 + 30 },
    { 1002, 10010, "g10", 1, 30 },
    { 1002, 10011, "g04", 10, 22 },
    { 1002, 10012, "g01", 66, 15 },
    { 1002, 10013, "g08", 2, 8 },
    { 1003, 10010, "g06", 1, 60 },
    { 1003, 10013, "g04", 5, 24 },
    { 1004, 10012, "g07", 5, 14 },
    { 1006, 10010, "g09", 1, 10 },
};

struct SeedGuild {
    qint64 id;
    const char* name;
    qint64 ownerId;
    qint64 memberId;
    const char* description;
};

// One guild, so the guild pages and the guild's share have something to show.
const SeedGuild kGuilds[] = {
    { 1, "星河音乐公会", 10005, 10006, "唱歌、美食，陪你度过每一个夜晚" },
};

struct SeedFollow {
    qint64 follower;
    qint64 followee;
    int daysAgo;
};

// Follower first, then followee. The 9 and 4 days for 10010 and 10011 following 10002 are repeated
// in the follow notices of kNotices.
const SeedFollow kFollows[] = {
    { 10001, 10002, 20 },
    { 10001, 10004, 12 },
    { 10001, 10005, 6 },
    { 10001, 10007, 3 },
    { 10010, 10004, 40 },
    { 10010, 10005, 33 },
    { 10010, 10002, 9 },
    { 10011, 10004, 15 },
    { 10011, 10002, 4 },
    { 10012, 10008, 2 },
    { 10013, 10005, 7 },
    { 10004, 10005, 50 },
    { 10002, 10001, 18 },
    { 10010, 10001, 11 },
    { 10012, 10001, 5 },
    { 10002, 10005, 30 },
    { 10003, 10002, 60 },
    { 10003, 10004, 60 },
    { 10004, 10003, 45 },
    { 10010, 10003, 20 },
};

struct SeedMessage {
    qint64 sender;
    qint64 receiver;
    const char* content;
    int minutesAgo;
    bool read;
};

const SeedMessage kMessages[] = {
    { 10002, 10001, "谢谢你昨晚的小心心～今晚十点准时开播哦", 26 * 60, true },
    { 10001, 10002, "好呀！我一定来", 25 * 60, true },
    { 10002, 10001, "今晚聊「第一次一个人旅行」，欢迎来分享你的故事", 120, false },
    { 10005, 10001, "点歌单已经更新啦，想听什么尽管点", 45, false },
    { 10010, 10002, "主播晚上好，今天几点开播呀？", 90, false },
    { 10011, 10004, "昨天那把太精彩了！", 300, true },
};

struct SeedNotice {
    qint64 userId;
    const char* kind;
    const char* title;
    const char* body;
    qint64 roomId; // 0: none
    qint64 actorId; // 0: none
    int minutesAgo;
    bool read;
};

// Some rows repeat facts from other tables. The two live notices carry the titles and start times
// of rooms 1002 and 1003, 48 and 95 minutes ago, and the 4 live rooms in the daily report are
// 1002, 1003, 1004 and 1006. A change to kRooms may need one here too.
const SeedNotice kNotices[] = {
    { 10001, "system", "欢迎来到Velmora文化", "关注喜欢的主播，开播提醒不错过；理性消费，文明互动。", 0, 0,
        30 * 24 * 60, true },
    { 10001, "live", "阿杰的游戏间 开播了", "王者上分局，带水友冲星耀", 1002, 10004, 48, false },
    { 10001, "live", "苏苏爱唱歌 开播了", "周末点歌台，你点我唱", 1003, 10005, 95, false },
    { 10002, "follow", "夜猫子 关注了你", nullptr, 0, 10010, 9 * 24 * 60, true },
    { 10002, "follow", "奶茶三分糖 关注了你", nullptr, 0, 10011, 4 * 24 * 60, false },
    { 10002, "system", "实名认证已通过", "你现在可以开播了，祝直播顺利！", 0, 0, 60 * 24 * 60, true },
    { 10003, "system", "运营日报", "今日共有 4 个直播间开播，新增关注 12 次。", 0, 0, 60, false },
};

QString ago(const QDateTime& now, int minutes)
{
    // Widening to qint64 before the multiplication keeps a large minute count from overflowing
    // int. 48 minutes become -2880 seconds.
    return Store::timestamp(now.addSecs(-qint64(minutes) * 60));
}

QVariant textOrNull(const char* text)
{
    // Only a null pointer gives the null variant, which still carries the QString type; an empty
    // literal takes the other branch.
    return text ? QVariant(QString::fromUtf8(text)) : QVariant(QMetaType::fromType<QString>());
}

QVariant idOrNull(qint64 id)
{
    // Zero stands for no id in the seed tables, so a real room or user must not use id 0.
    return id ? QVariant(id) : QVariant(QMetaType::fromType<qint64>());
}

} // namespace

// Store::open calls this inside a transaction while the seeded marker is missing. The ids are
// fixed in the tables above, so it expects a database that does not hold these rows yet.
void seedDemoContent(Store& store)
{
    Database& db = store.db();
    const ServiceConfig& config = store.config();
    // Read once, so equal offsets give equal timestamps: the start of room 1002 and its live
    // notice both fall exactly 48 minutes before this moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();

    // The password hash is derived again for each user, so seeding time grows with the number of
    // users times kdfIterations.
    for (const SeedUser& u : kUsers) {
        db.exec(
            QStringLiteral("INSERT INTO users(id, username, phone, email, password_hash, nickname, avatar_url, bio, "
                           "role, balance_cents, star_coins, withdrawable_cents, real_name_status, created_at) "
                           "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            { u.id, QString::fromUtf8(u.username), QString::fromUtf8(u.phone), textOrNull(u.email),
                hashPassword(config.demoPassword, config.kdfIterations), QString::fromUtf8(u.nickname),
                QStringLiteral("/static/avatars/a%1.png").arg(u.avatar, 2, 10, QLatin1Char('0')), textOrNull(u.bio),
                // Money comes in through the ledger just below.
                QString::fromUtf8(u.role), 0, u.starCoins, 0, QString::fromUtf8(u.realName), ago(now, 90 * 24 * 60) });
        // Opening lines, so that every balance equals the sum of its ledger.
        const LedgerEntry opening { QStringLiteral("adjust"), QStringLiteral("opening"), QString(),
            QStringLiteral("期初余额"), ago(now, 90 * 24 * 60) };
        // The row above starts with 0 in both money columns and must exist before moveMoney books
        // the opening amounts. An amount of zero is skipped and leaves no opening line.
        if (u.balanceCents > 0)
            moveMoney(db, u.id, Account::Balance, u.balanceCents, opening);
        if (u.withdrawableCents > 0)
            moveMoney(db, u.id, Account::Withdrawable, u.withdrawableCents, opening);
        // Coins go the other way round: the users row already holds the full amount, and this line
        // records it as one recharge with the same balance_after. Dated 7 days back, it comes
        // before the oldest seeded gift, which is 6 days old.
        if (u.starCoins > 0)
            db.exec(QStringLiteral("INSERT INTO star_coin_txns(user_id, kind, amount, balance_after, remark, "
                                   "ref_type, created_at) VALUES(?, 'recharge', ?, ?, ?, 'recharge', ?)"),
                { u.id, u.starCoins, u.starCoins, QStringLiteral("充值兑换"), ago(now, 7 * 24 * 60) });
    }

    // The hosts must be in place by now, since Store::roomSelect joins users and the gift lines
    // below would not find a room without its host.
    for (const SeedRoom& r : kRooms) {
        db.exec(QStringLiteral("INSERT INTO rooms(id, host_id, title, category, cover_url, status, stream_key, "
                               "audience_base, like_count, has_stream, started_at, created_at) "
                               "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            { r.id, r.hostId, QString::fromUtf8(r.title), QString::fromUtf8(r.category),
                r.cover ? QVariant(QStringLiteral("/static/covers/c%1.png").arg(r.cover, 2, 10, QLatin1Char('0')))
                        : QVariant(QMetaType::fromType<QString>()),
                r.live ? QStringLiteral("live") : QStringLiteral("offline"), QStringLiteral("sk_") + randomKey(18),
                r.audience, r.likes, r.hasStream ? 1 : 0, ago(now, r.startedMinutesAgo), ago(now, 60 * 24 * 60) });
    }
    // Has to stay the id of the room in kRooms that is live and has hasStream set.
    db.exec(QStringLiteral("INSERT INTO meta(key, value) VALUES('demo_room_id', '1002')"));

    // Positions count from 0 in array order and start again at 0 for the gifts.
    int position = 0;
    for (const char* name : kGiftCategories)
        db.exec(QStringLiteral("INSERT INTO gift_categories(name, position) VALUES(?, ?)"),
            { QString::fromUtf8(name), position++ });
    position = 0;
    for (const SeedGift& g : kGifts) {
        db.exec(QStringLiteral("INSERT INTO gifts(id, name, category, price_cents, price_star_coins, icon_url, "
                               "animation, position) VALUES(?, ?, ?, ?, ?, ?, ?, ?)"),
            { QString::fromUtf8(g.id), QString::fromUtf8(g.name), QString::fromUtf8(g.category), g.priceCents,
                g.priceCents / 10, QStringLiteral("/static/gifts/%1.png").arg(QString::fromUtf8(g.id)),
                textOrNull(g.animation), position++ });
    }

    // Guilds come before the gift lines, which look up the host's guild to choose the split.
    // Without these rows the gifts in rooms 1003 and 1004 would be recorded with no guild.
    for (const SeedGuild& g : kGuilds) {
        db.exec(QStringLiteral("INSERT INTO guilds(id, name, owner_id, description, status, created_at) "
                               "VALUES(?, ?, ?, ?, 'active', ?)"),
            { g.id, QString::fromUtf8(g.name), g.ownerId, QString::fromUtf8(g.description), ago(now, 80 * 24 * 60) });
        // The owner needs a membership row as well, because the lookup below reads guild_members
        // and not owner_id.
        for (const qint64 member : { g.ownerId, g.memberId })
            db.exec(QStringLiteral("INSERT INTO guild_members(user_id, guild_id, joined_at) VALUES(?, ?, ?)"),
                { member, g.id, ago(now, 80 * 24 * 60) });
    }

    // Chat and gift lines, merged in time order so that history reads naturally.
    struct Line {
        int minutesAgo;
        qint64 roomId;
        qint64 userId;
        QString content;
        // Null marks a chat line; otherwise this points into kGiftsSent, which outlives the list.
        const SeedGiftSent* gift;
    };
    QList<Line> lines;
    for (const SeedChat& c : kChat)
        lines.append({ c.minutesAgo, c.roomId, c.userId, QString::fromUtf8(c.content), nullptr });
    for (const SeedGiftSent& g : kGiftsSent)
        lines.append({ g.minutesAgo, g.roomId, g.senderId, QString(), &g });
    // A larger minutesAgo is older, so the oldest line comes first. The coin balances depend on
    // this order: user 10001 goes from 9332 to 9176 with the three g04, then to 8800 with the
    // later two g05. At equal times the stable sort keeps chat before gifts, as they were
    // appended.
    std::stable_sort(
        lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.minutesAgo > b.minutesAgo; });

    for (const Line& line : lines) {
        // Read afresh for each line, because an earlier gift may have lowered this sender's
        // star_coins. It throws if a table names a user who is not in kUsers.
        const Row user = store.requireUser(line.userId);
        const QString nickname = user.value(QStringLiteral("nickname")).toString();
        const QString at = ago(now, line.minutesAgo);
        if (!line.gift) {
            store.storeChatLine(line.roomId, line.userId, nickname, QStringLiteral("chat"), line.content, {}, 0, at);
            continue;
        }
        // Every giftId in kGiftsSent has to be in kGifts and every roomId in kRooms, because the
        // values below are read straight from the two rows found.
        const auto gift
            = db.one(QStringLiteral("SELECT * FROM gifts WHERE id = ?"), { QString::fromUtf8(line.gift->giftId) });
        const auto room = store.roomRow(line.roomId);
        const QString giftName = gift->value(QStringLiteral("name")).toString();
        // Both totals are the unit price times the count: ten g04 come to 5200 cents and 520
        // coins.
        const qint64 cents = gift->value(QStringLiteral("price_cents")).toLongLong() * line.gift->count;
        const qint64 coins = gift->value(QStringLiteral("price_star_coins")).toLongLong() * line.gift->count;
        const qint64 hostId = room->value(QStringLiteral("host_id")).toLongLong();
        // The opening coins in kUsers must cover all of a sender's gifts. User 10012 begins with
        // 2400, sends gifts for 660 and 100, and ends at 1640.
        const qint64 balance = user.value(QStringLiteral("star_coins")).toLongLong() - coins;
        db.exec(QStringLiteral("UPDATE users SET star_coins = ? WHERE id = ?"), { balance, line.userId });
        // Seeded income is part of the hosts' opening balances; the records
        // carry the split all the same, for the earnings pages.
        const QVariant guildId
            = db.scalar(QStringLiteral("SELECT guild_id FROM guild_members WHERE user_id = ?"), { hostId });
        // An invalid guildId means that the host is in no guild. The split is told so, and
        // guild_id is stored as NULL.
        const GiftSplit split = splitGift(cents, guildId.isValid());
        // The record goes in before the coin transaction, which needs the new id as its ref_id.
        const qint64 recordId = db.insert(
            QStringLiteral("INSERT INTO gift_records(room_id, sender_id, host_id, gift_id, gift_name, count, "
                           "amount_cents, star_coins, host_cents, platform_cents, guild_cents, guild_id, created_at) "
                           "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            { line.roomId, line.userId, hostId, QString::fromUtf8(line.gift->giftId), giftName, line.gift->count, cents,
                coins, split.hostCents, split.platformCents, split.guildCents,
                guildId.isValid() ? guildId : QVariant(QMetaType::fromType<qint64>()), at });
        // Spending is a negative amount, and balance_after is the value just written to users, so
        // a sender's latest coin line agrees with the account.
        db.exec(QStringLiteral("INSERT INTO star_coin_txns(user_id, kind, amount, balance_after, remark, ref_type, "
                               "ref_id, created_at) VALUES(?, 'gift_send', ?, ?, ?, 'gift', ?, ?)"),
            { line.userId, -coins, balance, QStringLiteral("送出 %1 x%2").arg(giftName).arg(line.gift->count),
                QString::number(recordId), at });
        // The gift also shows up in the chat history, with the same timestamp as its record and
        // with name and count in columns of their own.
        store.storeChatLine(line.roomId, line.userId, nickname, QStringLiteral("gift"),
            QStringLiteral("送出 %1").arg(giftName), giftName, line.gift->count, at);
    }

    for (const SeedFollow& f : kFollows)
        db.exec(QStringLiteral("INSERT INTO follows(follower_id, followee_id, created_at) VALUES(?, ?, ?)"),
            { f.follower, f.followee, ago(now, f.daysAgo * 24 * 60) });

    // Oldest first, so that ids follow time as they do for live data.
    QList<const SeedMessage*> messages;
    // Sorting pointers leaves the constant table as it is and copies no structs.
    for (const SeedMessage& m : kMessages)
        messages << &m;
    std::stable_sort(messages.begin(), messages.end(),
        [](const SeedMessage* a, const SeedMessage* b) { return a->minutesAgo > b->minutesAgo; });
    for (const SeedMessage* message : messages) {
        const SeedMessage& m = *message;
        const QString at = ago(now, m.minutesAgo);
        // A read message takes its own sending time as read_at; an unread one gets NULL.
        db.exec(QStringLiteral("INSERT INTO direct_messages(sender_id, receiver_id, content, read_at, created_at) "
                               "VALUES(?, ?, ?, ?, ?)"),
            { m.sender, m.receiver, QString::fromUtf8(m.content),
                m.read ? QVariant(at) : QVariant(QMetaType::fromType<QString>()), at });
    }

    QList<const SeedNotice*> notices;
    for (const SeedNotice& n : kNotices)
        notices << &n;
    // The same order as for messages: the notice from 60 days ago goes in first and the one from
    // 48 minutes ago last.
    std::stable_sort(notices.begin(), notices.end(),
        [](const SeedNotice* a, const SeedNotice* b) { return a->minutesAgo > b->minutesAgo; });
    for (const SeedNotice* notice : notices) {
        const SeedNotice& n = *notice;
        const QString at = ago(now, n.minutesAgo);
        // Written directly and not through Store::notify, which has no parameter for read_at.
        db.exec(QStringLiteral("INSERT INTO notifications(user_id, kind, title, body, room_id, actor_id, read_at, "
                               "created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?)"),
            { n.userId, QString::fromUtf8(n.kind), QString::fromUtf8(n.title), textOrNull(n.body), idOrNull(n.roomId),
                idOrNull(n.actorId), n.read ? QVariant(at) : QVariant(QMetaType::fromType<QString>()), at });
    }
}

} // namespace localsvc
