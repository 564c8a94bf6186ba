/*
 * Checks how a dragged session tab is packed into Qt MIME data and read back. The key travels as a
 * string in a JSON object under the type's own MIME format. Decoding looks only at the object's
 * shape, and droppedKey also requires the string to be a valid session key.
 */
#include "CorvaneUI/Views/Common/DraggedTab.h"

#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

namespace corvane::ui {
namespace {

TEST(DraggedTab, ASessionKeyTravelsUnchanged) {
    for (const char *raw :
         {"claude:abc", "codex:019a-77", "claude:abc@0123456789ab", "launch:5f0c@0123456789ab"}) {
        const auto key = SessionKey::fromRawValue(raw);
        ASSERT_TRUE(key) << raw;
        // The caller has to free the returned data, as no drag takes it over here.
        std::unique_ptr<QMimeData> data(DraggedTab::mimeData(*key));
        EXPECT_EQ(DraggedTab::droppedKey(data.get()), key) << raw;
        EXPECT_FALSE(data->hasText()) << "a tab dropped on a terminal must not paste anything";
    }
}

TEST(DraggedTab, OnlyAnObjectWithAStringKeyDecodes) {
    struct Case {
        const char *json;
        std::optional<std::string> key;
    };
    // An extra field is ignored and an empty key still decodes; the next test shows that
    // droppedKey is where an empty key is turned away.
    const std::vector<Case> cases = {
        {R"({"key":"claude:a"})", "claude:a"},
        {R"({"key":"claude:a","extra":1})", "claude:a"},
        {R"({"key":""})", ""},
        {R"({"key":7})", std::nullopt},
        {R"({"other":"claude:a"})", std::nullopt},
        {R"(["claude:a"])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto decoded = DraggedTab::decode(QByteArray(c.json));
        EXPECT_EQ(decoded ? std::optional(decoded->key) : std::nullopt, c.key) << c.json;
    }
}

TEST(DraggedTab, AReceiverRefusesKeysThatAreNotSessions) {
    for (const char *raw : {"", "claude", "unknown:abc", "claude:", "launch:"}) {
        QMimeData data;
        // Encoding through DraggedTab makes the payload well formed, so the refusal comes from the
        // key itself.
        data.setData(DraggedTab::mimeType, DraggedTab{raw}.encode());
        EXPECT_FALSE(DraggedTab::droppedKey(&data)) << raw;
    }
    QMimeData plain;
    plain.setText(QStringLiteral("claude:a"));
    EXPECT_FALSE(DraggedTab::from(&plain)) << "plain text is not a dragged session";
}

} // namespace
} // namespace corvane::ui
